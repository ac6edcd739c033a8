// The main frame's flat toolbar: 24 x 24 images with a text label under
// each, all buttons as large as the largest, and a gripper of two raised
// lines. A button stands for a frame command: it shows that command's
// state and runs it, while its own text, tooltip and status prompt come
// from the command string "prompt\ntooltip\nlabel".
#pragma once

#include <QAction>
#include <QToolBar>
#include <functional>
#include <map>

namespace arvenza::console {

class MainToolBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kImageSize = 24;
    static constexpr int kGripperLineGap = 5;

    explicit MainToolBar(const QString& title, QWidget* parent = nullptr);

    // Adds a button for `command` (its icon, enabled, checked and visible
    // states followed; a click triggers it). The frame's action keeps its
    // own menu text.
    QAction* AddCommandButton(int commandId, QAction* command);
    QAction* ButtonFor(int commandId) const;

    // Gives every button that is not a separator the last part of its
    // command's string as text (a string without line feed whole; an empty
    // last part leaves the button's text as it is), the second part as
    // tooltip and the first as status prompt; then sizes all buttons alike.
    void SetButtonTexts(const std::function<QString(int commandId)>& commandString);

    static QString ButtonLabel(const QString& commandString);
    static QString ButtonTooltip(const QString& commandString);
    static QString StatusPrompt(const QString& commandString);

private:
    void SizeButtonsAlike();
    std::map<int, QAction*> buttons_;
};

}  // namespace arvenza::console
