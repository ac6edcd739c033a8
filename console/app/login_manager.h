// Where the login manager answers on the system bus.
#pragma once

namespace arvenza::console {

inline constexpr const char* kLoginManagerService = "org.freedesktop.login1";
inline constexpr const char* kLoginManagerPath = "/org/freedesktop/login1";
inline constexpr const char* kLoginManagerInterface = "org.freedesktop.login1.Manager";

}  // namespace arvenza::console
