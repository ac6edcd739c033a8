// The information panel: the upper part of the main view, showing the
// selected node's kind icon, title and label/value column over the panel
// picture. Drawing only walks the node's stored lines.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QString>
#include <map>
#include <string>

#include "views/property_lines.h"

namespace arvenza::console {

namespace panel {
// View coordinates in pixels.
inline constexpr QPoint kPictureBottomRight{380, 325};
inline constexpr QPoint kKindIconAt{20, 20};
inline constexpr QPoint kTitleAt{60, 25};
inline constexpr int kLabelX = 40;
inline constexpr int kValueX = 190;
inline constexpr int kRightMargin = 20;
inline constexpr int kFirstPairY = 74;
inline constexpr int kPairStep = 24;
inline constexpr int kKindIconSize = 32;
inline constexpr int kTitleCellHeight = 24;
inline constexpr int kTextCellHeight = 16;
inline constexpr QColor kLabelColour{0, 150, 150};
inline constexpr QColor kValueColour{0, 0, 127};
inline constexpr QColor kTitleColour{0, 0, 0};
inline constexpr QColor kBackground{255, 255, 255};

inline const char* const kPicturePath = ":/images/panel_picture.svg";
inline const char* const kArrayIconPath = ":/icons/panel/kind_array.svg";
inline const char* const kDeviceIconPath = ":/icons/panel/kind_disk.svg";
inline const char* const kControllerIconPath = ":/icons/panel/kind_controller.svg";
inline const char* const kChannelIconPath = ":/icons/panel/kind_channel.svg";
}  // namespace panel

// Fonts, kind icons and picture of the panel, made once with the view.
class PanelResources {
public:
    PanelResources();

    const QFont& titleFont() const { return titleFont_; }
    const QFont& textFont() const { return textFont_; }

    // The icon for a kind word, matched exactly; null for any other text.
    QIcon KindIcon(const std::string& kindWord) const;

    // The picture at its own size; none when its resource is unreadable.
    bool HasPicture() const { return !pictureSize_.isEmpty(); }
    QSize pictureSize() const { return pictureSize_; }
    QPixmap Picture(qreal devicePixelRatio) const;

private:
    QFont titleFont_;
    QFont textFont_;
    std::map<std::string, QIcon> kindIcons_;
    QString picturePath_;
    QSize pictureSize_;
    mutable QPixmap pictureCache_;
};

// The width the panel needs so that no value is cut: the value column's
// start plus the widest value, and a margin.
int PanelWidthFor(const PanelResources& resources, const PropertyLines& lines);

// Draws the panel for `lines` (null: no node selected) in view coordinates.
// The caller has filled the background.
void PaintInformationPanel(QPainter& painter, const PanelResources& resources, const PropertyLines* lines,
                           qreal devicePixelRatio);

}  // namespace arvenza::console
