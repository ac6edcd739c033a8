// The console's own pictures from the resources (":/icons/...", ":/images/..."),
// with a drawn stand-in when a file is missing so a picture never leaves a hole.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace arvenza::console {

inline constexpr int kToolbarImageSize = 24;
inline constexpr int kSplashWidth = 353;
inline constexpr int kSplashHeight = 222;

// ":/icons/toolbar/<name>.svg" at 24 x 24 (1x and 2x).
QIcon ToolbarIcon(const QString& name);
QIcon ApplicationIcon();
QIcon TrayIconPicture();
// ":/icons/buttons/<name>.svg" at 32 x 32.
QIcon ButtonIcon(const QString& name);
// The splash picture, 353 x 222 logical pixels at `devicePixelRatio`.
QPixmap SplashPicture(qreal devicePixelRatio);

// The stand-in: a rounded tile with the first letter of `hint`.
QPixmap PlaceholderPixmap(QSize size, const QString& hint, qreal devicePixelRatio = 1.0);

}  // namespace arvenza::console
