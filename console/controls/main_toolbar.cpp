/*
 * Builds toolbar buttons that mirror the frame's commands. AddCommandButton makes a separate
 * action per command, joined to it by two connections: the command's changes flow to the button,
 * and the button's clicks flow back. The command id stored as the action's data lets
 * SetButtonTexts find the string for each button later. That call also evens out the sizes, so it
 * belongs after the buttons have been added and again after later additions.
 */
#include "controls/main_toolbar.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>

namespace arvenza::console {

namespace {

constexpr QChar kPartSeparator = QLatin1Char('\n');

// Draws the toolbar's handle as two raised vertical (or horizontal) lines.
class GripperStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorToolBarHandle) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect;
        // State_Horizontal describes the toolbar, not the lines: a horizontal bar gets vertical
        // lines.
        const bool horizontalBar = option->state & State_Horizontal;
        const QColor light = option->palette.color(QPalette::Light);
        const QColor dark = option->palette.color(QPalette::Dark);
        constexpr int kInset = 3;
        painter->save();
        for (int line = 0; line < 2; ++line) {
            if (horizontalBar) {
                // The integer half of the gap, 5 / 2 = 2, goes to the left: with the centre at 10
                // the two lines stand at 8 and 13.
                const int x = r.center().x() - MainToolBar::kGripperLineGap / 2 + line * MainToolBar::kGripperLineGap;
                const int top = r.top() + kInset, bottom = r.bottom() - kInset;
                painter->setPen(light);
                painter->drawLine(x, top, x, bottom);
                painter->drawLine(x, top, x + 1, top);
                painter->setPen(dark);
                painter->drawLine(x + 1, top + 1, x + 1, bottom);
                painter->drawLine(x, bottom, x + 1, bottom);
            } else {
                const int y = r.center().y() - MainToolBar::kGripperLineGap / 2 + line * MainToolBar::kGripperLineGap;
                const int left = r.left() + kInset, right = r.right() - kInset;
                painter->setPen(light);
                painter->drawLine(left, y, right, y);
                painter->setPen(dark);
                painter->drawLine(left + 1, y + 1, right, y + 1);
            }
        }
        painter->restore();
    }
};

}  // namespace

MainToolBar::MainToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {
    // QMainWindow's saveState and restoreState recognise a toolbar by its object name, so a new
    // name loses a saved position.
    setObjectName(QStringLiteral("ToolBar"));
    setIconSize(QSize(kImageSize, kImageSize));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
    auto* gripper = new GripperStyle;
    // setStyle does not take ownership; the parent deletes the style with the toolbar.
    gripper->setParent(this);
    setStyle(gripper);
}

// "Open a file\nOpen file\nOpen" gives "Open". In a string of two parts the second serves as both
// label and tooltip.
QString MainToolBar::ButtonLabel(const QString& commandString) {
    const qsizetype lastBreak = commandString.lastIndexOf(kPartSeparator);
    return lastBreak < 0 ? commandString : commandString.mid(lastBreak + 1);
}

QString MainToolBar::ButtonTooltip(const QString& commandString) {
    const QStringList parts = commandString.split(kPartSeparator);
    return parts.size() < 2 ? QString() : parts[1];
}

QString MainToolBar::StatusPrompt(const QString& commandString) { return commandString.section(kPartSeparator, 0, 0); }

// The text is left out of the copied states, because the button's own comes from SetButtonTexts. A
// second button for the same id replaces the first in buttons_, though both stay on the toolbar.
QAction* MainToolBar::AddCommandButton(int commandId, QAction* command) {
    auto* button = new QAction(this);
    button->setData(commandId);
    const auto follow = [button, command] {
        button->setIcon(command->icon());
        button->setEnabled(command->isEnabled());
        button->setVisible(command->isVisible());
        button->setCheckable(command->isCheckable());
        button->setChecked(command->isChecked());
    };
    follow();
    // With the button as context, the connection ends when the button is destroyed, so the
    // lambda's pointer to it is not used afterwards.
    connect(command, &QAction::changed, button, follow);
    // A click toggles a checkable button before the command runs; the command's changed signal
    // then brings the button back to the command's real state. setChecked does not emit triggered,
    // so the two cannot set each other off endlessly.
    connect(button, &QAction::triggered, command, [command] { command->trigger(); });
    addAction(button);
    buttons_[commandId] = button;
    return button;
}

QAction* MainToolBar::ButtonFor(int commandId) const {
    const auto found = buttons_.find(commandId);
    return found == buttons_.end() ? nullptr : found->second;
}

void MainToolBar::SetButtonTexts(const std::function<QString(int commandId)>& commandString) {
    for (QAction* action : actions()) {
        // Actions without an id have no command string to ask for.
        if (action->isSeparator() || !action->data().isValid()) continue;
        const QString string = commandString(action->data().toInt());
        const QString label = ButtonLabel(string);
        if (!label.isEmpty()) action->setText(label);
        // With an empty tooltip QAction falls back to its text, so a string of one part still
        // shows one.
        action->setToolTip(ButtonTooltip(string));
        action->setStatusTip(StatusPrompt(string));
    }
    SizeButtonsAlike();
}

void MainToolBar::SizeButtonsAlike() {
    QSize largest;
    std::vector<QWidget*> widgets;
    for (QAction* action : actions()) {
        if (action->isSeparator()) continue;
        QWidget* button = widgetForAction(action);
        if (!button) continue;
        button->setMinimumSize(QSize(0, 0));
        // Width and height grow separately: hints of 40 x 50 and 60 x 44 give 60 x 50, which may
        // match no single button.
        largest = largest.expandedTo(button->sizeHint());
        widgets.push_back(button);
    }
    for (QWidget* button : widgets) button->setMinimumSize(largest);
}

}  // namespace arvenza::console
