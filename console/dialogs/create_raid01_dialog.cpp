/*
 * Builds a modal form with a block size list and a name field, and hands both values to the
 * ArrayCreator when the user presses OK. The widgets are children of the dialog, so Qt frees them
 * with it, while the creator is held by reference and has to outlive the dialog. The outcome of
 * the creation decides whether the dialog closes.
 */
#include "dialogs/create_raid01_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/create_dialog_parts.h"

namespace arvenza::console {

CreateRaid01Dialog::CreateRaid01Dialog(ArrayCreator& creator, QWidget* parent) : QDialog(parent), creator_(creator) {
    setObjectName(QStringLiteral("createRaid01Dialog"));
    setWindowTitle(QStringLiteral("Create RAID 0/1 (Mirrored Striping) Array"));
    auto* layout = new QVBoxLayout(this);
    auto* description = new QLabel(QStringLiteral("RAID 0/1 (Mirrored Striping) Array provides data protection and "
                                                  "increased performance by building mirrored striping sets."),
                                   this);
    description->setWordWrap(true);
    layout->addWidget(description);
    auto* blockLabel = new QLabel(QStringLiteral("Select a &block size:"), this);
    blockSizes_ = MakeBlockSizeList(this);
    blockLabel->setBuddy(blockSizes_);
    layout->addWidget(blockLabel);
    layout->addWidget(blockSizes_);
    auto* nameLabel = new QLabel(QStringLiteral("Array &name:"), this);
    name_ = MakeNameField(this);
    nameLabel->setBuddy(name_);
    layout->addWidget(nameLabel);
    layout->addWidget(name_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ok"));
    // A push button in a dialog is auto-default unless told otherwise and would take over as
    // default once focused. With this off, Enter on a focused OK still goes to Cancel, and Space
    // or a click is needed to create.
    ok_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setProperty("controlId", kHelpButtonId);
    help->setAutoDefault(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &CreateRaid01Dialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &CreateRaid01Dialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowApplicationHelp(); });
}

void CreateRaid01Dialog::accept() {
    const CreationOutcome outcome =
        creator_.CreateMirroredStripeArray(SelectedBlockSizeCode(*blockSizes_), name_->text().toStdString());
    // The base version is called by name because a plain accept() would run the creation again.
    // When the outcome keeps the dialog open, the chosen block size and typed name stay for
    // another try.
    if (outcome.DialogCloses()) QDialog::accept();
}

}  // namespace arvenza::console
