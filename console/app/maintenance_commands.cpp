/*
 * Connects the array commands to the maintenance logic and the main view. The installed handlers
 * share one MaintenanceCommands object, and each run reads the array tree's selection afresh,
 * except Rescan, which needs none. A command then builds an ArrayMaintenance for that run, sends
 * or posts a window message to the view, or calls the tasks or RenameArray directly.
 * ConsoleMaintenanceHooks leads the logic's own requests back to the trees, the tasks and the
 * restart service.
 */
#include "app/maintenance_commands.h"

#include "common/command_ids.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "app/restart_service.h"
#include "common/window_messages.h"
#include "arrays/array_maintenance.h"
#include "dialogs/rename_dialog.h"
#include "driver/device_text.h"
#include "views/main_view.h"
#include "views/device_tabs.h"

namespace arvenza::console {

namespace {

// What the maintenance logic leaves to the console.
class ConsoleMaintenanceHooks final : public MaintenanceHooks {
public:
    ConsoleMaintenanceHooks(MainFrame& frame, MainView& view) : frame_(frame), view_(view) {}
    // Synchronize, Duplicate, Verify and the others act on the selected
    // array: the trees keep the rows the user opened and the selection.
    void RefreshTrees() override { frame_.treePane()->RefreshTreesKeepingView(DeviceTabs::kRefreshBothTrees); }
    bool RestartComputer() override { return CurrentRestartService().RestartComputer() != 0; }
    bool TaskRunsOn(DeviceId array) const override {
        return view_.tasks().FindMirrorTask(array) || view_.tasks().FindVerifyTask(array);
    }
    bool StartMirrorTask(MirrorKind kind, DeviceId mirror) override {
        // Sent and not posted, because the view's answer is the return value.
        return SendWindowMessage(&view_, kStartMirrorTask, static_cast<uintptr_t>(kind), DeviceIdParam(mirror));
    }

private:
    MainFrame& frame_;
    MainView& view_;
};

// The selection a handler works on: the array tree's selected item with
// an entry, or nothing (the handler then does nothing).
struct Selection {
    // Points into the tree and lasts no longer than its row; the entry is a copy and does not
    // depend on it.
    DeviceTreeItem* item = nullptr;
    DeviceEntry entry{};
};

std::optional<Selection> SelectedArray(MainFrame& frame) {
    DeviceTreeItem* item = frame.treePane()->arrayTree().SelectedItem();
    if (!item || !item->node().entry) return std::nullopt;
    return Selection{item, *item->node().entry};
}

class MaintenanceCommands {
public:
    MaintenanceCommands(MainFrame& frame, MainView& view, const Driver& driver)
        : frame_(frame), view_(view), driver_(driver) {}

    // Runs `operation` on a fresh ArrayMaintenance for the selection.
    template <typename Operation>
    void WithMaintenance(Operation operation) {
        const std::optional<Selection> selected = SelectedArray(frame_);
        if (!selected) return;
        // Declared before the maintenance object that uses it, so it is destroyed after it.
        ConsoleMaintenanceHooks hooks(frame_, view_);
        ArrayMaintenance maintenance(driver_, view_.eventLog(), frame_.interaction(), hooks);
        operation(maintenance, selected->entry.id);
    }

    void Rename() {
        const std::optional<Selection> selected = SelectedArray(frame_);
        // A hard disk's entry can be selected in the array tree too; it is not renamed here.
        if (!selected || selected->entry.kind == DeviceKind_HardDisk) return;
        DeviceStatus status{};
        // The dialog starts from the name the driver reports now, not from the tree's text; if the
        // status cannot be read, no dialog opens.
        if (!driver_->DiskArray_GetStatus(selected->entry.id, &status)) return;
        RenameDialog dialog(driver_, ArrayDisplayName(status), frame_.interaction(), &frame_);
        if (dialog.exec() != QDialog::Accepted) return;
        if (RenameArray(driver_, selected->entry.id, dialog.newName(), frame_.interaction(), view_.eventLog()) != RenameResult::Refused)
            frame_.treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    }

    // With `post` false the call returns after the view has handled the message; with true it
    // returns at once and the view handles it from the event loop.
    void SendToView(WindowMessage message, uintptr_t wParam, bool post) {
        const std::optional<Selection> selected = SelectedArray(frame_);
        if (!selected) return;
        if (post)
            PostWindowMessage(&view_, message, wParam, DeviceIdParam(selected->entry.id));
        else
            SendWindowMessage(&view_, message, wParam, DeviceIdParam(selected->entry.id));
    }

    void PostWithItem(WindowMessage message) {
        const std::optional<Selection> selected = SelectedArray(frame_);
        if (!selected) return;
        PostWindowMessage(&view_, message, reinterpret_cast<uintptr_t>(selected->item),
                          DeviceIdParam(selected->entry.id));
    }

    void AbortVerification() {
        const std::optional<Selection> selected = SelectedArray(frame_);
        // The selected array may have no verification running; then nothing is aborted.
        if (selected && view_.tasks().FindVerifyTask(selected->entry.id))
            view_.tasks().AbortVerifyTask(selected->entry.id);
    }

    void Rescan() {
        // Rescan needs no selection.
        ConsoleMaintenanceHooks hooks(frame_, view_);
        ArrayMaintenance(driver_, view_.eventLog(), frame_.interaction(), hooks).Rescan();
    }

private:
    MainFrame& frame_;
    MainView& view_;
    const Driver& driver_;
};

}  // namespace

void InstallMaintenanceCommands(MainFrame& frame) {
    MainView* view = MainViewOf(frame);
    // Without a MainView no handler is installed, and these commands stay disabled.
    if (!view) return;
    // Each handler holds a share, so the object lives as long as the frame keeps one of them. It
    // has only references to the frame and the view, so no handler may run once the view is gone.
    auto commands = std::make_shared<MaintenanceCommands>(frame, *view, view->driver());
    frame.SetCommandHandler(kCmdDeleteArray, [commands] {
        commands->WithMaintenance([](ArrayMaintenance& m, DeviceId id) { m.DeleteArray(id); });
    });
    frame.SetCommandHandler(kCmdRename, [commands] { commands->Rename(); });
    frame.SetCommandHandler(kCmdDuplicate, [commands] {
        commands->SendToView(kStartMirrorTask, static_cast<uintptr_t>(MirrorKind::Duplicate), false);
    });
    frame.SetCommandHandler(kCmdSynchronize, [commands] {
        commands->WithMaintenance([](ArrayMaintenance& m, DeviceId id) { m.SynchronizeMirror(id); });
    });
    frame.SetCommandHandler(kCmdInitialize, [commands] {
        commands->WithMaintenance([](ArrayMaintenance& m, DeviceId id) { m.InitializeMirror(id); });
    });
    frame.SetCommandHandler(kCmdVerify, [commands] { commands->PostWithItem(kStartVerify); });
    frame.SetCommandHandler(kCmdAbortTask, [commands] { commands->PostWithItem(kAbortMirrorTask); });
    frame.SetCommandHandler(kCmdAbortVerify, [commands] { commands->AbortVerification(); });
    frame.SetCommandHandler(kCmdRescan, [commands] { commands->Rescan(); });
}

}  // namespace arvenza::console
