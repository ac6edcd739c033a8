#include "app/main_view_factory.h"

#include "views/info_view.h"
#include "views/my_tab_ctrl.h"

namespace arvenza::console {

QWidget* CreateMainView(CMyTabCtrl& trees, QWidget* parent) {
    auto* view = new CTest1View(parent);
    view->setObjectName(QStringLiteral("mainView"));
    // The trees tell of every selection, refill and tab change; the view
    // shows the selected node of the visible tree.
    view->FollowSelection(trees);
    return view;
}

}  // namespace arvenza::console
