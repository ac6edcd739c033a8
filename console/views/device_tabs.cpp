/*
 * Runs the pane that holds both device trees. Refills go through RefillWithoutScope under a
 * BusyScope, and messages raised by the controller tree meanwhile collect in notices_. TellNotices
 * passes them to the UserInteraction after the scope has closed, unless they are held. Selection
 * signals of both trees and tab changes are merged into selectionChanged.
 */
#include "views/device_tabs.h"

#include <QTabBar>
#include <algorithm>

#include "views/busy_scope.h"
#include "views/tree_view_state.h"

namespace arvenza::console {

namespace {

// Both tabs as wide as the widest one.
class FixedWidthTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Each tab gets the same width, the largest base hint but at least 80: hints of 52 and 74 give
    // 80, hints of 60 and 95 give 95.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        int widest = 0;
        for (int i = 0; i < count(); ++i) widest = std::max(widest, QTabBar::tabSizeHint(i).width());
        size.setWidth(std::max(widest, kMinimumTabWidth));
        return size;
    }

private:
    static constexpr int kMinimumTabWidth = 80;
};

constexpr const char* kNoticeCaption = "Error";

}  // namespace

DeviceTabs::DeviceTabs(const Driver& driver, UserInteraction& interaction, QWidget* parent,
                       DuplicationList& duplications)
    : QTabWidget(parent), interaction_(&interaction) {
    setObjectName(QStringLiteral("DeviceTabs"));
    // QTabWidget needs its tab bar replaced before the first tab is added.
    setTabBar(new FixedWidthTabBar(this));
    setDocumentMode(false);
    setFocusPolicy(Qt::TabFocus);

    arrayTree_ = new ArrayTree(driver, duplications, this);
    controllerTree_ = new ControllerTree(driver, this);
    controllerTree_->SetNotice(
        [this](const std::string& text, PromptIcon icon) { notices_.emplace_back(text, icon); });
    // The order of these two calls must match kArrayTab and kControllerTab, which come from the
    // TreeKind values.
    addTab(arrayTree_, QStringLiteral("Array"));
    addTab(controllerTree_, QStringLiteral("Controller"));
    setCurrentIndex(kArrayTab);

    // Connected first, so arraySelectionChanged goes out before selectionChanged for the same
    // change.
    connect(arrayTree_, &DeviceTreeCtrl::nodeSelectionChanged, this, &DeviceTabs::arraySelectionChanged);
    connect(arrayTree_, &DeviceTreeCtrl::nodeSelectionChanged, this, &DeviceTabs::selectionChanged);
    connect(controllerTree_, &DeviceTreeCtrl::nodeSelectionChanged, this, &DeviceTabs::selectionChanged);
    // Connected last, so adding the tabs above does not move the focus or emit selectionChanged.
    connect(this, &QTabWidget::currentChanged, this, &DeviceTabs::OnTabChanged);
}

void DeviceTabs::SetTaskLookup(const RunningTasks* tasks) { arrayTree_->SetTaskLookup(tasks); }

void DeviceTabs::SetCommandLookup(std::function<QAction*(int commandId)> lookup) {
    arrayTree_->SetCommandLookup(std::move(lookup));
}

DeviceTreeCtrl& DeviceTabs::Tree(TreeKind tree) {
    if (tree == TreeKind::Array) return *arrayTree_;
    return *controllerTree_;
}

void DeviceTabs::RefreshTrees(int mode) {
    {
        BusyScope busy(*this);
        if (mode == kRefreshBothTrees) {
            // One refresh, one status read per device for both trees.
            const auto statuses = std::make_shared<StatusCache>(arrayTree_->driver());
            // While this is set, FillStatuses returns the shared cache instead of making a new one
            // for each tree.
            arrayTree_->ShareStatuses(statuses);
            controllerTree_->ShareStatuses(statuses);
            RefillWithoutScope(TreeKind::Array);
            RefillWithoutScope(TreeKind::Controller);
            // Letting go of the cache makes a later refill of a single tree read fresh statuses.
            arrayTree_->ShareStatuses(nullptr);
            controllerTree_->ShareStatuses(nullptr);
        } else {
            RefillWithoutScope(currentIndex() == kControllerTab ? TreeKind::Controller : TreeKind::Array);
        }
    }
    TellNotices();
}

void DeviceTabs::RefreshTreesKeepingView(int mode) {
    // Both states are taken before the refill, which collapses the rows and clears the selection.
    // They are saved and restored whatever the mode.
    const TreeViewState arrays = SaveTreeViewState(*arrayTree_);
    const TreeViewState controllers = SaveTreeViewState(*controllerTree_);
    RefreshTrees(mode);
    RestoreTreeViewState(*arrayTree_, arrays);
    RestoreTreeViewState(*controllerTree_, controllers);
}

void DeviceTabs::RefillTree(TreeKind tree) {
    {
        BusyScope busy(*this);
        RefillWithoutScope(tree);
    }
    TellNotices();
}

// Callers hold the BusyScope, so a refresh of both trees freezes the pane once.
void DeviceTabs::RefillWithoutScope(TreeKind tree) { Tree(tree).Refill(); }

// A message box over a frozen pane with a wait cursor would look hung, so
// the fill's messages are told once the pane is back.
void DeviceTabs::HoldNotices(bool hold) {
    noticesHeld_ = hold;
    if (!hold) TellNotices();
}

void DeviceTabs::TellNotices() {
    if (noticesHeld_) return;
    std::vector<std::pair<std::string, PromptIcon>> notices;
    // The queue is emptied before anything is told. If a refill runs while Tell is showing a
    // message, its notices go into the member and not into the vector being looped over.
    notices.swap(notices_);
    for (const auto& [text, icon] : notices) interaction_->Tell(kNoticeCaption, text, icon);
}

// Searches the array tree only; the same device's row in the controller tree keeps its contents
// until that tree is refilled.
bool DeviceTabs::RefreshNode(DeviceId id) {
    DeviceTreeItem* item = arrayTree_->FindItem(id);
    if (!item) return false;
    arrayTree_->RefreshItem(item);
    return true;
}

const TreeNode* DeviceTabs::SelectedNode() const {
    return currentIndex() == kControllerTab ? controllerTree_->SelectedNode() : arrayTree_->SelectedNode();
}

const TreeNode* DeviceTabs::SelectedNode(TreeKind tree) const {
    return tree == TreeKind::Controller ? controllerTree_->SelectedNode() : arrayTree_->SelectedNode();
}

// The index change reaches OnTabChanged, which also moves the focus.
void DeviceTabs::SwitchToOtherTab() { setCurrentIndex(currentIndex() == kArrayTab ? kControllerTab : kArrayTab); }

void DeviceTabs::FocusCurrentTree() {
    if (QWidget* shown = currentWidget()) shown->setFocus(Qt::OtherFocusReason);
}

void DeviceTabs::OnTabChanged(int index) {
    if (QWidget* shown = widget(index)) shown->setFocus(Qt::TabFocusReason);
    // Only the general signal is sent, since the array tree's own selection has not changed.
    emit selectionChanged();
}

}  // namespace arvenza::console
