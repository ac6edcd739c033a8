// The left pane: the "Array" and "Controller" tabs with their device trees.
// Every part of the console that changes the configuration calls
// RefreshTrees afterwards.
#pragma once

#include <QAction>
#include <QTabWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/device_description.h"
#include "interact/user_interaction.h"
#include "views/device_tree.h"
#include "views/tree_node.h"

namespace arvenza::console {

class RunningTasks;

class DeviceTabs : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int kArrayTab = static_cast<int>(TreeKind::Array);
    static constexpr int kControllerTab = static_cast<int>(TreeKind::Controller);
    // RefreshTrees mode that refills both trees; any other refills the
    // tree of the current tab.
    static constexpr int kRefreshBothTrees = 2;

    // `driver` is asked only by refills and node refreshes, never while
    // drawing. `duplications` is emptied before every array-tree fill.
    DeviceTabs(const Driver& driver, UserInteraction& interaction, QWidget* parent = nullptr,
               DuplicationList& duplications = DuplicationList::Process());

    void SetUserInteraction(UserInteraction& interaction) { interaction_ = &interaction; }
    // The running tasks, for the "Status" line of mirrors; null: none.
    void SetTaskLookup(const RunningTasks* tasks);
    // The frame's command actions; the array tree's context menu offers
    // them for the selected array, following their enabled state and text.
    void SetCommandLookup(std::function<QAction*(int commandId)> lookup);

    // Wait cursor and no drawing for the duration; both come back after.
    void RefreshTrees(int mode);
    // The trees read again (`mode` as RefreshTrees) after a change the
    // user did not make here, or one that keeps the rows the user looks at
    // (a copy started or ended on the selected mirror): the expanded rows
    // and the selection stay where they were, as far as those rows are
    // still there.
    void RefreshTreesKeepingView(int mode = kRefreshBothTrees);
    void RefillTree(TreeKind tree);
    // While held, what a refill has to tell ("There is no Controller
    // detected!") waits; released, it is told at once (start-up fills the
    // trees under the splash and tells once the window is up).
    void HoldNotices(bool hold);
    // Describes the array-tree node of `id` again (picture and lines; the
    // label stays). False when no node stands for `id`.
    bool RefreshNode(DeviceId id);

    // The selected node of the current tab's tree, or of the named tree;
    // null when none. Valid until that tree is refilled.
    const TreeNode* SelectedNode() const;
    const TreeNode* SelectedNode(TreeKind tree) const;

    // Makes the other tab current (Ctrl+Tab).
    void SwitchToOtherTab();
    // Gives the keyboard to the current tab's tree (the pane's own focus
    // would go to the tab bar).
    void FocusCurrentTree();

    ArrayTree& arrayTree() { return *arrayTree_; }
    ControllerTree& controllerTree() { return *controllerTree_; }
    DeviceTreeCtrl& Tree(TreeKind tree);

signals:
    // Emitted when the selected node of either tree changes (also to none),
    // after every refill and node refresh, and when the current tab
    // changes: recompute the command availability from the array tree's
    // selection and repaint the information panel from SelectedNode().
    void selectionChanged();
    // The array tree's selected node changed (also to none), or that tree
    // was refilled or a node of it refreshed: the command availability
    // follows only this tree; the "Controller" tab changes none of it.
    void arraySelectionChanged();

private:
    void RefillWithoutScope(TreeKind tree);
    void TellNotices();
    void OnTabChanged(int index);

    UserInteraction* interaction_;
    ArrayTree* arrayTree_;
    ControllerTree* controllerTree_;
    std::vector<std::pair<std::string, PromptIcon>> notices_;
    bool noticesHeld_ = false;
};

}  // namespace arvenza::console
