/*
 * Asks for a new array name and closes only on an answer the rules settle. The constructor builds
 * RenameRules from the driver and the current name; accept() runs the typed text through them, and
 * the verdict decides between cancelling, staying open and closing with the name stored for
 * newName().
 */
#include "dialogs/rename_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/array_name_field.h"
#include "dialogs/dialog_help.h"

namespace arvenza::console {

RenameDialog::RenameDialog(const Driver& driver, const std::string& name, UserInteraction& user, QWidget* parent)
    : QDialog(parent), rules_(driver, name), user_(user) {
    setObjectName(QStringLiteral("renameDialog"));
    setWindowTitle(QStringLiteral("Rename an array"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Please enter an array name:"), this);
    layout->addWidget(label);
    edit_ = new QLineEdit(QString::fromStdString(name), this);
    edit_->setObjectName(QStringLiteral("nameEdit"));
    edit_->setProperty("controlId", kNameEditId);
    // The old name starts out selected, so the first key typed replaces it.
    edit_->selectAll();
    label->setBuddy(edit_);
    layout->addWidget(edit_);
    LimitToArrayNames(*edit_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &RenameDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ConnectHelpButton(*buttons, kDialogId);
    layout->addWidget(buttons);
}

void RenameDialog::accept() {
    const std::string text = edit_->text().toStdString();
    switch (rules_.CheckAndTell(text, user_)) {
        // reject() makes exec() report a cancel and newName_ is not written, so a caller must
        // check the result before it reads newName().
        case RenameVerdict::Unchanged: reject(); return;
        case RenameVerdict::Exists:
        case RenameVerdict::Empty:
        case RenameVerdict::NotText:
        case RenameVerdict::TooLong:
        case RenameVerdict::ControlCharacter:
        case RenameVerdict::Reserved: return;  // the dialog stays open
        case RenameVerdict::Accepted: break;
    }
    // Stored before QDialog::accept(), which emits accepted() and finished(): a slot on either can
    // already read newName().
    newName_ = text;
    QDialog::accept();
}

}  // namespace arvenza::console
