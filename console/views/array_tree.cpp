#include <QWidget>

#include <span>

#include "common/command_ids.h"
#include "controls/menu_prompts.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "views/busy_scope.h"
#include "views/device_tree.h"
#include "views/property_lines.h"

namespace arvenza::console {

namespace {

// Disks, tapes and CD-ROM drives have no members to enumerate.
bool HasMembers(int32_t kind) {
    return kind != 0 && kind != DeviceKind_HardDisk && kind != DeviceKind_Tape && kind != DeviceKind_CdRom;
}

bool OffersContextMenu(uint32_t selectedType) {
    return selectedType == DeviceKind_Raid0 || selectedType == DeviceKind_Raid1 || selectedType == DeviceKind_Jbod;
}

// The array commands of the context menu and when each one stays in it.
enum class KeepRule {
    Always,
    WhenAvailable,  // the command is enabled for the selection
    Never,
};

struct ContextMenuRow {
    int commandId;
    const char* text;
    KeepRule keep;
    bool textFromCommand;  // the command's current text (it changes with the selection)
    bool apart = false;    // separated from its neighbours (it erases data)
};

constexpr int kCmdArrayBlock = 32860;  // in the menu resource, never offered

// A hard disk's menu: only its transfer mode.
constexpr ContextMenuRow kDiskContextMenuRows[] = {
    {kCmdTransferMode, "&Set transfer mode...", KeepRule::Always, false},
};

constexpr ContextMenuRow kContextMenuRows[] = {
    {kCmdEditSpare, "Add/Remove S&pare ", KeepRule::WhenAvailable, false},
    {kCmdDeleteArray, "&Delete", KeepRule::Always, false},
    {kCmdDuplicate, "D&uplicate", KeepRule::WhenAvailable, true},
    {kCmdAbortTask, "&Abort initializing", KeepRule::WhenAvailable, true},
    // No item of the menu resource starts these; without them a mirror could
    // be synchronized, initialized or verified only by keys or not at all.
    {kCmdSynchronize, "S&ynchronize", KeepRule::WhenAvailable, false},
    {kCmdInitialize, "Ini&tialize", KeepRule::WhenAvailable, false, true},
    {kCmdVerify, "&Verify", KeepRule::WhenAvailable, false},
    {kCmdAbortVerify, "Abort veri&fying", KeepRule::WhenAvailable, false},
    {kCmdRename, "Re&name", KeepRule::Always, false},
    {kCmdArrayBlock, "Array Block", KeepRule::Never, false},
};

}  // namespace

ArrayTree::ArrayTree(const Driver& driver, DuplicationList& duplications, QWidget* parent)
    : DeviceTreeCtrl(TreeKind::Array, driver, parent), duplications_(duplications) {}

void ArrayTree::Refill() {
    FillScope scope(*this);
    // Start-up offers duplication of what this fill finds.
    duplications_.Clear();
    FillLevel(FillStatuses(), DEVICE_ID_TOP_LEVEL, invisibleRootItem(), 0);
    // The tree stays collapsed with its first item selected.
    ResetViewAfterFill();
    if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
}

void ArrayTree::FillLevel(const std::shared_ptr<StatusCache>& statuses, DeviceId parent, QTreeWidgetItem* parentItem,
                          int depth) {
    LevelFill items(parentItem);
    if (depth >= kMaxArrayNesting) return;  // what was below is dropped
    for (DeviceEnumerator level(driver_, parent); level.IsValid(); level.Next()) {
        const DeviceEntry entry = *level.Current();
        DeviceDescription description;
        DeviceStatus status{};
        DescribeDevice(*statuses, entry, description, &status, duplications_);
        TreeNode node;
        node.tree = TreeKind::Array;
        node.entry = entry;
        node.label = description.listKind == ListKind::None ? std::move(description.name)
                                                            : DiskTreeLabel(description.name, status);
        node.listKind = description.listKind;
        node.icon = description.iconClass;
        node.lines = NodeLines::Deferred(statuses, description.listKind, entry, TaskStateOf(tasks_, entry));
        DeviceTreeItem* item = items.Place(std::move(node));
        if (HasMembers(entry.kind))
            FillLevel(statuses, entry.id, item, depth + 1);
        else
            LevelFill(item).Finish();  // a disk has no rows below it
    }
}

void ArrayTree::RefreshItem(DeviceTreeItem* item) {
    if (!item || !item->node().entry) return;
    {
        BusyScope busy(*this);
        TreeNode& node = item->node();
        DeviceDescription description;
        description.iconClass = node.icon;  // an unreadable status keeps the picture
        DescribeDevice(driver_, *node.entry, description, nullptr, duplications_);
        node.icon = description.iconClass;
        node.listKind = description.listKind;
        node.lines = BuildPropertyLines(driver_, description.listKind, *node.entry, tasks_);
        item->NotifyChanged();
    }
    emit nodeSelectionChanged();
}

DeviceTreeItem* ArrayTree::FindItem(DeviceId id) const {
    std::vector<QTreeWidgetItem*> pending;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) pending.push_back(topLevelItem(i));
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        if (item->type() == DeviceTreeItem::kItemType) {
            auto* deviceItem = static_cast<DeviceTreeItem*>(item);
            if (deviceItem->node().entry && deviceItem->node().entry->id == id) return deviceItem;
        }
        for (int i = item->childCount() - 1; i >= 0; --i) pending.push_back(item->child(i));
    }
    return nullptr;
}

std::unique_ptr<QMenu> ArrayTree::BuildContextMenu() {
    if (!commandLookup_) return nullptr;
    const TreeNode* node = SelectedNode();
    if (!node || !node->entry) return nullptr;
    DeviceStatus status{};
    if (!driver_->DiskArray_GetStatus(node->entry->id, &status)) return nullptr;
    const bool disk = status.type == DeviceKind_HardDisk;
    if (!disk && !OffersContextMenu(status.type)) return nullptr;

    auto menu = std::make_unique<QMenu>(this);
    (new MenuPrompts(this, menu.get()))->Watch(menu.get());
    bool separateNext = false;
    for (const ContextMenuRow& row : disk ? std::span<const ContextMenuRow>(kDiskContextMenuRows)
                                          : std::span<const ContextMenuRow>(kContextMenuRows)) {
        QAction* command = commandLookup_(row.commandId);
        const bool available = command && command->isEnabled();
        const bool keep = row.keep == KeepRule::Always || (row.keep == KeepRule::WhenAvailable && available);
        if (!keep) continue;
        const QString text = row.textFromCommand && command ? command->text() : QString::fromUtf8(row.text);
        // The menu folds doubled, leading and trailing separators away.
        if (row.apart || separateNext) menu->addSeparator();
        separateNext = row.apart;
        QAction* item = menu->addAction(text);
        item->setData(row.commandId);
        item->setEnabled(available);
        if (command) item->setStatusTip(command->statusTip());
        if (command) connect(item, &QAction::triggered, command, [command] { command->trigger(); });
    }
    return menu;
}

void ArrayTree::OnContextRequest(const QPoint& globalPosition) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (!menu) return;
    if (QWidget* frame = window()) {
        frame->raise();
        frame->activateWindow();
    }
    if (menuRunner_)
        menuRunner_(*menu, globalPosition);
    else
        menu->exec(globalPosition);
}

}  // namespace arvenza::console
