// The two device trees of the left pane. Both are item-widget trees: every
// item owns its TreeNode. A refill puts the new nodes into the items already
// there, level by level (see LevelFill), makes only the items that are
// missing and deletes the ones left over, and leaves the view as a fresh
// fill would: collapsed, nothing selected, at the top.
#pragma once

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>
#include <string>

#include "driver/device_description.h"
#include "interact/user_interaction.h"
#include "views/tree_node.h"

namespace arvenza::console {

// Rows are this tall so the 32 x 32 pictures have air around them.
inline constexpr int kTreeRowHeight = 40;
// The tooltip shows at most this many characters of a label.
inline constexpr int kTooltipMaxCharacters = 79;
// Levels of the array tree. Arrays nest at most RAID 0/1 > RAID 0 > disk;
// anything deeper can only come from a faulty (looping) enumeration and is
// not followed.
inline constexpr int kMaxArrayNesting = 8;

// A tree item holding its node; the label, picture and tooltip are read from
// the node whenever the tree asks for them.
class DeviceTreeItem : public QTreeWidgetItem {
public:
    static constexpr int kItemType = QTreeWidgetItem::UserType + 1;

    explicit DeviceTreeItem(TreeNode node);
    QVariant data(int column, int role) const override;

    const TreeNode& node() const { return node_; }
    TreeNode& node() { return node_; }
    // Tells the tree that the node's label, picture or lines changed.
    void NotifyChanged();

private:
    TreeNode node_;
};

// The behaviour both trees share: 40-pixel rows, the shared device pictures,
// tooltips, the collapsing rule and the right-button rule. Labels are never
// cut: the column is as wide as the widest shown label (at least the pane)
// and a horizontal scroll bar appears when that is wider than the pane.
// The keyboard position and the selection always agree: the current item
// is the selected one, and a tree with a selected item keeps one.
class DeviceTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    DeviceTreeCtrl(TreeKind mode, const Driver& driver, QWidget* parent = nullptr);

    TreeKind mode() const { return mode_; }
    const Driver& driver() const { return driver_; }

    // The node of the selected item, or null.
    const TreeNode* SelectedNode() const;
    DeviceTreeItem* SelectedItem() const;

    // Deletes every item and fills the tree again from the driver.
    virtual void Refill() = 0;
    // The status cache the next fills share (both trees of one refresh read
    // each device once); null: every fill reads afresh into its own.
    void ShareStatuses(std::shared_ptr<StatusCache> statuses) { sharedStatuses_ = std::move(statuses); }

    // While a fill runs, selection changes are not reported one by one;
    // the fill reports once at its end.
    bool filling() const { return filling_; }

signals:
    // The selected node changed (also to none), or the tree was refilled.
    void nodeSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void updateGeometries() override;
    // The selected item stays selected: a Ctrl+click or Ctrl+Space on it,
    // or a click below the last item, would otherwise leave the tree with
    // no selection at all.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

    // Right button released (or the menu key pressed) at `globalPosition`.
    virtual void OnContextRequest(const QPoint& globalPosition) { Q_UNUSED(globalPosition); }

    class FillScope;
    class LevelFill;
    // What a fill leaves of the old view: nothing expanded, selected or
    // scrolled. Called after the items are in place.
    void ResetViewAfterFill();
    const Driver& driver_;
    // The records a fill reads its statuses into; the nodes keep them for
    // their lines.
    std::shared_ptr<StatusCache> FillStatuses() const;
    std::shared_ptr<StatusCache> sharedStatuses_;

private:
    void OnItemCollapsed(QTreeWidgetItem* item);
    void OnCurrentChanged(const QModelIndex& current);
    // Widens the column to the widest shown label, or to the pane.
    void FitColumnToLabels();
    TreeKind mode_;
    bool filling_ = false;
    bool expandedSinceFill_ = false;  // a row may be expanded: a fill must look
    bool fittingColumn_ = false;
};

// Filling marks the tree busy so the selection is reported once, at the end.
class DeviceTreeCtrl::FillScope {
public:
    explicit FillScope(DeviceTreeCtrl& tree);
    ~FillScope();
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    DeviceTreeCtrl& tree_;
    bool wasFilling_;
};

// One level of a refill below `parent` (the tree's invisible root for the
// top level). Place() hands each node, in order, to the item already at its
// row while no new item was needed, else to a new item; Finish() (or the end of the scope) inserts the new
// items in one batch and deletes the rows left over, so refilling an
// unchanged adapter makes and frees no items and the view sees no rows
// come and go. The children of a placed item are filled before Finish.
class DeviceTreeCtrl::LevelFill {
public:
    explicit LevelFill(QTreeWidgetItem* parent);
    ~LevelFill() { Finish(); }
    LevelFill(const LevelFill&) = delete;
    LevelFill& operator=(const LevelFill&) = delete;

    DeviceTreeItem* Place(TreeNode node);
    void Finish();

private:
    QTreeWidgetItem* parent_;
    int reused_ = 0;  // rows from the top that kept their item
    QList<QTreeWidgetItem*> added_;
    bool finished_ = false;
};

class RunningTasks;

// Arrays and single disks with the members of every array nested below it.
class ArrayTree : public DeviceTreeCtrl {
    Q_OBJECT
public:
    using CommandLookup = std::function<QAction*(int commandId)>;
    using MenuRunner = std::function<void(QMenu& menu, const QPoint& globalPosition)>;

    ArrayTree(const Driver& driver, DuplicationList& duplications, QWidget* parent = nullptr);

    void SetTaskLookup(const RunningTasks* tasks) { tasks_ = tasks; }
    void SetCommandLookup(CommandLookup lookup) { commandLookup_ = std::move(lookup); }
    // Shows the context menu; the default runs it modally at the position.
    void SetMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }

    void Refill() override;

    // Describes the node of `item` again: new picture and lines, same label.
    void RefreshItem(DeviceTreeItem* item);
    // The first item whose node stands for `id`, or null.
    DeviceTreeItem* FindItem(DeviceId id) const;

    // The context menu for the current selection, or null when the selection
    // offers none (no array selected, or no command lookup set).
    std::unique_ptr<QMenu> BuildContextMenu();

protected:
    void OnContextRequest(const QPoint& globalPosition) override;

private:
    // Items of the top level go to `topLevel`; the others below parentItem.
    void FillLevel(const std::shared_ptr<StatusCache>& statuses, DeviceId parent, QTreeWidgetItem* parentItem,
                   int depth);
    DuplicationList& duplications_;
    const RunningTasks* tasks_ = nullptr;
    CommandLookup commandLookup_;
    MenuRunner menuRunner_;
};

// Controllers, their ATA channels and the devices on each channel.
class ControllerTree : public DeviceTreeCtrl {
    Q_OBJECT
public:
    // A message the fill has for the user; the pane tells it once the
    // refill is over (cursor back, drawing on).
    using Notice = std::function<void(const std::string& text, PromptIcon icon)>;

    ControllerTree(const Driver& driver, QWidget* parent = nullptr);
    void SetNotice(Notice notice) { notice_ = std::move(notice); }

    void Refill() override;

private:
    void FillControllers(LevelFill& controllerItems);
    void Tell(PromptIcon icon);
    Notice notice_;
};

inline constexpr const char* kNoControllerText = "There is no Controller detected!";

}  // namespace arvenza::console
