// Checks block by block on a worker thread that the two halves of a mirror
// hold the same data. The driver compares (and, with fix, repairs) each
// block; every block is compared and the differing ones are counted, so
// that a check without fix reports how many blocks differ and a fix how
// many it repaired. Only a mirror that is itself a member of another array
// is compared by the task; there a check counts a difference too, and a
// verification with fix, which cannot repair it, fails at its block.
//
// The worker writes the start and the end to the log as information or
// warning entries; the error entry of a check that found differing blocks
// is left to the owner's thread (TaskList), which may mail it.
//
// The task tells its owner about itself through a notification called from
// the worker thread (at the start, every 1000 blocks or every second,
// whichever comes first, and at the end); the
// owner hands it to its own thread (the console posts a window message) and
// reads the task's fields there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "driver/driver_binding.h"
#include "monitor/log_sink.h"
#include "tasks/mirror_sectors.h"
#include "tasks/task_thread.h"

namespace arvenza {

class VerifyTask;
using VerifyProgressNotify = std::function<void(VerifyTask& task)>;

// Blocks between two progress notifications.
inline constexpr uint32_t kVerifyNotifyEveryBlocks = 1000;
// At most this long between two progress notifications: with the large
// blocks of a fast adapter a thousand of them take minutes.
inline constexpr uint32_t kVerifyNotifyIntervalMs = 1000;

class VerifyTask : public TaskThread {
public:
    VerifyTask(const Driver& driver, DeviceId array, LogSink& log, VerifyProgressNotify notify = {},
               TickClock& clock = SystemTickClock::Instance());
    ~VerifyTask() override;

    // Set by the creator before Start: true = "Verify with fix".
    void SetFix(bool fix) { fix_ = fix; }

    bool fix() const { return fix_; }
    DeviceId array() const { return array_; }
    // First sector of the block at which the verification failed; 10 until
    // a block fails.
    uint32_t failedPosition() const { return failedPosition_.load(); }
    // Sum of the lengths of every block the driver reported as differing.
    uint32_t fixedSectors() const { return fixedSectors_.load(); }
    // The blocks the driver reported as differing (with fix: repaired).
    uint32_t differingBlocks() const { return differingBlocks_.load(); }
    // First sector of the first differing block; 0 while none differs.
    uint32_t firstDifference() const { return firstDifference_.load(); }
    // First sector of the block in work.
    uint32_t position() const { return position_.load(); }

private:
    void ThreadProcedure();
    int Run();
    void Notify();

    const Driver& driver_;
    LogSink& log_;
    VerifyProgressNotify notify_;
    DeviceId array_;
    bool fix_ = true;
    std::atomic<uint32_t> failedPosition_{DATA_FIRST_SECTOR};
    std::atomic<uint32_t> fixedSectors_{0};
    std::atomic<uint32_t> differingBlocks_{0};
    std::atomic<uint32_t> firstDifference_{0};
    std::atomic<uint32_t> position_{DATA_FIRST_SECTOR};

    DiskAddress first_{};
    DiskAddress second_{};
    SectorBuffers buffers_;
};

}  // namespace arvenza
