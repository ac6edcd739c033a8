/*
 * Builds the widgets the creation dialogs are put together from and turns rows and lines back into
 * values. The Make functions give each widget an object name and a controlId property and leave
 * its place in the layout to the caller. ShowRows fills a device list with entries attached to its
 * rows; StatusLineOf later reads such an entry back and asks the driver about that device.
 */
#include "dialogs/create_dialog_parts.h"

#include <QHeaderView>
#include <QLineEdit>

#include "common/help_requests.h"
#include "common/pictures.h"
#include "controls/icon_button.h"
#include "dialogs/array_name_field.h"
#include "driver/device_text.h"
#include "views/device_list_rows.h"

namespace arvenza::console {

namespace {
constexpr int kListMinimumWidth = 300;
constexpr int kListRowsShown = 3;
constexpr int kButtonIconSize = 32;
constexpr int kBlockSizeListId = 1020;
constexpr int kNameFieldId = 1035;
}  // namespace

FullRowListCtrl* MakeDeviceList(QWidget* parent, const char* objectName, int controlId, int columnMargin) {
    auto* list = new FullRowListCtrl(parent);
    list->setObjectName(QString::fromLatin1(objectName));
    list->setProperty("controlId", controlId);
    list->setProperty("columnMargin", columnMargin);
    list->SetFullRowSelect(true);
    list->setHeaderHidden(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumWidth(kListMinimumWidth);
    // A starting width, 300 or, with a margin of 8, 292; the stretched last section then takes
    // over.
    list->SetColumns({QString::fromLatin1(kDiskColumnTitle)}, {kListMinimumWidth - columnMargin});
    // The one column follows the list's width (less the margin).
    list->header()->setStretchLastSection(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// The selection is kept by row number, not by device. With row 1 of three selected and two rows
// left, row 1 is selected again though it may now be another disk; with row 2 selected, nothing
// is.
void ShowRows(FullRowListCtrl& list, const std::vector<DeviceRow>& rows) {
    const int selected = list.SelectedRow();
    // Holds back the list's signals until the function returns, so a refill does not run the
    // handlers for selection changes. Callers that need a new status line must ask for it
    // themselves.
    const QSignalBlocker quiet(&list);
    list.clear();
    for (const DeviceRow& row : rows) AddDeviceRow(list, row.label, row.icon, row.entry, row.status);
    if (selected >= 0 && selected < list.RowCount()) list.SelectRow(selected);
}

QString StatusLineOf(const Driver& driver, const FullRowListCtrl& list, int row) {
    // A row without an entry and a device without a line both give an empty text.
    const auto entry = DeviceEntryOfRow(list, row);
    if (!entry) return {};
    return QString::fromStdString(CapacityLocationLine(driver, entry->id).value_or(std::string()));
}

QListWidget* MakeBlockSizeList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("blockSizes"));
    list->setProperty("controlId", kBlockSizeListId);
    for (const char* line : kBlockSizeLines) list->addItem(QString::fromLatin1(line));
    list->setCurrentRow(0);
    // Must come after the items are added: without a row 0 there is no height to measure. At 17
    // pixels a row the limit is 17 * 4 = 68.
    list->setMaximumHeight(list->sizeHintForRow(0) * (kListRowsShown + 1));
    return list;
}

int32_t SelectedBlockSizeCode(const QListWidget& list) { return BlockSizeCodeOfLine(std::max(0, list.currentRow())); }

QLineEdit* MakeNameField(QWidget* parent) {
    auto* name = new QLineEdit(parent);
    name->setObjectName(QStringLiteral("name"));
    name->setProperty("controlId", kNameFieldId);
    // The limit starts from the field's text at this moment, which is empty.
    LimitToArrayNames(*name);
    return name;
}

IconButton* MakeOkButton(QWidget* parent) {
    auto* ok = new IconButton(parent);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setProperty("controlId", 1);
    ok->SetCaption(QStringLiteral("OK  "));
    ok->SetIcon(ButtonIcon(QStringLiteral("ok")), QSize(kButtonIconSize, kButtonIconSize));
    return ok;
}

IconButton* MakeCancelButton(QWidget* parent) {
    auto* cancel = new IconButton(parent);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty("controlId", 2);
    cancel->SetCaption(QStringLiteral("Cancel"));
    cancel->SetIcon(ButtonIcon(QStringLiteral("cancel")), QSize(kButtonIconSize, kButtonIconSize));
    return cancel;
}

void ShowApplicationHelp() {
    RequestHelpContents();
}

}  // namespace arvenza::console
