/*
 * Paints a push button entirely in its own paintEvent, so the base class supplies the clicks,
 * focus, checked state and shortcut but none of the look. The setters store caption, icon and icon
 * size and ask for a repaint. sizeHint and paintEvent both work from these fields and kIconMargin,
 * so a change to the layout in one has to be matched in the other.
 */
#include "controls/icon_button.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace arvenza::console {

namespace {
constexpr int kCaptionPadding = 12;
constexpr int kVerticalPadding = 6;
}  // namespace

// In a dialog, an auto-default button becomes the default one, pressed by Enter, whenever it takes
// the focus; this keeps it from doing so.
IconButton::IconButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

void IconButton::SetCaption(const QString& caption) {
    caption_ = caption;
    setText(caption);
    updateGeometry();
    update();
}

void IconButton::SetShowCaption(bool show) {
    showCaption_ = show;
    update();
}

void IconButton::SetIcon(const QIcon& icon, QSize size) {
    icon_ = icon;
    iconSize_ = icon.isNull() ? QSize() : size;
    updateGeometry();
    update();
}

void IconButton::SetButtonCursor(const QCursor& cursor) { setCursor(cursor); }

// With a 32 x 32 icon, a caption 20 pixels wide and a font 16 high, the width is 3 + 32 + 3 + 20 +
// 24 = 82 and the height max(38, 28) = 38. With neither icon nor caption the width of 3 is raised
// to the height of 28, so the hint is never narrower than it is tall.
QSize IconButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The '&' marks the mnemonic and takes no width when painted.
    const QString shown = QString(caption_).remove(QLatin1Char('&'));
    int width = kIconMargin + (HasIcon() ? iconSize_.width() + kIconMargin : 0);
    if (showCaption_ && !caption_.isEmpty()) width += metrics.horizontalAdvance(shown) + 2 * kCaptionPadding;
    const int height = std::max(HasIcon() ? iconSize_.height() + kVerticalPadding : 0,
                                metrics.height() + 2 * kVerticalPadding);
    return {std::max(width, height), height};
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    const QPalette& colours = palette();
    const bool pressed = isDown() || isChecked();
    const bool enabled = isEnabled();
    const int shift = pressed ? 1 : 0;

    painter.fillRect(area, colours.color(QPalette::Button));

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Must follow initFrom, which sets the rectangle to the whole widget.
        focus.rect = area.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        focus.backgroundColor = colours.color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }

    if (pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.color(QPalette::ButtonText));
        const int w = kPressedFrameWidth;
        painter.drawRect(QRect(area.left(), area.top(), area.width(), w));              // top
        painter.drawRect(QRect(area.left(), area.top(), w, area.height()));             // left
        // QRect::bottom() is the last row inside, hence the + 1: at height 38 the bar starts at 37
        // - 3 + 1 = 35 and covers rows 35 to 37.
        painter.drawRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w));  // bottom
        painter.drawRect(QRect(area.right() - w + 1, area.top(), w, area.height()));   // right
    } else {
        const QRect outer = area.adjusted(0, 0, -1, -1);
        const QRect inner = outer.adjusted(1, 1, -1, -1);
        const auto topLeft = [&painter](const QRect& r, const QColor& c) {
            painter.setPen(c);
            painter.drawLine(r.bottomLeft(), r.topLeft());
            painter.drawLine(r.topLeft(), r.topRight());
        };
        const auto bottomRight = [&painter](const QRect& r, const QColor& c) {
            painter.setPen(c);
            painter.drawLine(r.topRight(), r.bottomRight());
            painter.drawLine(r.bottomRight(), r.bottomLeft());
        };
        topLeft(outer, colours.color(hasFocus() ? QPalette::Dark : QPalette::Light));
        topLeft(inner, colours.color(QPalette::Midlight));
        // Drawn after the light edges, so the corners shared with them take the darker colours.
        bottomRight(outer, colours.color(QPalette::Shadow));
        bottomRight(inner, colours.color(QPalette::Dark));
    }

    QRect captionArea = area;
    if (HasIcon()) {
        const QPoint at(area.left() + kIconMargin + shift,
                        area.top() + (area.height() - iconSize_.height()) / 2 + shift);
        const QPixmap picture = icon_.pixmap(iconSize_, devicePixelRatioF(), enabled ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(QRect(at, iconSize_), picture);
        captionArea.setLeft(area.left() + iconSize_.width() + kIconMargin);
    }

    if (showCaption_ && !caption_.isEmpty()) {
        painter.setFont(font());
        // Naming the Active group keeps the caption's colour the same when the window is not the
        // active one.
        painter.setPen(colours.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(captionArea.translated(shift, shift), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                         caption_);
    }
}

}  // namespace arvenza::console
