/*
 * Lays out and paints the upper part of the main view from a node's stored property lines.
 * PanelResources loads the fonts and kind icons up front and renders the picture on demand.
 * PanelWidthFor and PaintInformationPanel both take it, so values are measured in the font they
 * are drawn with. Painting goes from back to front: picture, kind icon and title, then the label
 * and value pairs; without lines only the picture is drawn.
 */
#include "views/information_panel.h"

#include <QFile>
#include <QFontMetrics>

#include <algorithm>
#include <QSvgRenderer>

#include "controls/font_fallback.h"
#include "controls/svg_pixmap.h"

namespace arvenza::console {

namespace {

QFont TitleFont() {
    const QStringList families = ArialBlackFamilies();
    // "Arial Black" is heavy by itself; a stand-in gets the heaviest weight.
    const bool original = FirstInstalledFamily(families).compare(families.front(), Qt::CaseInsensitive) == 0;
    return FontWithCellHeight(families, panel::kTitleCellHeight, original ? QFont::Normal : QFont::Black);
}

void DrawTextAt(QPainter& painter, QPoint topLeft, const QString& text) {
    // Text is placed by the top of its line, as the layout gives it.
    const QFontMetrics metrics(painter.font());
    // drawText takes the baseline, so the ascent moves the text down from its top; the painter's
    // font must be set before the call.
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

}  // namespace

PanelResources::PanelResources()
    : titleFont_(TitleFont()), textFont_(FontWithCellHeight(MsSansSerifFamilies(), panel::kTextCellHeight)) {
    const QSize iconSize(panel::kKindIconSize, panel::kKindIconSize);
    kindIcons_[kKindArray] = SvgIcon(panel::kArrayIconPath, iconSize);
    kindIcons_[kKindDevice] = SvgIcon(panel::kDeviceIconPath, iconSize);
    kindIcons_[kKindController] = SvgIcon(panel::kControllerIconPath, iconSize);
    kindIcons_[kKindChannel] = SvgIcon(panel::kChannelIconPath, iconSize);

    picturePath_ = QString::fromLatin1(panel::kPicturePath);
    if (QFile::exists(picturePath_)) {
        QSvgRenderer renderer(picturePath_);
        // A missing or invalid picture leaves pictureSize_ empty, so HasPicture() is false and
        // Picture() returns a null pixmap.
        if (renderer.isValid()) pictureSize_ = renderer.defaultSize();
    }
}

QIcon PanelResources::KindIcon(const std::string& kindWord) const {
    const auto found = kindIcons_.find(kindWord);
    return found == kindIcons_.end() ? QIcon() : found->second;
}

QPixmap PanelResources::Picture(qreal devicePixelRatio) const {
    if (!HasPicture()) return {};
    // One rendering is kept, for the ratio last asked for; a screen with another ratio replaces
    // it.
    if (pictureCache_.isNull() || pictureCache_.devicePixelRatio() != devicePixelRatio)
        pictureCache_ = RenderSvg(picturePath_, pictureSize_, devicePixelRatio);
    return pictureCache_;
}

int PanelWidthFor(const PanelResources& resources, const PropertyLines& lines) {
    const QFontMetrics metrics(resources.textFont());
    int widest = 0;
    for (std::size_t pair = 0; pair < lines.PairCount(); ++pair)
        if (const auto value = lines.Value(pair))
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(*value)));
    // With no values this is 190 + 0 + 20 = 210; a widest value of 300 pixels gives 510.
    return panel::kValueX + widest + panel::kRightMargin;
}

void PaintInformationPanel(QPainter& painter, const PanelResources& resources, const PropertyLines* lines,
                           qreal devicePixelRatio) {
    painter.save();
    if (resources.HasPicture()) {
        const QSize size = resources.pictureSize();
        // The bottom right corner is fixed: a 200 x 100 picture starts at (180, 225), and a larger
        // one grows up and to the left.
        const QPoint topLeft(panel::kPictureBottomRight.x() - size.width(),
                             panel::kPictureBottomRight.y() - size.height());
        painter.drawPixmap(topLeft, resources.Picture(devicePixelRatio));
    }
    if (!lines || lines->empty()) {
        painter.restore();
        return;
    }
    if (lines->size() >= 2) {
        const QIcon kindIcon = resources.KindIcon(lines->Kind());
        if (!kindIcon.isNull())
            kindIcon.paint(&painter, QRect(panel::kKindIconAt, QSize(panel::kKindIconSize, panel::kKindIconSize)));
        painter.setFont(resources.titleFont());
        painter.setPen(panel::kTitleColour);
        DrawTextAt(painter, panel::kTitleAt, QString::fromUtf8(lines->Title()));
    }
    painter.setFont(resources.textFont());
    for (std::size_t pair = 0; pair < lines->PairCount(); ++pair) {
        // Pairs start at 74, 98, 122 and so on; a pair without a value still takes its row.
        const int y = panel::kFirstPairY + static_cast<int>(pair) * panel::kPairStep;
        painter.setPen(panel::kLabelColour);
        DrawTextAt(painter, QPoint(panel::kLabelX, y), QString::fromUtf8(lines->Label(pair)));
        if (const auto value = lines->Value(pair)) {
            painter.setPen(panel::kValueColour);
            DrawTextAt(painter, QPoint(panel::kValueX, y), QString::fromUtf8(*value));
        }
    }
    painter.restore();
}

}  // namespace arvenza::console
