/*
 * Paints the check-list marks with QPainter instead of loading pictures. RowMarkImages() calls
 * Draw() once per mark, and the order of its results is the contract with the lists, so a new mark
 * belongs at the end.
 */
#include "dialogs/row_marks.h"

#include <QPainter>
#include <QPixmap>

#include "controls/full_row_list_ctrl.h"

namespace arvenza::console {

namespace {

enum class Mark { Empty, Ticked, Unavailable };

constexpr int kBoxInset = 2;
constexpr qreal kDevicePixelRatio = 2.0;  // sharp on high-density screens too

QIcon Draw(Mark mark) {
    const int side = FullRowListCtrl::kStateImageSize;
    // A side of 16 allocates 32 x 32 real pixels; the ratio set next lets the drawing below keep
    // to 16 x 16 logical units.
    QPixmap pixmap(QSize(side, side) * kDevicePixelRatio);
    pixmap.setDevicePixelRatio(kDevicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // For a side of 16 the box runs from 2.5 to 13.5 both ways; the half unit makes the 1-wide
    // border cover whole pixels.
    const QRectF box(kBoxInset + 0.5, kBoxInset + 0.5, side - 2 * kBoxInset - 1, side - 2 * kBoxInset - 1);
    const bool unavailable = mark == Mark::Unavailable;
    p.setPen(QPen(unavailable ? QColor(160, 160, 160) : QColor(64, 64, 64), 1));
    p.setBrush(unavailable ? QColor(224, 224, 224) : QColor(Qt::white));
    p.drawRect(box);
    if (mark == Mark::Ticked) {
        p.setPen(QPen(QColor(0, 128, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With that box the tick runs through (5, 8), (7.5, 11) and (11.5, 5).
        const QPointF tick[] = {{box.left() + 2.5, box.center().y()},
                                {box.center().x() - 0.5, box.bottom() - 2.5},
                                {box.right() - 2, box.top() + 2.5}};
        p.drawPolyline(tick, 3);
    } else if (unavailable) {
        p.setPen(QPen(QColor(176, 0, 0), 1.5));
        p.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
        p.drawLine(box.topRight() + QPointF(-3, 3), box.bottomLeft() + QPointF(3, -3));
    }
    return QIcon(pixmap);
}

}  // namespace

std::vector<QIcon> RowMarkImages() { return {Draw(Mark::Empty), Draw(Mark::Ticked), Draw(Mark::Unavailable)}; }

}  // namespace arvenza::console
