/*
 * Renders SVG files into transparent pixmaps whose pixel count follows the screen's density, and
 * bundles two densities into one icon.
 */
#include "controls/svg_pixmap.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace arvenza::console {

namespace {
constexpr qreal kHighDensityRatio = 2.0;
}

QPixmap BlankPixmap(QSize size, qreal devicePixelRatio) {
    // A size of 32 x 32 at ratio 2.0 gives 64 x 64 real pixels, which the ratio set next lets
    // painters address as 32 x 32.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap RenderSvg(const QString& path, QSize size, qreal devicePixelRatio, bool* loaded) {
    QPixmap pixmap = BlankPixmap(size, devicePixelRatio);
    bool ok = false;
    if (QFile::exists(path)) {
        QSvgRenderer renderer(path);
        ok = renderer.isValid();
        if (ok) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
    }
    if (loaded) *loaded = ok;
    return pixmap;
}

QIcon SvgIcon(const QString& path, QSize size, bool* loaded) {
    QIcon icon;
    // Only this rendering reports to `loaded`; the second reads the same path.
    icon.addPixmap(RenderSvg(path, size, 1.0, loaded));
    icon.addPixmap(RenderSvg(path, size, kHighDensityRatio));
    return icon;
}

}  // namespace arvenza::console
