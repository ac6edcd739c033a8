// Status-bar prompts for every item of a menu, the disabled ones included:
// a user hovering a greyed item wants to read what it would do. Qt shows
// the prompts of enabled items only, and for a menu that pops up on its own
// (a context menu) none at all, so the prompts go straight to the widget
// whose window has the status bar.
#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace arvenza::console {

class MenuPrompts : public QObject {
    Q_OBJECT
public:
    // `target` receives the prompts as status-tip events; they travel up
    // from it to its main window. The object lives as long as `owner`, or
    // as `target` when no owner is given.
    explicit MenuPrompts(QWidget* target, QObject* owner = nullptr);

    // Shows the prompts of `menu`'s items while the pointer is over them,
    // and none once the menu closes.
    void Watch(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPrompt(const QString& prompt);

    QPointer<QWidget> target_;
    QPointer<QAction> shown_;
};

}  // namespace arvenza::console
