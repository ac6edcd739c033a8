// Pieces the creation dialogs and wizard pages share: their device lists
// (one "DiskInfomation" column as wide as the list, the shared device
// pictures, a copy of the row's entry as its data), the status line, the
// block-size list, the name field, the OK and Cancel icon buttons.
#pragma once

#include <QListWidget>
#include <QString>
#include <vector>

#include "arrays/create_dialog_rules.h"
#include "controls/full_row_list_ctrl.h"
#include "driver/driver_binding.h"

class QLineEdit;
class QLabel;
class QWidget;

namespace arvenza::console {

class IconButton;

inline constexpr const char* kDiskColumnTitle = "DiskInfomation";
inline constexpr int kHelpButtonId = 57670;

// A device list of the creation dialogs; `columnMargin` is taken off the
// list's width for its one column (the summary lists use 8).
FullRowListCtrl* MakeDeviceList(QWidget* parent, const char* objectName, int controlId, int columnMargin = 0);
// Refills `list` with `rows` in order, keeping the selected row when it is
// still there.
void ShowRows(FullRowListCtrl& list, const std::vector<DeviceRow>& rows);
// The capacity-and-location line of the row's device (empty when its
// status cannot be read).
QString StatusLineOf(const Driver& driver, const FullRowListCtrl& list, int row);

// The block-size list box 1020 with "64K(Default)" selected.
QListWidget* MakeBlockSizeList(QWidget* parent);
int32_t SelectedBlockSizeCode(const QListWidget& list);

// The name field 1035, limited as every array name is.
QLineEdit* MakeNameField(QWidget* parent);

// The dialogs' OK ("OK  ", icon 152) and Cancel (icon 153) buttons.
IconButton* MakeOkButton(QWidget* parent);
IconButton* MakeCancelButton(QWidget* parent);

// The application's help, for the Help buttons.
void ShowApplicationHelp();

}  // namespace arvenza::console
