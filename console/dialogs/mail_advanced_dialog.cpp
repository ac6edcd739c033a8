/*
 * Edits the sender, security, login and certificate settings of the alert mail on a working set of
 * widgets, and changes options_ only when AcceptMailAdvanced takes the fields. The security choice
 * drives the rest: UpdateEnabled asks TlsFieldsEnabled about the current fields and switches the
 * whole tlsFields_ group. A note under the password file follows its path as it changes. The
 * caller runs the dialog and reads the options after an accepted result.
 */
#include "dialogs/mail_advanced_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace arvenza::console {

namespace {

struct SecurityChoice {
    const char* word;
    const char* label;
};
// The word is the value stored in the settings and the label is only what the user sees, so a
// label can be reworded without touching saved settings.
constexpr SecurityChoice kSecurityChoices[] = {
    {kSecurityNone, "None: plain SMTP (port 25)"},
    {kSecurityStartTls, "STARTTLS (port 587)"},
    {kSecurityTls, "TLS from the start (port 465)"},
};

constexpr int kMinimumWidth = 520;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// options_ starts as the current settings, so it holds usable values even if the dialog is
// cancelled.
MailAdvancedDialog::MailAdvancedDialog(const MailOptions& current, UserInteraction& user, QWidget* parent)
    : QDialog(parent), interaction_(user), options_(current) {
    setObjectName(QStringLiteral("mailAdvancedDialog"));
    setWindowTitle(QString::fromUtf8(kMailAdvancedCaption));
    const MailAdvancedFields fields = MailAdvancedFieldsOf(current);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    sender_ = new QLineEdit(Q(fields.sender), this);
    sender_->setObjectName(QStringLiteral("senderEdit"));
    sender_->setPlaceholderText(QStringLiteral("raid@example.org (empty: \"Vantrel Arvenza Console\")"));
    form->addRow(QStringLiteral("&Sender address:"), sender_);

    security_ = new QComboBox(this);
    security_->setObjectName(QStringLiteral("securityBox"));
    // The word travels as the item's data; fields() reads it back from there, so the order of the
    // choices carries no meaning.
    for (const auto& choice : kSecurityChoices) security_->addItem(QString::fromUtf8(choice.label), choice.word);
    // findData gives -1 for a word that is not in the list; max turns that into 0, the first
    // entry, so the box is never left without a selection.
    security_->setCurrentIndex(std::max(0, security_->findData(Q(fields.security))));
    form->addRow(QStringLiteral("S&ecurity:"), security_);

    user_ = new QLineEdit(Q(fields.user), this);
    user_->setObjectName(QStringLiteral("userEdit"));
    user_->setPlaceholderText(QStringLiteral("empty: no login"));
    // The label is made by hand, unlike the rows above, because tlsFields_ needs a pointer to it.
    auto* userLabel = new QLabel(QStringLiteral("&User:"), this);
    userLabel->setBuddy(user_);
    form->addRow(userLabel, user_);

    passwordFile_ = new QLineEdit(Q(fields.passwordFile), this);
    passwordFile_->setObjectName(QStringLiteral("passwordFileEdit"));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(passwordFile_);
    QPushButton* passwordBrowse = BrowseButton(passwordFile_, QStringLiteral("Password file"));
    passwordRow->addWidget(passwordBrowse);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password file:"), this);
    passwordLabel->setBuddy(passwordFile_);
    form->addRow(passwordLabel, passwordRow);
    passwordNote_ = new QLabel(this);
    passwordNote_->setObjectName(QStringLiteral("passwordNote"));
    passwordNote_->setWordWrap(true);
    form->addRow(QString(), passwordNote_);

    caFile_ = new QLineEdit(Q(fields.caFile), this);
    caFile_->setObjectName(QStringLiteral("caFileEdit"));
    caFile_->setPlaceholderText(QStringLiteral("empty: the system's trusted certificates"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile_);
    QPushButton* caBrowse = BrowseButton(caFile_, QStringLiteral("CA certificates"));
    caRow->addWidget(caBrowse);
    auto* caLabel = new QLabel(QStringLiteral("&CA file:"), this);
    caLabel->setBuddy(caFile_);
    form->addRow(caLabel, caRow);

    auto* hint = new QLabel(QStringLiteral("The password file must belong to you and be readable by you alone "
                                           "(chmod 600); the password is never shown or sent in the clear."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // Labels and browse buttons are listed with their edits so that whole rows grey out together.
    // The sender and the security box are left out and stay editable with every choice.
    tlsFields_ = {userLabel, user_, passwordLabel, passwordFile_, passwordBrowse, passwordNote_, caLabel, caFile_,
                  caBrowse};
    connect(security_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    // textChanged fires for typing and for setText alike, so a path chosen with Browse... updates
    // the note too.
    connect(passwordFile_, &QLineEdit::textChanged, this,
            [this](const QString& path) { ShowPasswordNote(path.toStdString()); });
    // The edit got its text before the connection existed, so the note for the initial path has to
    // be shown here.
    ShowPasswordNote(fields.passwordFile);
    setMinimumWidth(kMinimumWidth);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &MailAdvancedDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Has to come after the edits and tlsFields_ are set, as it reads the former through fields()
    // and walks the latter.
    UpdateEnabled();
}

// One helper serves both file rows. The edit and the button are children of the dialog, so the
// captured pointer stays good for as long as the button can be clicked.
QPushButton* MailAdvancedDialog::BrowseButton(QLineEdit* edit, const QString& title) {
    auto* button = new QPushButton(QStringLiteral("Browse..."), this);
    connect(button, &QPushButton::clicked, this, [this, edit, title] {
        // The file dialog opens at the path already entered; a cancel returns an empty string and
        // leaves that path alone.
        const QString chosen = QFileDialog::getOpenFileName(this, title, edit->text());
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    return button;
}

MailAdvancedFields MailAdvancedDialog::fields() const {
    // The values are positional and must follow the member order of MailAdvancedFields. Sender and
    // user lose stray blanks at the ends, while the two paths are kept exactly as typed, since a
    // file name may contain them.
    return {sender_->text().trimmed().toStdString(), security_->currentData().toString().toStdString(),
            user_->text().trimmed().toStdString(), passwordFile_->text().toStdString(), caFile_->text().toStdString()};
}

void MailAdvancedDialog::UpdateEnabled() {
    const bool tls = TlsFieldsEnabled(fields());
    for (QWidget* widget : tlsFields_) widget->setEnabled(tls);
}

void MailAdvancedDialog::ShowPasswordNote(const std::string& path) {
    const QString note = Q(PasswordFileNote(path));
    passwordNote_->setText(note);
    // An empty note is hidden instead of leaving a blank line in the form.
    passwordNote_->setVisible(!note.isEmpty());
}

void MailAdvancedDialog::accept() {
    const auto accepted = AcceptMailAdvanced(fields(), interaction_);
    if (!accepted) return;  // told why; the dialog stays open
    // Must happen before the base accept ends the dialog, because the caller reads the options as
    // soon as exec() returns.
    options_ = *accepted;
    QDialog::accept();
}

}  // namespace arvenza::console
