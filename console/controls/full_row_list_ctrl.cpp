/*
 * A flat list with columns, built on QTreeWidget, that paints its own rows so that the highlight
 * spans the full viewport and tints the icons. Each row is a top-level item that keeps its
 * caller's data and its state number in roles of column 0; AddRow fills them and the accessors
 * read them by row index. For painting, drawRow fills the background, passes each visible column
 * to DrawCell and adds the focus frame last. The colours, state images and highlight flag are read
 * only while painting, so their setters must request a repaint.
 */
#include "controls/full_row_list_ctrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "controls/font_fallback.h"

namespace arvenza::console {

namespace {
constexpr int kCellMargin = 2;
// Applies on both sides of the text in columns after the first; column 0 places its text behind
// its images instead.
constexpr int kColumnTextMargin = 6;
constexpr int kRowPadding = 4;
constexpr qreal kBlendOpacity = 0.5;
}  // namespace

FullRowListCtrl::FullRowListCtrl(QWidget* parent) : QTreeWidget(parent) {
    // These three settings flatten the tree: no expander, no expanding and no indentation.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    // The view measures one row and uses its height for all, so a row with a taller size hint
    // would not get more room.
    setUniformRowHeights(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setTextElideMode(Qt::ElideRight);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Both colours are copies taken at construction; a later palette change does not reach the
    // rows unless the setters are called.
    textColour_ = palette().color(QPalette::Text);
    textBackground_ = palette().color(QPalette::Base);
    SetFullRowSelect(true);
}

void FullRowListCtrl::SetFullRowSelect(bool on) {
    fullRowSelect_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    viewport()->update();
}

// When on, a selected row stays highlighted after the list has lost the focus.
void FullRowListCtrl::SetHighlightSelected(bool on) {
    highlightSelected_ = on;
    viewport()->update();
}

void FullRowListCtrl::SetFixedFont(bool on) {
    // Switching off returns to the application's font, not to one set on the list before.
    setFont(on ? FontWithCellHeight(CourierNewFamilies(), kFixedFontCellHeight) : QApplication::font());
    viewport()->update();
}

void FullRowListCtrl::SetTextColour(const QColor& colour) {
    textColour_ = colour;
    viewport()->update();
}

void FullRowListCtrl::SetTextBackground(const QColor& colour) {
    textBackground_ = colour;
    viewport()->update();
}

void FullRowListCtrl::SetListBackground(const QColor& colour) {
    QPalette listPalette = palette();
    // Shows only where no row is painted, since drawRow fills the rows with textBackground_.
    listPalette.setColor(QPalette::Base, colour);
    setPalette(listPalette);
}

void FullRowListCtrl::SetColumns(const QStringList& titles, const QList<int>& widths) {
    setColumnCount(static_cast<int>(titles.size()));
    setHeaderLabels(titles);
    // The sections exist only after the column count is set above. Surplus widths are ignored, and
    // with three titles but two widths the third column keeps its default width.
    for (int column = 0; column < widths.size() && column < titles.size(); ++column)
        header()->resizeSection(column, widths[column]);
    header()->setStretchLastSection(false);
}

void FullRowListCtrl::SetColumnAlignment(int column, Qt::Alignment alignment) {
    // The header item doubles as the store for the column's alignment: DrawCell reads it back for
    // the cells. Column 0 has its cells left-aligned whatever is set here.
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    viewport()->update();
}

void FullRowListCtrl::SetStateImages(std::vector<QIcon> images) {
    stateImages_ = std::move(images);
    viewport()->update();
}

int FullRowListCtrl::AddRow(const QIcon& icon, const QStringList& texts, const QVariant& data) {
    auto* item = new QTreeWidgetItem;
    // The item is filled before it joins the list, so the view is not notified of each single
    // change.
    for (int column = 0; column < texts.size(); ++column) item->setText(column, texts[column]);
    item->setIcon(0, icon);
    item->setData(0, kRowDataRole, data);
    // State 0 stands for no state image.
    item->setData(0, kRowStateRole, 0);
    item->setSizeHint(0, QSize(0, kIconSize + kRowPadding));
    addTopLevelItem(item);
    // The index is looked up, not assumed to be the last, so it also holds if the list is sorted.
    return indexOfTopLevelItem(item);
}

// An index out of range yields a null item, and deleting that does nothing. Rows below move up by
// one, so remove several from the highest index down.
void FullRowListCtrl::RemoveRow(int row) { delete takeTopLevelItem(row); }

QString FullRowListCtrl::RowText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

QVariant FullRowListCtrl::RowData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, kRowDataRole) : QVariant();
}

void FullRowListCtrl::SetRowState(int row, int state) {
    // The change of item data makes the view repaint the row, so no explicit update is needed.
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(0, kRowStateRole, state);
}

int FullRowListCtrl::RowState(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, kRowStateRole).toInt() : 0;
}

void FullRowListCtrl::SelectRow(int row) {
    // In single-selection mode making an item current also selects it; a row out of range leaves
    // the selection as it is.
    if (QTreeWidgetItem* item = topLevelItem(row)) setCurrentItem(item);
}

