// The millisecond tick the task clock reads: a 32-bit count that wraps
// about every 49.7 days. Elapsed times are taken as unsigned differences,
// so the wrap is harmless. Tasks take the clock as a parameter so tests can
// move time by hand.
#pragma once

#include <atomic>
#include <cstdint>

namespace arvenza {

class TickClock {
public:
    virtual ~TickClock() = default;
    virtual uint32_t TickCount() const = 0;
};

// The machine's monotonic clock, in milliseconds, cut to 32 bits.
class SystemTickClock : public TickClock {
public:
    uint32_t TickCount() const override;
    static SystemTickClock& Instance();
};

// A clock that moves only when told to; safe to read from any thread.
class ManualTickClock : public TickClock {
public:
    explicit ManualTickClock(uint32_t start = 0) : now_(start) {}
    uint32_t TickCount() const override { return now_.load(); }
    void Advance(uint32_t milliseconds) { now_.fetch_add(milliseconds); }
    void Set(uint32_t tick) { now_.store(tick); }

private:
    std::atomic<uint32_t> now_;
};

}  // namespace arvenza
