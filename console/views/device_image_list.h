// The shared list of the 30 device pictures (32 x 32, in IconClass order),
// used by both device trees and by the device lists of the dialogs. Built
// once, on first use (start-up builds it before anything else is shown).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <vector>

#include "driver/device_description.h"

namespace arvenza::console {

class DeviceImageList {
public:
    static constexpr int kImageSize = 32;

    // The process-wide list. Needs a QGuiApplication.
    static const DeviceImageList& Shared();

    // ":/icons/device/device_07.svg" for index 7.
    static QString ResourcePath(int index);

    int Count() const { return static_cast<int>(icons_.size()); }

    // The picture of an IconClass; a null icon for IconClass::None or an
    // index outside the list. A picture whose resource is missing is blank.
    QIcon Icon(IconClass iconClass) const { return Icon(static_cast<int>(iconClass)); }
    QIcon Icon(int index) const;
    QPixmap Pixmap(IconClass iconClass, qreal devicePixelRatio = 1.0) const;

    // Whether the picture of `index` was read from its resource.
    bool HasPicture(int index) const;

private:
    DeviceImageList();
    std::vector<QIcon> icons_;
    std::vector<bool> loaded_;
};

}  // namespace arvenza::console
