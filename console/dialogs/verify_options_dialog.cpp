/*
 * Asks whether a verify run should also fix what it finds, and returns the answer from Run(). The
 * two radio buttons hold the only state: choice() reads them and Run() turns the result into a
 * flag once OK is pressed. They are preset in the constructor alone, so a second Run() on the same
 * object starts with the last choice.
 */
#include "dialogs/verify_options_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/dialog_help.h"

namespace arvenza::console {

VerifyOptionsDialog::VerifyOptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("verifyOptionsDialog"));
    setWindowTitle(QStringLiteral("Verifying Options"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select one of the following options:"), this));
    withFix_ = new QRadioButton(QStringLiteral("Verify with fix"), this);
    withFix_->setObjectName(QStringLiteral("withFix"));
    withFix_->setProperty("controlId", kWithFixId);
    verifyOnly_ = new QRadioButton(QStringLiteral("Verify only"), this);
    verifyOnly_->setObjectName(QStringLiteral("verifyOnly"));
    verifyOnly_->setProperty("controlId", kVerifyOnlyId);
    auto* group = new QButtonGroup(this);
    group->addButton(withFix_, static_cast<int>(VerifyOption::WithFix));
    group->addButton(verifyOnly_, static_cast<int>(VerifyOption::VerifyOnly));
    // One button is checked from the start and the group is exclusive, so choice() needs to look
    // at only one of them.
    withFix_->setChecked(true);
    layout->addWidget(withFix_);
    layout->addWidget(verifyOnly_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ConnectHelpButton(*buttons, kDialogId);
    layout->addWidget(buttons);
}

VerifyOption VerifyOptionsDialog::choice() const {
    return verifyOnly_->isChecked() ? VerifyOption::VerifyOnly : VerifyOption::WithFix;
}

// Cancel gives nullopt, which is not the same as a false for verify only. A caller must test for a
// value first and then read the flag.
std::optional<bool> VerifyOptionsDialog::Run() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    return FixOf(choice());
}

}  // namespace arvenza::console
