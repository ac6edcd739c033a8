// Rows of the dialogs' device lists: a device's label and picture from its
// description, and a copy of its enumeration entry as the row's data.
#pragma once

#include <QMetaType>
#include <optional>
#include <string>

#include "controls/full_row_list_ctrl.h"
#include "driver/device_description.h"

Q_DECLARE_METATYPE(DeviceEntry)

namespace arvenza::console {

int AddDeviceRow(FullRowListCtrl& list, const std::string& label, IconClass icon, const DeviceEntry& entry);
// A row whose text also tells a disk's capacity and location (DeviceRowText).
int AddDeviceRow(FullRowListCtrl& list, const std::string& label, IconClass icon, const DeviceEntry& entry,
                 const DeviceStatus& status);
std::optional<DeviceEntry> DeviceEntryOfRow(const FullRowListCtrl& list, int row);

}  // namespace arvenza::console
