/*
 * Lays out a fixed table of pictures and captions in one grid, then closes on OK. The device
 * entries fill the upper rows column by column, and the panel entries follow below them row by
 * row. Each entry takes two neighbouring grid columns, picture then caption, so both loops
 * multiply their column number by two.
 */
#include "dialogs/icon_legend_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/svg_pixmap.h"

namespace arvenza::console {

namespace {
constexpr int kImageSide = 32;
constexpr int kColumns = 2;
constexpr int kPanelImageSide = 24;

// Pads the index with zeros to two digits: 6 gives device_06.svg and 18 gives device_18.svg.
QString DeviceImagePath(int index) { return QStringLiteral(":/icons/device/device_%1.svg").arg(index, 2, 10, QChar('0')); }

struct PanelEntry {
    const char* file;
    const char* caption;
};
constexpr PanelEntry kPanelEntries[] = {
    {"kind_array", "Array Info"},
    {"kind_disk", "Device Info"},
    {"kind_controller", "Controller Info"},
    {"kind_channel", "ATA Channel Info"},
};
}  // namespace

const std::vector<std::pair<int, const char*>>& IconLegendEntries() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<std::pair<int, const char*>> entries = {
        {6, "Controller"},         {8, "ATA Channel"},        {1, "Physical Disk"},
        {2, "Spare Disk"},         {18, "Disk disabled"},     {3, "RAID 1"},
        {22, "RAID 1 with Spare"}, {13, "Critical RAID 1"},   {14, "Critical RAID 1 with Spare"},
        {20, "RAID 1 locked"},     {23, "Locked RAID 1 with Spare "}, {21, "RAID 1 disabled"},
        {4, "RAID 0"},             {28, "RAID 0 locked"},     {16, "RAID 0 disabled"},
        {24, "RAID 0/1"},          {25, "Critical RAID 0/1"}, {26, "RAID 0/1 locked"},
        {27, "RAID 0/1 disabled"}, {10, "JBOD"},              {29, "JBOD locked"},
        {15, "JBOD disabled"},
    };
    return entries;
}

IconLegendDialog::IconLegendDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Icon Legend"));
    setObjectName(QStringLiteral("iconLegendDialog"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    const auto& entries = IconLegendEntries();
    // Rounds up so that an odd count still gets a row for its last entry: 22 entries give (22 + 2
    // - 1) / 2 = 11 rows.
    const int rows = static_cast<int>((entries.size() + kColumns - 1) / kColumns);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        // Fills downwards first: with 11 rows, entry 10 lands in row 10, column 0, and entry 11
        // starts the second pair at row 0, column 2.
        const int row = i % rows;
        const int column = (i / rows) * 2;
        auto* picture = new QLabel(this);
        picture->setPixmap(SvgIcon(DeviceImagePath(entries[i].first), QSize(kImageSide, kImageSide))
                               .pixmap(kImageSide, kImageSide));
        grid->addWidget(picture, row, column);
        grid->addWidget(new QLabel(QString::fromLatin1(entries[i].second), this), row, column + 1);
    }
    // Here row is a running counter, not a grid row: its distance from rows numbers the panel
    // entries from 0. Entries 0 and 1 share grid row 11, in columns 0 and 2, and entries 2 and 3
    // share grid row 12.
    int row = rows;
    for (const PanelEntry& panel : kPanelEntries) {
        auto* picture = new QLabel(this);
        picture->setPixmap(SvgIcon(QStringLiteral(":/icons/panel/%1.svg").arg(panel.file),
                                   QSize(kPanelImageSide, kPanelImageSide))
                               .pixmap(kPanelImageSide, kPanelImageSide));
        const int column = ((row - rows) % 2) * 2;
        // These pictures are smaller than the device ones above, so they are centred in the column
        // the larger ones have widened.
        grid->addWidget(picture, rows + (row - rows) / 2, column, Qt::AlignCenter);
        grid->addWidget(new QLabel(QString::fromLatin1(panel.caption), this), rows + (row - rows) / 2, column + 1);
        ++row;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Keeps the window at the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace arvenza::console
