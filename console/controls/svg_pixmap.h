// Pictures drawn from SVG files at the size they are shown, sharp on screens
// of any pixel density. A file that is missing or unreadable gives a blank
// (transparent) picture of the same size, so layouts stay the same.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace arvenza::console {

// A transparent pixmap of `size` logical pixels at `devicePixelRatio`.
QPixmap BlankPixmap(QSize size, qreal devicePixelRatio = 1.0);

// Renders `path` into `size` logical pixels; blank when the file cannot be
// read. `loaded`, when given, tells whether the file was drawn.
QPixmap RenderSvg(const QString& path, QSize size, qreal devicePixelRatio = 1.0, bool* loaded = nullptr);

// An icon holding 1x and 2x renderings of `path` at `size`.
QIcon SvgIcon(const QString& path, QSize size, bool* loaded = nullptr);

}  // namespace arvenza::console
