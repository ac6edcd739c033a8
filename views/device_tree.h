// The two device trees of the left pane. Both are item-widget trees: every
// item owns its TreeNode, so a refill (clear and insert) frees every node
// with its item and no node outlives the item that shows it.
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
    void ShareStatuses(StatusCache* statuses) { sharedStatuses_ = statuses; }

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

    DeviceTreeItem* AddItem(QTreeWidgetItem* parentItem, TreeNode node);

    class FillScope;
    const Driver& driver_;
    StatusCache* sharedStatuses_ = nullptr;

private:
    void OnItemCollapsed(QTreeWidgetItem* item);
    void OnCurrentChanged(const QModelIndex& current);
    // Widens the column to the widest shown label, or to the pane.
    void FitColumnToLabels();
    TreeKind mode_;
    bool filling_ = false;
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
    void FillLevel(StatusCache& statuses, DeviceId parent, QTreeWidgetItem* parentItem, int depth,
                   QList<QTreeWidgetItem*>* topLevel);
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
    void Tell(PromptIcon icon);
    Notice notice_;
};

inline constexpr const char* kNoControllerText = "There is no Controller detected!";

}  // namespace arvenza::console
