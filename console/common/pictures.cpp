/*
 * Renders the icons and the splash picture from SVG resources and draws a substitute when one does
 * not load. Toolbar and button icons come in one fixed size, while the application and tray icons
 * collect a separate rendering for each listed side length. The icons fall back on
 * PlaceholderPixmap; the splash draws its own substitute.
 */
#include "common/pictures.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/svg_pixmap.h"

namespace arvenza::console {

namespace {

constexpr qreal kHighDensity = 2.0;
constexpr int kButtonImageSize = 32;
constexpr int kApplicationIconSizes[] = {16, 24, 32, 48, 64, 128};

QIcon IconOrPlaceholder(const QString& path, QSize size, const QString& hint) {
    bool loaded = false;
    QIcon icon = SvgIcon(path, size, &loaded);
    if (loaded) return icon;
    QIcon standIn;
    // One tile per density lets QIcon choose a match for the screen instead of enlarging the 1x
    // tile on a 2x one.
    standIn.addPixmap(PlaceholderPixmap(size, hint, 1.0));
    standIn.addPixmap(PlaceholderPixmap(size, hint, kHighDensity));
    return standIn;
}

QIcon ScalableIcon(const QString& path, const QString& hint) {
    QIcon icon;
    for (int side : kApplicationIconSizes) {
        // The flag is reset for each size, so one size that fails gets a placeholder while the
        // others keep the real picture.
        bool loaded = false;
        QPixmap pixmap = RenderSvg(path, QSize(side, side), 1.0, &loaded);
        icon.addPixmap(loaded ? pixmap : PlaceholderPixmap(QSize(side, side), hint));
    }
    return icon;
}

}  // namespace

QPixmap PlaceholderPixmap(QSize size, const QString& hint, qreal devicePixelRatio) {
    QPixmap pixmap = BlankPixmap(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the smoothed edge. A 24 x 24 size gives a 22 x 22
    // tile with a corner radius of 22 / 6, about 3.7.
    const QRectF tile = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    QPainterPath path;
    const qreal radius = std::min(tile.width(), tile.height()) / 6.0;
    path.addRoundedRect(tile, radius, radius);
    painter.fillPath(path, QColor(0x46, 0x5a, 0x73));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // For the 22 pixel tile 22 * 0.55 = 12.1 is cut to 12. The lower bound of 6 also keeps the
    // size positive for tiny tiles, as setPixelSize requires.
    font.setPixelSize(std::max(6, static_cast<int>(std::min(tile.width(), tile.height()) * 0.55)));
    painter.setFont(font);
    // An empty hint is allowed and leaves the tile without a letter.
    painter.drawText(tile, Qt::AlignCenter, hint.left(1).toUpper());
    return pixmap;
}

QIcon ToolbarIcon(const QString& name) {
    return IconOrPlaceholder(QStringLiteral(":/icons/toolbar/%1.svg").arg(name),
                             QSize(kToolbarImageSize, kToolbarImageSize), name);
}

QIcon ApplicationIcon() { return ScalableIcon(QStringLiteral(":/icons/app/arvenza.svg"), QStringLiteral("A")); }

QIcon TrayIconPicture() { return ScalableIcon(QStringLiteral(":/icons/app/arvenza_tray.svg"), QStringLiteral("A")); }

QIcon ButtonIcon(const QString& name) {
    return IconOrPlaceholder(QStringLiteral(":/icons/buttons/%1.svg").arg(name),
                             QSize(kButtonImageSize, kButtonImageSize), name);
}

QPixmap SplashPicture(qreal devicePixelRatio) {
    const QSize size(kSplashWidth, kSplashHeight);
    bool loaded = false;
    // The substitute below is painted onto the pixmap returned here, so RenderSvg has to hand back
    // a usable one even when it reports a failure.
    QPixmap picture = RenderSvg(QStringLiteral(":/images/splash.svg"), size, devicePixelRatio, &loaded);
    if (loaded) return picture;
    // Stand-in: the product name on the console's slate blue.
    QPainter painter(&picture);
    painter.fillRect(QRect(QPoint(0, 0), size), QColor(0x27, 0x3a, 0x52));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Vantrel Arvenza"));
    return picture;
}

}  // namespace arvenza::console
