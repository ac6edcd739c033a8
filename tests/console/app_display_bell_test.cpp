// The alarm's fallback bell on a real X server (run by display_bell_x11.sh
// under Xvfb): the server rings at the alarm's 600 Hz for 400 ms, as its
// keyboard extension reports the ring, and keeps the bell settings it had.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <optional>

#include <unistd.h>

#include "app/alarm.h"
#include "app/display_bell.h"

#ifdef ARVENZA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace arvenza::console {
namespace {

#ifdef ARVENZA_HAVE_X11
// A connection of the test's own that hears the server's bell reports.
struct BellListener {
    BellListener() : display(XOpenDisplay(nullptr)) {
        int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!display || !XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return;
        eventBase = event;
        XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        XSync(display, False);
    }
    ~BellListener() {
        if (display) XCloseDisplay(display);
    }
    // The next ring the server reports, waiting a bounded number of rounds.
    std::optional<XkbBellNotifyEvent> NextRing() {
        constexpr int kRounds = 200;
        for (int round = 0; round < kRounds; ++round) {
            XSync(display, False);
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == eventBase && reinterpret_cast<XkbAnyEvent&>(e).xkb_type == XkbBellNotify)
                    return reinterpret_cast<XkbBellNotifyEvent&>(e);
            }
            QGuiApplication::processEvents();
            usleep(10000);
        }
        return std::nullopt;
    }
    void SetBell(int pitch, int duration) {
        XKeyboardControl control{};
        control.bell_pitch = pitch;
        control.bell_duration = duration;
        XChangeKeyboardControl(display, KBBellPitch | KBBellDuration, &control);
        XSync(display, False);
    }
    Display* display;
    int eventBase = -1;
};

TEST(DisplayBellOnX11, DISABLED_RingsAtTheAlarmsPitchAndLengthAndPutsTheServersBack) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    BellListener listener;
    ASSERT_NE(listener.display, nullptr);
    ASSERT_GE(listener.eventBase, 0) << "the server has the keyboard extension";
    constexpr int kUsersPitch = 440, kUsersDuration = 50;
    listener.SetBell(kUsersPitch, kUsersDuration);

    ASSERT_TRUE(RingDisplayBell(kAlarmToneHz, kAlarmToneMs));
    const auto ring = listener.NextRing();
    ASSERT_TRUE(ring.has_value()) << "no ring reported";
    EXPECT_EQ(ring->pitch, kAlarmToneHz);
    EXPECT_EQ(ring->duration, kAlarmToneMs);

    XKeyboardState after{};
    XGetKeyboardControl(listener.display, &after);
    EXPECT_EQ(static_cast<int>(after.bell_pitch), kUsersPitch);
    EXPECT_EQ(static_cast<int>(after.bell_duration), kUsersDuration);
}
#endif

}  // namespace
}  // namespace arvenza::console
