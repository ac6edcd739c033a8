// A disk failure as a desktop notification, through the freedesktop
// Notifications service on the session bus, so it is seen with the
// console hidden or on a desktop without a notification area. Where the
// desktop has no such service the call fails quietly: the pop-up and the
// beep still come.
//
// Threads: the user-interface thread. The call is asynchronous and never
// waits for the service.
#pragma once

#include <QString>

namespace arvenza::console {

inline constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";

class DesktopNotifier {
public:
    // Shows `summary` with `body` at critical urgency; the notification
    // stays until the user closes it.
    void NotifyCritical(const QString& summary, const QString& body);
};

}  // namespace arvenza::console
