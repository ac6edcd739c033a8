// The right pane of the main window. Its upper part is the information
// panel of the selected node; its lower part will hold the task panel.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <memory>
#include <optional>

#include "views/information_panel.h"
#include "views/tree_node.h"

namespace arvenza::console {

// The drawing surface of the view, in view coordinates (the panel's
// positions are pixels from its top-left corner).
class ViewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ViewCanvas(QWidget* parent = nullptr);

    void SetLines(std::optional<PropertyLines> lines);
    const std::optional<PropertyLines>& lines() const { return lines_; }
    const PanelResources& resources() const { return resources_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelResources resources_;
    std::optional<PropertyLines> lines_;
};

class CMyTabCtrl;

class CTest1View : public QScrollArea {
    Q_OBJECT
public:
    // The logical size of the view; it grows with the pane and is never
    // smaller than this (taller than the layout's 300 so the picture, whose
    // lower edge is at 325, can always be scrolled into sight).
    static constexpr QSize kLogicalSize{500, 325};

    explicit CTest1View(QWidget* parent = nullptr);

    // Shows `node` (null: nothing selected) and repaints at once. The node
    // is copied, so a later refill of its tree cannot leave the view
    // pointing at a freed node. Painting makes no driver call.
    void SetNode(const TreeNode* node);
    const std::optional<TreeNode>& node() const { return node_; }

    // Shows the selected node of the current tab of `tabs` from now on:
    // at once, and again whenever the pane reports a selection change.
    void FollowSelection(CMyTabCtrl& tabs);

    // The surface the panel is drawn on. The task panel (progress bar,
    // time-remaining and percentage labels, Abort button; their rectangles
    // are view coordinates from (50, 200) to (305, 280)) is to be created
    // as children of this widget, hidden, and shown for a selected mirror
    // that has a running task, decided after each painting of the panel.
    ViewCanvas& canvas() { return *canvas_; }

private:
    ViewCanvas* canvas_;
    std::optional<TreeNode> node_;
};

}  // namespace arvenza::console