int FullRowListCtrl::SelectedRow() const {
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? -1 : rows.front();
}

QList<int> FullRowListCtrl::SelectedRows() const {
    QList<int> rows;
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->isSelected()) rows.push_back(row);
    return rows;
}

bool FullRowListCtrl::IsRowHighlighted(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // This is the condition drawRow uses as well; change both together, or callers are told
    // something other than what is painted.
    return item && item->isSelected() && (hasFocus() || highlightSelected_);
}

QPixmap FullRowListCtrl::RowIcon(const QIcon& icon, bool highlighted) const {
    QPixmap picture = icon.pixmap(iconSize(), devicePixelRatioF());
    if (!highlighted || picture.isNull()) return picture;
    // Half the picture's colour, half the highlight, where the picture is.
    QPainter blend(&picture);
    blend.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    blend.setOpacity(kBlendOpacity);
    // The painter counts in logical pixels while size() is in device pixels: a 32 pixel picture at
    // ratio 2 is filled as 16 x 16.
    blend.fillRect(QRect(QPoint(0, 0), picture.size() / picture.devicePixelRatio()), palette().color(QPalette::Highlight));
    return picture;
}

void FullRowListCtrl::DrawCell(QPainter& painter, const QModelIndex& index, int column, const QRect& cell,
                               bool highlighted) const {
    const QModelIndex cellIndex = index.siblingAtColumn(column);
    const QString text = cellIndex.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(font());
    QRect textArea = cell.adjusted(kColumnTextMargin, 0, -kColumnTextMargin, 0);
    Qt::Alignment alignment = Qt::AlignLeft;

    if (column == 0) {
        int x = cell.left() + kCellMargin;
        const int state = cellIndex.data(kRowStateRole).toInt();
        // States count from 1, so state 1 shows stateImages_[0]. With two images, state 3 draws
        // nothing and takes up no space.
        if (state > 0 && static_cast<std::size_t>(state) <= stateImages_.size()) {
            const QSize size(kStateImageSize, kStateImageSize);
            // Half of the spare height goes above the image: one 16 high in a row of 20 starts 2
            // pixels down.
            const QRect at(QPoint(x, cell.top() + (cell.height() - size.height()) / 2), size);
            stateImages_[static_cast<std::size_t>(state - 1)].paint(&painter, at);
            x += kStateImageSize + kCellMargin;
        }
        const QIcon icon = cellIndex.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QRect at(QPoint(x, cell.top() + (cell.height() - kIconSize) / 2), iconSize());
            painter.drawPixmap(at, RowIcon(icon, highlighted));
            x += kIconSize;
        }
        // The text starts two blanks after the last image drawn. The width is settled by setRight;
        // in a narrow column the right edge can fall left of the start, and the width check below
        // then skips the text.
        textArea = QRect(x + 2 * metrics.horizontalAdvance(QLatin1Char(' ')), cell.top(), 0, cell.height());
        textArea.setRight(cell.right() - kCellMargin);
    } else {
        const QVariant format = headerItem()->data(column, Qt::TextAlignmentRole);
        // Only the horizontal part is kept, because the vertical centring is added when the text
        // is drawn. A column without a stored alignment stays left-aligned.
        if (format.isValid()) alignment = Qt::Alignment(format.toInt()) & Qt::AlignHorizontal_Mask;
    }
    // A column 12 pixels wide, for instance, has 12 - 2 * 6 = 0 left for text.
    if (textArea.width() <= 0) return;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, textArea.width());
    painter.drawText(textArea, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void FullRowListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QTreeWidgetItem* item = itemFromIndex(index);
    const bool selected = item && item->isSelected();
    const bool highlighted = selected && (hasFocus() || highlightSelected_);
    // Runs from the viewport's left edge over its full width, so the background also covers the
    // space right of the last column, wherever the list is scrolled.
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());

    // The view uses the same painter for the rows that follow, so font and pen must be restored at
    // the end.
    painter->save();
    painter->fillRect(row, highlighted ? palette().color(QPalette::Highlight) : textBackground_);
    painter->setFont(font());
    painter->setPen(highlighted ? palette().color(QPalette::HighlightedText) : textColour_);
    for (int column = 0; column < columnCount(); ++column) {
        if (header()->isSectionHidden(column)) continue;
        // The header supplies the position, which takes in horizontal scrolling and any resized or
        // moved columns.
        const QRect cell(header()->sectionViewportPosition(column), row.top(), header()->sectionSize(column),
                         row.height());
        DrawCell(*painter, index, column, cell, highlighted);
    }
    // A row number is unique only under one parent, hence the check that this is a top-level row.
    if (hasFocus() && currentIndex().row() == index.row() && !index.parent().isValid()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // One pixel less at the right and bottom keeps the frame inside the row.
        focus.rect = row.adjusted(0, 0, -1, -1);
        focus.backgroundColor = highlighted ? palette().color(QPalette::Highlight) : textBackground_;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    painter->restore();
}

void FullRowListCtrl::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // The highlight depends on hasFocus(), so gaining or losing the focus has to repaint the
    // selected row.
    viewport()->update();
}

void FullRowListCtrl::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

}  // namespace arvenza::console
