/*
 * Supplies the steady clock's millisecond count, cut to its low 32 bits, through one shared
 * instance created on first use.
 */
#include "tasks/tick_clock.h"

#include <chrono>

namespace arvenza {

uint32_t SystemTickClock::TickCount() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

SystemTickClock& SystemTickClock::Instance() {
    static SystemTickClock clock;
    return clock;
}

}  // namespace arvenza
