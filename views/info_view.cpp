/*
 * Shows the selected tree node's property lines on a scrollable canvas. Each selection change from
 * the tabs makes the view copy the node and pass its lines to the canvas, which keeps its own copy
 * for later paints.
 */
#include "views/info_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "views/my_tab_ctrl.h"

namespace arvenza::console {

ViewCanvas::ViewCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InformationPanel"));
    setAutoFillBackground(false);
    // Qt no longer erases the background first, so paintEvent must fill the whole exposed
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(CTest1View::kLogicalSize);
}

void ViewCanvas::SetLines(std::optional<PropertyLines> lines) {
    lines_ = std::move(lines);
    update();
}

void ViewCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), panel::kBackground);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintInformationPanel(painter, resources_, lines_ ? &*lines_ : nullptr, devicePixelRatioF());
}

CTest1View::CTest1View(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("MainView"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The canvas follows the viewport down to its minimum size: in a viewport 400 wide it stays
    // 500 and scrolls.
    setWidgetResizable(true);
    canvas_ = new ViewCanvas;
    setWidget(canvas_);
    // The corner between the scroll bars matches the panel.
    QPalette background = viewport()->palette();
    background.setColor(QPalette::Window, panel::kBackground);
    viewport()->setPalette(background);
}

void CTest1View::SetNode(const TreeNode* node) {
    if (node)
        node_ = *node;
    else
        node_.reset();
    canvas_->SetLines(node_ ? std::optional<PropertyLines>(node_->lines) : std::nullopt);
    // SetLines only queues a paint; this one finishes before SetNode returns.
    canvas_->repaint();
}

void CTest1View::FollowSelection(CMyTabCtrl& tabs) {
    // With this as context, the connection ends when either the view or the tabs are destroyed, so
    // neither captured pointer dangles.
    connect(&tabs, &CMyTabCtrl::selectionChanged, this, [this, &tabs] { SetNode(tabs.SelectedNode()); });
    SetNode(tabs.SelectedNode());
}

}  // namespace arvenza::console
