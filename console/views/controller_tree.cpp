/*
 * Builds a tree of three levels: controllers, their channels, and the devices on each channel.
 * Refill holds a FillScope while FillControllers reads the driver's records and places rows
 * through a LevelFill for each parent, which reuses existing rows by position. Device rows take
 * their status from a StatusCache that the array tree may share during the same refresh. When the
 * outermost FillScope ends, it announces the selection change.
 */
#include <algorithm>

#include "driver/device_text.h"
#include "driver/record_text.h"
#include "util/format.h"
#include "views/device_tree.h"
#include "views/property_lines.h"

namespace arvenza::console {

namespace {

// The type is tested before the state, so a tape or CD-ROM drive keeps its picture even when
// disabled. For the rest, a state other than normal or disabled gives DiskDegraded.
IconClass ChannelDeviceIcon(const DeviceStatus& status) {
    if (status.type == DeviceKind_Tape) return IconClass::Tape;
    if (status.type == DeviceKind_CdRom) return IconClass::CdRom;
    if (status.state == DeviceState_Normal) return IconClass::PhysicalDisk;
    if (status.state == DeviceState_Disabled) return IconClass::DiskDisabled;
    return IconClass::DiskDegraded;
}

}  // namespace

ControllerTree::ControllerTree(const Driver& driver, QWidget* parent)
    : DeviceTreeCtrl(TreeKind::Controller, driver, parent) {}

// Both failures use the same text; the icon alone tells a count below 1 (Warning) from an
// unreadable record (Error).
void ControllerTree::Tell(PromptIcon icon) {
    if (notice_) notice_(kNoControllerText, icon);
}

void ControllerTree::Refill() {
    FillScope scope(*this);
    {
        // The block ends this level before the view is reset.
        LevelFill controllers(invisibleRootItem());
        FillControllers(controllers);
    }
    ResetViewAfterFill();
}

void ControllerTree::FillControllers(LevelFill& controllerItems) {
    const std::shared_ptr<StatusCache> statuses = FillStatuses();
    const int32_t controllers = driver_->RAIDController_GetNum();
    if (controllers < 1) {
        Tell(PromptIcon::Warning);
        return;
    }
    for (int32_t index = 0; index < controllers; ++index) {
        ControllerInfo info{};
        if (!driver_->RAIDController_GetInfo(index, &info)) {
            Tell(PromptIcon::Error);  // what is in place so far stays
            return;
        }
        // The fixed texts replace the driver's own and must be set before the const copy below is
        // made.
        SetFieldText(info.name, kControllerProductName);
        SetFieldText(info.manufacturer, kControllerManufacturer);
        // The controller row and its channel rows share this copy, since their deferred lines need
        // a record that outlives info.
        const auto record = std::make_shared<const ControllerInfo>(info);

        TreeNode controllerNode;
        controllerNode.tree = TreeKind::Controller;
        controllerNode.label = Format("Controller%d", index + 1);
        controllerNode.listKind = ListKind::Controller;
        controllerNode.icon = IconClass::Controller;
        controllerNode.lines = NodeLines::Deferred(record, ListKind::Controller);
        LevelFill channelItems(controllerItems.Place(std::move(controllerNode)));

        // The counts come from the driver; the record holds no more than this.
        const int32_t channels = std::clamp<int32_t>(info.channelCount, 0, MAX_CHANNELS);
        for (int32_t channel = 0; channel < channels; ++channel) {
            TreeNode channelNode;
            channelNode.tree = TreeKind::Controller;
            channelNode.label = Format("channel%d", channel + 1);
            channelNode.listKind = ListKind::Channel;
            channelNode.icon = IconClass::AtaChannel;
            channelNode.lines = NodeLines::Deferred(record, ListKind::Channel);
            LevelFill deviceItems(channelItems.Place(std::move(channelNode)));

            const ChannelInfo& channelRecord = info.channels[channel];
            // A count of -1 becomes 0 and adds no rows.
            const int32_t devices = std::clamp<int32_t>(channelRecord.deviceCount, 0, MAX_DEVICES_PER_CHANNEL);
            for (int32_t slot = 0; slot < devices; ++slot) {
                const DeviceId handle = channelRecord.devices[slot];
                const DeviceStatus* known = statuses->Find(handle);
                // A device without a status gets no row, but the slots after it are still tried.
                if (!known) continue;
                const DeviceStatus& status = *known;
                const DeviceEntry entry{handle, status.type, status.spare};
                TreeNode deviceNode;
                deviceNode.tree = TreeKind::Controller;
                deviceNode.entry = entry;
                deviceNode.label = DiskTreeLabel(FieldText(status.modelName), status);
                deviceNode.listKind = ListKind::ChannelDevice;
                deviceNode.icon = ChannelDeviceIcon(status);
                deviceNode.lines = NodeLines::Deferred(statuses, ListKind::ChannelDevice, entry, {});
                // A device is a leaf, so its level is finished empty, which removes rows a reused
                // item might still have below it.
                LevelFill(deviceItems.Place(std::move(deviceNode))).Finish();
            }
        }
    }
}

}  // namespace arvenza::console
