// The right pane of the splitter: the main view with the information panel.
#pragma once

class QWidget;

namespace arvenza::console {

class CMyTabCtrl;

// The main view for the frame's splitter; it reads the selection of `trees`.
QWidget* CreateMainView(CMyTabCtrl& trees, QWidget* parent);

}  // namespace arvenza::console
