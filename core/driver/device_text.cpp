/*
 * Turns driver status records into the words shown for a device: name, type, state, speed, size,
 * place and serial number. Most functions work only on the record passed in; telling RAID 1/0 from
 * RAID 0, counting normal members and the capacity line ask the driver again. The row texts are
 * assembled from the smaller ones, and an empty string means there is nothing to show, so callers
 * can drop the separator along with the text.
 */
#include "driver/device_text.h"

#include "driver/device_enumerator.h"
#include "driver/record_text.h"
#include "util/format.h"

namespace arvenza {

namespace {
constexpr unsigned kSectorsPerMegabyteShift = 11;
constexpr double kMegabytesPerGigabyte = 1024.0;
}  // namespace

bool IsRaid01Layout(uint32_t layout) {
    return layout == ArrayLayout_Raid01 || layout == ArrayLayout_Raid01Alt6 || layout == ArrayLayout_Raid01Alt7;
}

bool IsRaid01MemberStripeLayout(uint32_t layout) {
    // Layout 6 is left out here although IsRaid01Layout accepts it, so the two tests are not
    // interchangeable.
    return layout == ArrayLayout_Raid01 || layout == ArrayLayout_Raid01Alt7;
}

bool IsMirrorNamedLayout(uint32_t layout) {
    return layout == ArrayLayout_NamedMirror8 || layout == ArrayLayout_NamedMirror9;
}

std::string ArrayDisplayName(const DeviceStatus& status) {
    if (status.parent != DEVICE_ID_NONE) return {};
    std::string name = FieldText(status.arrayName);
    if (!name.empty()) return name;
    return Format(IsMirrorNamedLayout(status.layout) ? "Mirror #%d" : "Array #%d", status.arrayNumber);
}

std::string TypeName(uint32_t type, uint32_t layout) {
    // Must come before the switch, which sees only the type and would call this mirror "RAID 1".
    if (type == DeviceKind_Raid1 && IsRaid01Layout(layout)) return "RAID 0/1";
    switch (type) {
        case DeviceKind_HardDisk: return "Hard Disk";
        case DeviceKind_Raid0: return "RAID 0";
        case DeviceKind_Raid1: return "RAID 1";
        case DeviceKind_Raid2: return "RAID 2";
        case DeviceKind_Raid3: return "RAID 3";
        case DeviceKind_Raid4: return "RAID 4";
        case DeviceKind_Raid5: return "RAID 5";
        case DeviceKind_Raid6: return "RAID 6";
        case DeviceKind_Complex: return "Complex";
        case DeviceKind_Tape: return "Tape";
        case DeviceKind_CdRom: return "CD-ROM";
        case DeviceKind_Jbod: return "JBOD";
        default: return {};
    }
}

bool StripesMirrors(const Driver& driver, DeviceId stripe) {
    DeviceEnumerator members(driver, stripe);
    // Only the first member is examined; an array without members, or a search that fails to open,
    // counts as not striping mirrors.
    return members.IsValid() && members.Current()->kind == DeviceKind_Raid1;
}

std::string DeviceTypeText(const Driver& driver, DeviceId id, const DeviceStatus& status) {
    if (status.type == DeviceKind_Raid0 && StripesMirrors(driver, id)) return kRaid10TypeName;
    return TypeName(status.type, status.layout);
}

std::string StatusText(const DeviceStatus& status) {
    // These three states win over the lock flag, and the flag wins over the rest: a locked array
    // reads "Disabled" in state 2 but "Not Available" in state 0.
    switch (status.state) {
        case DeviceState_Synchronizing: return "Unknown";
        case DeviceState_Disabled: return "Disabled";
        case DeviceState_Critical: return "Critical";
        default: break;
    }
    if (status.flags & DeviceFlag_NotAvailable) return "Not Available";
    if (status.state == DeviceState_Normal) return "Normal";
    if (status.state == DeviceState_NeedsRebuild) return "Critical";
    return "Unknown";
}

std::string TransferModeText(int32_t transferClass, int32_t mode) {
    switch (transferClass) {
        case TransferClass_Pio:
            if (mode >= 0 && mode <= PIO_MODE_MAX) return Format("PIO Mode %d", mode);
            break;
        case TransferClass_MultiwordDma:
            if (mode >= 0 && mode <= MW_DMA_MODE_MAX) return Format("MW DMA Mode %d", mode);
            break;
        case TransferClass_UltraDma: {
            static const char* const kUltra[] = {"ATA/16", "ATA/25", "ATA/33", "ATA/44", "ATA/66", "ATA/100"};
            // The range check guards the index, so the table needs ULTRA_DMA_MODE_MAX + 1 entries.
            if (mode >= 0 && mode <= ULTRA_DMA_MODE_MAX) return kUltra[mode];
            break;
        }
        default: break;
    }
    return {};
}

double CapacityGigabytes(uint32_t capacitySectors) {
    // The shift drops any part of a megabyte before the division: 83886080 sectors give 40960 MB,
    // then 40.0 GB.
    return static_cast<double>(capacitySectors >> kSectorsPerMegabyteShift) / kMegabytesPerGigabyte;
}

std::string DiskSerialText(const DeviceStatus& status) {
    if (status.type != DeviceKind_HardDisk) return {};
    // The length is bounded because a full 20-character field has no terminating NUL.
    std::string serial(status.serialNumber, ::strnlen(status.serialNumber, sizeof status.serialNumber));
    const size_t first = serial.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // A non-blank character is known to exist here, so both searches succeed: two spaces, "AB1"
    // and a space give first 2, last 4, length 3.
    serial = serial.substr(first, serial.find_last_not_of(' ') - first + 1);
    // Bytes above 127 fail whether char is signed (below the space) or unsigned (above the tilde).
    for (const char c : serial)
        if (c < ' ' || c > '~') return {};
    return serial;
}

std::string SerialLabel(const DeviceStatus& status) {
    const std::string serial = DiskSerialText(status);
    return serial.empty() ? std::string() : Format(kSerialLabelFormat, serial.c_str());
}

std::string CapacityText(uint32_t capacitySectors) { return Format("%.2f GB", CapacityGigabytes(capacitySectors)); }

std::string LocationText(uint32_t controller, uint32_t channel, uint32_t device) {
    return Format("Controller %u, Channel %u, Device %u.", controller + 1, channel + 1, device + 1);
}

std::string DeviceRowText(const std::string& label, const DeviceStatus& status) {
    if (status.type != DeviceKind_HardDisk) return label;
    const std::string serial = SerialLabel(status);
    // The driver counts from 0 and the screen from 1, so controller 0, channel 1, device 0 reads
    // 1:2:1.
    return Format("%s   %s   %u:%u:%u%s%s", label.c_str(), CapacityText(status.capacity).c_str(),
                  status.controller + 1, status.channel + 1, status.device + 1, serial.empty() ? "" : "   ",
                  serial.c_str());
}

std::string DiskTreeLabel(const std::string& label, const DeviceStatus& status) {
    if (status.type != DeviceKind_HardDisk) return label;
    const std::string serial = SerialLabel(status);
    return Format("%s  %u:%u:%u%s%s", label.c_str(), status.controller + 1, status.channel + 1, status.device + 1,
                  serial.empty() ? "" : "  ", serial.c_str());
}

std::optional<std::string> CapacityLocationLine(const Driver& driver, DeviceId id) {
    DeviceStatus status{};
    if (!driver->DiskArray_GetStatus(id, &status)) return std::nullopt;
    return Format("Capacity %.2f GB       Location : Controller %u, Channel %u, Device %u",
                  CapacityGigabytes(status.capacity), status.controller + 1, status.channel + 1, status.device + 1);
}

bool HasTwoNormalMembers(const Driver& driver, DeviceId array) {
    int normal = 0;
    for (DeviceEnumerator members(driver, array); members.IsValid(); members.Next()) {
        DeviceStatus status{};
        // One unreadable member makes the answer false, even when two normal ones were already
        // counted; leaving the loop early still closes the search through the enumerator's
        // destructor.
        if (!driver->DiskArray_GetStatus(members.Current()->id, &status)) return false;
        if (status.state == DeviceState_Normal) ++normal;
    }
    return normal >= 2;
}

}  // namespace arvenza
