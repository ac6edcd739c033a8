/*
 * Connects three triggers to two dialogs: the add-disk command and the main view's offer lead to
 * the dialog for a mirror, the failure monitor's offer to the one for a disk. Either dialog works
 * through a rules object that reaches the frame by way of a small owner class.
 * InstallAddDiskCommands has to run once the main view and the monitor exist, because a missing
 * one is skipped and its offer stays unconnected.
 */
#include "app/add_disk_commands.h"

#include "common/command_ids.h"
#include "app/frame_failure_monitor.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "dialogs/add_disk_dialog.h"
#include "dialogs/select_array_dialog.h"
#include "tasks/mirror_kind.h"
#include "views/main_view.h"
#include "views/device_tabs.h"

namespace arvenza::console {

namespace {

// The dialogs' owner: the rebuild goes to the main view, posted.
class FrameAddDiskOwner final : public AddDiskOwner {
public:
    explicit FrameAddDiskOwner(MainFrame& frame) : frame_(frame) {}
    void StartRebuild(DeviceId mirror) override {
        // Without a main view the request is dropped.
        if (QWidget* view = frame_.mainView())
            PostWindowMessage(view, kStartMirrorTask, static_cast<uintptr_t>(MirrorKind::Rebuild), DeviceIdParam(mirror));
    }
    void RefreshTrees() override {
        // The trees are refreshed before the commands are recomputed, and the recomputation also
        // runs when there is no tree pane.
        if (frame_.treePane()) frame_.treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        frame_.RecomputeAvailability();
    }

private:
    MainFrame& frame_;
};

void BringUp(MainFrame& frame) { frame.BringToFront(); }

}  // namespace

void RunAddDiskDialog(MainFrame& frame, DeviceId mirror) {
    // Owner, rules and dialog are locals in this order because they are destroyed in reverse: what
    // the dialog and the rules were given outlives them.
    FrameAddDiskOwner owner(frame);
    AddDiskRules rules(frame.driver(), frame.interaction(), owner, mirror);
    BringUp(frame);
    AddDiskDialog dialog(rules, &frame);
    dialog.Run();
}

void RunSelectArrayDialog(MainFrame& frame, DeviceId disk) {
    FrameAddDiskOwner owner(frame);
    SelectArrayRules rules(frame.driver(), frame.interaction(), owner, disk);
    BringUp(frame);
    SelectArrayDialog dialog(rules, &frame);
    dialog.Run();
}

void InstallAddDiskCommands(MainFrame& frame) {
    // The handlers keep this pointer, so the frame must outlive them.
    MainFrame* f = &frame;
    frame.SetCommandHandler(kCmdAddDisk, [f] {
        // Only a mirror at the top of the array tree.
        const std::optional<DeviceEntry> entry = f->SelectedArrayEntry();
        if (!entry) return;
        DeviceStatus status{};
        // The driver is asked again when the command runs, so an array that has gone or changed
        // since the menu was enabled ends here without a message.
        if (!f->driver()->DiskArray_GetStatus(entry->id, &status)) return;
        if (status.type != DeviceKind_Raid1 || status.parent != DEVICE_ID_NONE) return;
        RunAddDiskDialog(*f, entry->id);
    });
    if (MainView* view = MainViewOf(frame)) view->SetAddDiskOffer([f](DeviceId mirror) { RunAddDiskDialog(*f, mirror); });
    if (FrameFailureMonitor* monitor = frame.failureMonitor())
        monitor->SetAddDiskOffer([f](DeviceId disk) { RunSelectArrayDialog(*f, disk); });
}

}  // namespace arvenza::console
