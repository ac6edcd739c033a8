#include "app/main_view_factory.h"

#include <QLabel>
#include <QPalette>

#include "views/my_tab_ctrl.h"

namespace arvenza::console {

QWidget* CreateMainView(CMyTabCtrl& trees, QWidget* parent) {
    // Stand-in until the information panel is part of the console: a plain
    // white pane naming the selected node.
    auto* pane = new QLabel(parent);
    pane->setObjectName(QStringLiteral("mainView"));
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pane->setPalette(palette);
    pane->setAlignment(Qt::AlignCenter);
    QObject::connect(&trees, &CMyTabCtrl::selectionChanged, pane, [pane, &trees] {
        const TreeNode* node = trees.SelectedNode();
        pane->setText(node ? QString::fromStdString(node->label) : QString());
    });
    return pane;
}

}  // namespace arvenza::console
