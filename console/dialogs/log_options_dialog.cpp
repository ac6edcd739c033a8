/*
 * Shows the current settings in plain fields, and on OK hands the fields to AcceptLogOptions,
 * whose result decides whether the dialog closes or which field gets the focus. The advanced mail
 * options have no widget here: mailOptions_ carries them from the settings through the Advanced
 * dialog to fields(). Saving and the test mail both read fields(), so a test uses values that have
 * not been saved yet. Messages go through user_, which is either the caller's or a message box
 * object the dialog owns.
 */
#include "dialogs/log_options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/help_requests.h"
#include "common/message_box_interaction.h"
#include "common/pictures.h"
#include "controls/icon_button.h"
#include "dialogs/icon_dialog_buttons.h"
#include "dialogs/mail_advanced_dialog.h"

namespace arvenza::console {

namespace {

constexpr int kPathMinimumWidth = 320;

// Used when the caller supplies no file question of its own; an empty result means the user
// cancelled.
QString DefaultChooseLogFile(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist yet, so a new log file can be chosen
    // although the dialog is in open mode.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// Members are initialised in the order the class declares them, so buttons_ must stay declared
// before ok_ and cancel_, which copy their pointers out of it. services_ is moved in first, and
// the body below must read services_, not the emptied parameter.
LogOptionsDialog::LogOptionsDialog(LogOptionsServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      path_(new QLineEdit(this)),
      browse_(new QPushButton(QStringLiteral("Browse..."), this)),
      size_(new QLineEdit(this)),
      send_(new QCheckBox(QStringLiteral("Send critical messages to administrator by mail"), this)),
      serverLabel_(new QLabel(QStringLiteral("SMTP Server"), this)),
      server_(new QLineEdit(this)),
      addressLabel_(new QLabel(QStringLiteral("Email address"), this)),
      address_(new QLineEdit(this)),
      testMail_(new QPushButton(QStringLiteral("Send test mail"), this)),
      advanced_(new QPushButton(QStringLiteral("&Advanced..."), this)),
      mailButtons_(new QHBoxLayout),
      buttons_(MakeIconDialogButtons(this, kDialogId)),
      ok_(buttons_.ok),
      cancel_(buttons_.cancel) {
    setObjectName(QStringLiteral("logOptionsDialog"));
    setWindowTitle(QString::fromLatin1(kLogOptionsCaption));
    // user_ is what the rest of the class calls, and it never owns. ownUser_ is filled only when
    // the caller gave none, and keeps that object alive as long as the dialog.
    if (services_.user) {
        user_ = services_.user;
    } else {
        ownUser_ = std::make_unique<MessageBoxInteraction>(this);
        user_ = ownUser_.get();
    }
    path_->setObjectName(QStringLiteral("logFilePath"));
    size_->setObjectName(QStringLiteral("logFileSize"));
    send_->setObjectName(QStringLiteral("sendMail"));
    server_->setObjectName(QStringLiteral("smtpServer"));
    address_->setObjectName(QStringLiteral("mailAddress"));
    testMail_->setObjectName(QStringLiteral("sendTestMail"));
    advanced_->setObjectName(QStringLiteral("mailAdvanced"));
    path_->setMinimumWidth(kPathMinimumWidth);

    const LogOptionsFields fields = LogOptionsFieldsOf(services_.current);
    path_->setText(QString::fromStdString(fields.logFilePath));
    size_->setText(QString::fromStdString(fields.sizeText));
    send_->setChecked(fields.sendMail);
    server_->setText(QString::fromStdString(fields.smtpServer));
    address_->setText(QString::fromStdString(fields.mailRecipient));
    // Held aside until OK, so that the options are saved with the visible fields even if
    // Advanced... was never opened.
    mailOptions_ = fields.mailOptions;
    // Sets the first enabled state directly, because the check box was set before its toggled
    // signal was connected.
    UpdateMailFields();

    connect(send_, &QCheckBox::toggled, this, &LogOptionsDialog::UpdateMailFields);
    connect(browse_, &QPushButton::clicked, this, &LogOptionsDialog::Browse);
    connect(testMail_, &QPushButton::clicked, this, &LogOptionsDialog::SendTestMail);
    connect(advanced_, &QPushButton::clicked, this, &LogOptionsDialog::EditMailOptions);
    // The override below runs the checks first; it closes the dialog itself when they pass.
    connect(ok_, &QPushButton::clicked, this, &LogOptionsDialog::accept);
    // Goes straight to reject, so a click on Cancel neither checks the fields nor changes
    // lastResult_.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Enter runs the focused button (Cancel with the focus cancels), else OK.
    ok_->setDefault(true);

    auto* logBox = new QGroupBox(QStringLiteral("Event log"), this);
    auto* logGrid = new QGridLayout(logBox);
    auto* pathLabel = new QLabel(QStringLiteral("&Current log file path:"), this);
    pathLabel->setBuddy(path_);
    auto* sizeLabel = new QLabel(QStringLiteral("&Maximum log file size:"), this);
    sizeLabel->setBuddy(size_);
    logGrid->addWidget(pathLabel, 0, 0, 1, 3);
    logGrid->addWidget(path_, 1, 0, 1, 2);
    logGrid->addWidget(browse_, 1, 2);
    logGrid->addWidget(sizeLabel, 2, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(size_);
    sizeRow->addWidget(new QLabel(QStringLiteral("KB"), this));
    sizeRow->addStretch(1);
    logGrid->addLayout(sizeRow, 2, 1, 1, 2);

    auto* mailBox = new QGroupBox(QStringLiteral("Alert mail"), this);
    auto* mailGrid = new QGridLayout(mailBox);
    mailGrid->addWidget(send_, 0, 0, 1, 2);
    mailGrid->addWidget(serverLabel_, 1, 0);
    mailGrid->addWidget(server_, 1, 1);
    mailGrid->addWidget(addressLabel_, 2, 0);
    mailGrid->addWidget(address_, 2, 1);
    mailButtons_->addWidget(advanced_);
    mailButtons_->addStretch(1);
    mailButtons_->addWidget(testMail_);
    // Until this point mailButtons_ had no parent; the grid takes ownership of it here.
    mailGrid->addLayout(mailButtons_, 3, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logBox);
    layout->addWidget(mailBox);
    layout->addLayout(buttons_.row);
}

LogOptionsDialog::~LogOptionsDialog() = default;

LogOptionsFields LogOptionsDialog::fields() const {
    LogOptionsFields f;
    // The texts are passed on as typed, with no trimming or number conversion; judging them is
    // left to AcceptLogOptions.
    f.logFilePath = path_->text().toStdString();
    f.sizeText = size_->text().toStdString();
    f.sendMail = send_->isChecked();
    f.smtpServer = server_->text().toStdString();
    f.mailRecipient = address_->text().toStdString();
    f.mailOptions = mailOptions_;
    return f;
}

void LogOptionsDialog::UpdateMailFields() {
    const bool on = send_->isChecked();
    // Only the server and address rows follow the check box. Advanced... and the test mail button
    // stay usable with it off, so mail can be set up and tried before it is switched on.
    for (QWidget* w : {static_cast<QWidget*>(serverLabel_), static_cast<QWidget*>(server_),
                       static_cast<QWidget*>(addressLabel_), static_cast<QWidget*>(address_)})
        w->setEnabled(on);
}

void LogOptionsDialog::Browse() {
    const QString file = services_.chooseLogFile ? services_.chooseLogFile(this) : DefaultChooseLogFile(this);
    // After a cancel the path already in the field stays.
    if (!file.isEmpty()) path_->setText(file);
}

void LogOptionsDialog::EditMailOptions() {
    // Stays empty when the user cancels, on either branch, so mailOptions_ is replaced only by
    // confirmed values. Even then nothing is saved until OK in this dialog.
    std::optional<MailOptions> edited;
    if (services_.editMailOptions) {
        edited = services_.editMailOptions(mailOptions_, *user_, this);
    } else {
        MailAdvancedDialog dialog(mailOptions_, *user_, this);
        if (dialog.exec() == QDialog::Accepted) edited = dialog.options();
    }
    if (edited) mailOptions_ = *edited;
}

void LogOptionsDialog::accept() {
    // AcceptLogOptions takes the owner by reference, so a missing owner is replaced by one that
    // ignores the saved values.
    struct NoOwner : LogOptionsOwner {
        void ApplyLogOptions(const ConsoleSettings&) override {}
    } noOwner;
    LogOptionsOwner& owner = services_.owner ? *services_.owner : noOwner;
    // Enter can arrive here while Cancel has the focus; the second argument reports that, so the
    // key press can end as Cancelled. The result is stored before the dialog closes, so the caller
    // can read lastResult() afterwards.
    lastResult_ = AcceptLogOptions(fields(), focusWidget() == cancel_, services_.current, services_.backend, *user_, owner);
    switch (lastResult_) {
        case LogOptionsResult::Cancelled: QDialog::reject(); break;
        case LogOptionsResult::InvalidLogFile: FocusRefused(path_); break;
        case LogOptionsResult::InvalidSize: FocusRefused(size_); break;
        case LogOptionsResult::InvalidServer: FocusRefused(server_); break;
        case LogOptionsResult::InvalidDirection: FocusRefused(address_); break;
        // The dialog stays open with the entries intact and the focus unmoved, since no single
        // field is to blame; the user can try again or cancel.
        case LogOptionsResult::WriteFailed: break;
        case LogOptionsResult::Saved: QDialog::accept(); break;
    }
}

void LogOptionsDialog::FocusRefused(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
}

void LogOptionsDialog::SendTestMail() {
    // One snapshot serves both the sending and the report, so the report describes the values that
    // were really used.
    const LogOptionsFields f = fields();
    // The exchange blocks (each reply wait is bounded); show that it works.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const MailDelivery delivery = SendTestMailWith(f);
    // Override cursors stack in Qt, so each set needs its restore. It comes before the report so
    // that the message is not shown under a wait cursor.
    QApplication::restoreOverrideCursor();
    user_->Ask(TestMailReport(f, delivery));
}

}  // namespace arvenza::console
