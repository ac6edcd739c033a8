// The texts that name, type, locate and size devices on screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/driver_binding.h"

namespace arvenza {

// A top-level array's name: its own, else "Mirror #%d" / "Array #%d".
// Member arrays have none (empty).
std::string ArrayDisplayName(const DeviceStatus& status);

// "Hard Disk", "RAID 0/1", "JBOD", ...; empty for an unknown type.
std::string TypeName(uint32_t type, uint32_t layout);
// The type of device `id` as every front end shows it: TypeName, but
// "RAID 1/0" for a RAID 0 whose members are mirrors (the record alone does
// not tell them apart, its first member does).
std::string DeviceTypeText(const Driver& driver, DeviceId id, const DeviceStatus& status);
inline constexpr const char* kRaid10TypeName = "RAID 1/0";
// Whether the RAID 0 `stripe` is made of mirrors.
bool StripesMirrors(const Driver& driver, DeviceId stripe);

std::string StatusText(const DeviceStatus& status);

// A disk's serial number without its padding; empty when the library
// gives none (or bytes that are no serial: anything but printable ASCII).
std::string DiskSerialText(const DeviceStatus& status);
// "S/N VZ3K…" for the rows that tell disks of one model apart; empty
// without a serial.
std::string SerialLabel(const DeviceStatus& status);
inline constexpr const char* kSerialLabelFormat = "S/N %s";

// "PIO Mode 3", "MW DMA Mode 1", "ATA/100"; empty outside the table.
std::string TransferModeText(int32_t transferClass, int32_t mode);

// Whole megabytes shown as gigabytes with two decimals: "%.2f GB".
std::string CapacityText(uint32_t capacitySectors);
double CapacityGigabytes(uint32_t capacitySectors);

// "Controller %d, Channel %d, Device %d." with 1-based numbers.
std::string LocationText(uint32_t controller, uint32_t channel, uint32_t device);

// A row of the dialogs' disk lists: the disk's label, then its capacity and
// its location as the command line names it, so that disks of one model
// are told apart: "MERIDAX MX-6100A   40.00 GB   1:2:1". Any other device
// keeps its label.
std::string DeviceRowText(const std::string& label, const DeviceStatus& status);
// A disk's row in the device trees: its label, where it sits and its
// serial, "MERIDAX MX-6100A (Spare disk)  1:1:2  S/N VZ3K…". Any other
// device keeps its label.
std::string DiskTreeLabel(const std::string& label, const DeviceStatus& status);

// The status line of the creation and spare dialogs; none when the status
// cannot be read.
std::optional<std::string> CapacityLocationLine(const Driver& driver, DeviceId id);

// True when every member's status reads and at least two are Normal.
bool HasTwoNormalMembers(const Driver& driver, DeviceId array);

bool IsRaid01Layout(uint32_t layout);
bool IsRaid01MemberStripeLayout(uint32_t layout);
bool IsMirrorNamedLayout(uint32_t layout);

}  // namespace arvenza
