// Keeps every dialog wide enough for its caption: a window manager cuts a
// title that does not fit ("Create RAID …riping) Array"). One filter on the
// application widens each dialog as it is first shown; the title bar's own
// font is the window manager's, so the room is measured with the dialog's
// font in bold plus the title bar's buttons.
#pragma once

#include <QObject>

class QWidget;

namespace arvenza::console {

class CaptionWidthFilter final : public QObject {
public:
    using QObject::QObject;
    // The least width that shows `window`'s caption whole.
    static int CaptionWidth(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the filter on the application (once).
void KeepCaptionsWhole();

}  // namespace arvenza::console
