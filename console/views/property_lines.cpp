/*
 * Composes the texts of a node from status records or a controller's record. The overloads for
 * enumerated entries end in the one that takes a StatusCache and a MirrorTaskState; it reads the
 * entry's status and lets the entry's kind choose between device and array lines. Texts are found
 * by position, so the kind word and title must come first and each label must be followed at once
 * by its value; only the last label may lack one.
 */
#include "views/property_lines.h"

#include "driver/device_text.h"
#include "driver/record_text.h"
#include "util/format.h"

namespace arvenza::console {

// The first matching label decides. A last label without a value gives nullopt just as a missing
// label does; HasLabel tells the two apart.
std::optional<std::string> PropertyLines::ValueOf(const std::string& label) const {
    for (std::size_t pair = 0; pair < PairCount(); ++pair)
        if (Label(pair) == label) return Value(pair);
    return std::nullopt;
}

bool PropertyLines::HasLabel(const std::string& label) const {
    for (std::size_t pair = 0; pair < PairCount(); ++pair)
        if (Label(pair) == label) return true;
    return false;
}

namespace {

bool IsDeviceKind(int32_t kind) {
    return kind == DeviceKind_HardDisk || kind == DeviceKind_Tape || kind == DeviceKind_CdRom;
}

bool IsArrayKind(int32_t kind) {
    return kind == DeviceKind_Raid0 || kind == DeviceKind_Raid1 || kind == DeviceKind_Jbod;
}

// The text lands in the title position under an empty kind word, so PairCount() is 0 and no label
// can be found.
PropertyLines UnknownLines(const char* value) {
    PropertyLines lines;
    lines.Add("");
    lines.Add(value);
    return lines;
}

// "Member of" / "Spare of" names the top-level array: a stripe inside a
// RAID 0/1 has no name of its own, so the mirror above it is named.
std::string ContainingArrayText(StatusCache& statuses, const DeviceStatus& parent) {
    std::string name = ArrayDisplayName(parent);
    switch (parent.type) {
        case DeviceKind_Raid0:
            if (IsRaid01MemberStripeLayout(parent.layout)) {
                DeviceStatus grandparent{};
                // When this read fails, the stripe's own display name stays in use, still followed
                // by "(RAID 0/1)".
                if (statuses.Read(parent.parent, grandparent)) name = ArrayDisplayName(grandparent);
                return name + " (RAID 0/1)";
            }
            return name + " (RAID 0)";
        case DeviceKind_Raid1:
            if (IsRaid01Layout(parent.layout)) return name + " (RAID 0/1)";
            if (IsMirrorNamedLayout(parent.layout)) return name;
            return name + " (RAID 1)";
        case DeviceKind_Jbod:
            return name + " (JBOD)";
        default:
            return "Unknown array type";
    }
}

// The number of pairs varies: the serial number is left out when its text is empty and the
// capacity for tapes and CD-ROMs. Look a value up by its label, not by a fixed index.
void AddDeviceLines(StatusCache& statuses, const DeviceEntry& entry, const DeviceStatus& status,
                    PropertyLines& lines) {
    lines.Add(kKindDevice);
    // The title goes by the entry's spare flag, while the type and status lines below go by the
    // one in the status record.
    lines.Add(entry.isSpare ? "Spare Disk Information" : "Device Information");
    lines.Add("Model Name");
    lines.Add(FieldText(status.modelName));
    if (const std::string serial = DiskSerialText(status); !serial.empty()) {
        lines.Add("Serial Number");
        lines.Add(serial);
    }
    lines.Add("Location");
    // The record counts from zero and the text from one: controller 0, channel 1, device 0 reads
    // "Controller 1, Channel 2, Device 1".
    lines.Add(Format("Controller %u, Channel %u, Device %u", status.controller + 1, status.channel + 1,
                     status.device + 1));
    lines.Add("Device Type");
    lines.Add(TypeName(status.type, status.layout) + (status.spare ? " (Spare disk)" : ""));
    if (entry.kind != DeviceKind_Tape && entry.kind != DeviceKind_CdRom) {
        lines.Add("Capacity");
        lines.Add(CapacityText(status.capacity));
    }
    lines.Add("Timing Mode");
    lines.Add(TransferModeText(status.transferClass, status.transferMode));

    lines.Add("Status");
    // A disk outside any array. A state other than normal takes precedence over the bootable flag,
    // so a bootable disk in such a state shows only the state; a normal one reads "Single Drive
    // (Bootable)".
    if (status.parent == DEVICE_ID_NONE) {
        std::string value = "Single Drive ";
        if (status.state != DeviceState_Normal)
            value += "," + StatusText(status);
        else if (status.flags & DeviceFlag_Bootable)
            value += "(Bootable)";
        lines.Add(value);
        return;
    }
    DeviceStatus parent{};
    if (!statuses.Read(status.parent, parent)) return;  // the label stands alone
    std::string value = (status.spare ? "Spare of " : "Member of ") + ContainingArrayText(statuses, parent);
    if (status.state != DeviceState_Normal) value += " ," + StatusText(status);
    lines.Add(value);
}

std::string MirrorTaskStatusText(int32_t kind) {
    switch (kind) {
        case MirrorOperation_Initialize: return "Initializing";
        case MirrorOperation_Rebuild: return "Rebuilding";
        case MirrorOperation_CreateDuplicate:
        case MirrorOperation_Duplicate: return "Duplicating";
        default: return "Unknown";
    }
}

// The status value is the first that applies: a mirror task, then a verification, then the state
// from the record. While a task runs, the array's own state is therefore not shown.
void AddArrayLines(const Driver& driver, ListKind listKind, DeviceId id, const DeviceStatus& status,
                   MirrorTaskState tasks, PropertyLines& lines) {
    lines.Add(kKindArray);
    lines.Add("Array Information");
    // An array nested in another gets no "Name" pair.
    if (status.parent == DEVICE_ID_NONE) {
        lines.Add("Name");
        lines.Add(ArrayDisplayName(status));
    }
    lines.Add("RAID Type");
    lines.Add(DeviceTypeText(driver, id, status));
    lines.Add("Capacity");
    lines.Add(CapacityText(status.capacity));
    if (listKind == ListKind::Stripe) {
        lines.Add("Block Size");
        // Halving yields KB because the field counts units of 512 bytes: a blockSize of 128 reads
        // "64 KB".
        lines.Add(Format("%u KB", status.blockSize >> 1));
    }
    lines.Add("Status");
    if (tasks.mirrorKind != 0) {
        lines.Add(MirrorTaskStatusText(tasks.mirrorKind));
        return;
    }
    if (tasks.verifying) {
        lines.Add("Verifying");
        return;
    }
    lines.Add(StatusText(status));
}

// The check against these bounds is one plain range, so kinds 5 to 8 pass it too; what they show
// then depends on the entry's kind.
constexpr int32_t kFirstDeviceListKind = 1;
constexpr int32_t kLastDeviceListKind = 12;

}  // namespace

PropertyLines BuildPropertyLines(const Driver& driver, ListKind listKind, const DeviceEntry& entry,
                                 const RunningTasks* tasks) {
    // This cache lives for one call only, so each call starts with no statuses remembered from the
    // one before.
    StatusCache statuses(driver);
    return BuildPropertyLines(statuses, listKind, entry, tasks);
}

PropertyLines BuildPropertyLines(StatusCache& statuses, ListKind listKind, const DeviceEntry& entry,
                                 const RunningTasks* tasks) {
    return BuildPropertyLines(statuses, listKind, entry, TaskStateOf(tasks, entry));
}

// Only a RAID 1 entry can have a task state; other kinds, or null tasks, give the default of no
// task. Verification is asked about only when no mirror task was found, so the two are not
// reported together.
MirrorTaskState TaskStateOf(const RunningTasks* tasks, const DeviceEntry& entry) {
    MirrorTaskState state;
    if (entry.kind != DeviceKind_Raid1 || !tasks) return state;
    state.mirrorKind = tasks->MirrorTaskKind(entry.id);
    if (state.mirrorKind == 0) state.verifying = tasks->HasVerifyTask(entry.id);
    return state;
}

PropertyLines BuildPropertyLines(StatusCache& statuses, ListKind listKind, const DeviceEntry& entry,
                                 MirrorTaskState tasks) {
    const auto kind = static_cast<int32_t>(listKind);
    if (kind < kFirstDeviceListKind || kind > kLastDeviceListKind) return UnknownLines("Unknown");

    DeviceStatus status{};
    // A failed read gives wholly empty lines, unlike the two texts of UnknownLines, so empty()
    // tells the cases apart.
    if (!statuses.Read(entry.id, status)) return {};

    PropertyLines lines;
    if (IsDeviceKind(entry.kind))
        AddDeviceLines(statuses, entry, status, lines);
    else if (IsArrayKind(entry.kind))
        AddArrayLines(statuses.driver(), listKind, entry.id, status, tasks, lines);
    else
        return UnknownLines("ERROR");
    return lines;
}

PropertyLines BuildPropertyLines(ListKind listKind, const ControllerInfo& controller) {
    PropertyLines lines;
    if (listKind == ListKind::Controller) {
        lines.Add(kKindController);
        lines.Add("Controller Information");
        lines.Add("Name");
        lines.Add(FieldText(controller.name));
        lines.Add("Manufacturer");
        lines.Add(FieldText(controller.manufacturer));
        lines.Add("Number of Channel");
        lines.Add(Format("%d", controller.channelCount));
    } else if (listKind == ListKind::Channel) {
        // The interrupt level comes from the controller's record, so all channels of one
        // controller show the same number.
        lines.Add(kKindChannel);
        lines.Add("Channel Information");
        lines.Add("Bus Type");
        lines.Add(kChannelBusType);
        lines.Add("Interrupt Level");
        lines.Add(Format("%d", controller.interruptLevel));
    } else {
        return UnknownLines("Unknown");
    }
    return lines;
}

}  // namespace arvenza::console
