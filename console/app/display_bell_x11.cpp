// Kept apart: the X11 headers define macros (None, Bool, Status, ...) that
// clash with Qt's.
#include <QApplication>
#include <QGuiApplication>

#include "app/display_bell.h"

#ifdef ARVENZA_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace arvenza::console {

bool RingDisplayBell(int frequencyHz, int durationMs) {
#ifdef ARVENZA_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Display* display = x11 ? x11->display() : nullptr) {
        XKeyboardState before{};
        XGetKeyboardControl(display, &before);
        XKeyboardControl ring{};
        ring.bell_pitch = frequencyHz;
        ring.bell_duration = durationMs;
        constexpr unsigned long kPitchAndDuration = KBBellPitch | KBBellDuration;
        XChangeKeyboardControl(display, kPitchAndDuration, &ring);
        // The server rings with the settings of the moment it handles the
        // request; the next request puts the user's back.
        constexpr int kBaseVolume = 0;
        XBell(display, kBaseVolume);
        XKeyboardControl restore{};
        restore.bell_pitch = static_cast<int>(before.bell_pitch);
        restore.bell_duration = static_cast<int>(before.bell_duration);
        XChangeKeyboardControl(display, kPitchAndDuration, &restore);
        XFlush(display);  // Xlib keeps requests until flushed
        return true;
    }
#endif
    (void)frequencyHz;
    (void)durationMs;
    QApplication::beep();
    return false;
}

}  // namespace arvenza::console
