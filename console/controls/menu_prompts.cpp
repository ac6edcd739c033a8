/*
 * Filters the mouse moves of watched menus and sends the status tip of the item under the pointer
 * to the target widget, with shown_ remembering the last item.
 */
#include "controls/menu_prompts.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QWidget>

namespace arvenza::console {

MenuPrompts::MenuPrompts(QWidget* target, QObject* owner) : QObject(owner ? owner : target), target_(target) {}

void MenuPrompts::Watch(QMenu* menu) {
    if (!menu) return;
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToHide, this, [this] {
        shown_.clear();
        ShowPrompt(QString());
    });
}

bool MenuPrompts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // A separator counts as no item, so moving onto one clears the prompt.
    if (action && action->isSeparator()) action = nullptr;
    // Moves within one item stop here, so the target gets an event only when the item changes.
    if (action == shown_) return false;
    shown_ = action;
    ShowPrompt(action ? action->statusTip() : QString());
    return false;  // the menu goes on as usual
}

void MenuPrompts::ShowPrompt(const QString& prompt) {
    // The owner may outlive the target; the QPointer is null by then.
    if (!target_) return;
    QStatusTipEvent tip(prompt);
    QCoreApplication::sendEvent(target_, &tip);
}

}  // namespace arvenza::console
