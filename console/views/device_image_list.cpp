/*
 * Loads the device pictures from their SVG resources and hands them out by index. The first call
 * of Shared() runs the constructor, which fills icons_ and loaded_ in step; the lookups then only
 * read them, after a range check.
 */
#include "views/device_image_list.h"

#include <QSize>

#include "controls/svg_pixmap.h"

namespace arvenza::console {

const DeviceImageList& DeviceImageList::Shared() {
    static const DeviceImageList list;
    return list;
}

QString DeviceImageList::ResourcePath(int index) {
    return QStringLiteral(":/icons/device/device_%1.svg").arg(index, 2, 10, QLatin1Char('0'));
}

DeviceImageList::DeviceImageList() {
    const QSize size(kImageSize, kImageSize);
    icons_.reserve(kDeviceImageCount);
    loaded_.reserve(kDeviceImageCount);
    for (int index = 0; index < kDeviceImageCount; ++index) {
        bool loaded = false;
        // An entry is added even when loading fails; skipping it would shift each later picture
        // away from its IconClass value.
        icons_.push_back(SvgIcon(ResourcePath(index), size, &loaded));
        loaded_.push_back(loaded);
    }
}

QIcon DeviceImageList::Icon(int index) const {
    if (index < 0 || index >= Count()) return {};
    return icons_[static_cast<size_t>(index)];
}

QPixmap DeviceImageList::Pixmap(IconClass iconClass, qreal devicePixelRatio) const {
    const QIcon icon = Icon(iconClass);
    if (icon.isNull()) return {};
    // The size is in logical pixels: a ratio of 2.0 asks for 64 x 64 device pixels.
    return icon.pixmap(QSize(kImageSize, kImageSize), devicePixelRatio);
}

bool DeviceImageList::HasPicture(int index) const {
    return index >= 0 && index < Count() && loaded_[static_cast<size_t>(index)];
}

}  // namespace arvenza::console
