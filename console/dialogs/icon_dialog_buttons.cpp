/*
 * Builds the shared button row: the widgets become children of the dialog, and Help is wired here,
 * while OK and Cancel come back unconnected for the dialog to wire itself.
 */
#include "dialogs/icon_dialog_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "common/help_requests.h"
#include "common/pictures.h"
#include "controls/icon_button.h"

namespace arvenza::console {

namespace {

constexpr int kButtonIconSide = 32;

IconButton* MakeButton(const QString& caption, const QString& icon, const QString& name, QWidget* parent) {
    auto* button = new IconButton(parent);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->SetIcon(ButtonIcon(icon), QSize(kButtonIconSide, kButtonIconSide));
    return button;
}

}  // namespace

IconDialogButtons MakeIconDialogButtons(QWidget* dialog, int dialogId) {
    IconDialogButtons buttons;
    buttons.ok = MakeButton(QStringLiteral("OK"), QStringLiteral("ok"), QStringLiteral("okButton"), dialog);
    buttons.cancel =
        MakeButton(QStringLiteral("Cancel"), QStringLiteral("cancel"), QStringLiteral("cancelButton"), dialog);
    auto* help = new QPushButton(QStringLiteral("Help"), dialog);
    // The id is captured by value because the click comes long after this function has returned.
    // With the dialog as context, Qt drops the connection when the dialog is destroyed.
    QObject::connect(help, &QPushButton::clicked, dialog, [dialogId] {
        RequestHelpTopic(kHelpDialogBase + uint32_t(dialogId));
    });
    // The layout has no parent yet; the caller must add it to the dialog's own layout, which then
    // owns it.
    buttons.row = new QHBoxLayout;
    buttons.row->addStretch(1);
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    buttons.row->addWidget(help);
    return buttons;
}

}  // namespace arvenza::console
