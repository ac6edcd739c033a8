// The OK / Cancel / Help row of the transfer mode and Log Options dialogs:
// OK and Cancel are IconButtons with the 32 x 32 button pictures, Help
// opens the dialog's help topic.
#pragma once

#include <QString>

class QHBoxLayout;
class QWidget;

namespace arvenza::console {

class IconButton;

struct IconDialogButtons {
    IconButton* ok;
    IconButton* cancel;
    QHBoxLayout* row;  // right-aligned: OK, Cancel, Help
};

// Builds the three buttons; Help shows the topic of dialog `dialogId`.
IconDialogButtons MakeIconDialogButtons(QWidget* dialog, int dialogId);

}  // namespace arvenza::console
