/*
 * Stores devices as rows of a dialog's list and reads them back; the DeviceEntry travels in the
 * row's QVariant, so a chosen row leads back to its device without a lookup by label.
 */
#include "views/device_list_rows.h"

#include "driver/device_text.h"
#include "views/device_image_list.h"

namespace arvenza::console {

int AddDeviceRow(FullRowListCtrl& list, const std::string& label, IconClass icon, const DeviceEntry& entry) {
    return list.AddRow(DeviceImageList::Shared().Icon(icon), {QString::fromUtf8(label)}, QVariant::fromValue(entry));
}

int AddDeviceRow(FullRowListCtrl& list, const std::string& label, IconClass icon, const DeviceEntry& entry,
                 const DeviceStatus& status) {
    return AddDeviceRow(list, DeviceRowText(label, status), icon, entry);
}

std::optional<DeviceEntry> DeviceEntryOfRow(const FullRowListCtrl& list, int row) {
    const QVariant data = list.RowData(row);
    // Row data of another type, or none, gives nullopt, so callers must test the result.
    if (!data.canConvert<DeviceEntry>() || !data.isValid()) return std::nullopt;
    return data.value<DeviceEntry>();
}

}  // namespace arvenza::console
