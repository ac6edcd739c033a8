// Brings the two halves of a mirror into agreement block by block on a
// worker thread: rebuild, duplication, the duplication that completes a new
// mirror, and initialization. The driver copies each block; only a mirror
// that is itself a member of another array is copied by the task, between
// its two member disks, with its progress kept in their configuration
// sector. The outcome goes to the event log and to the task's state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "monitor/log_sink.h"
#include "tasks/mirror_kind.h"
#include "tasks/mirror_sectors.h"
#include "tasks/task_thread.h"

namespace arvenza {

class DeviceEnumerator;

// How often a running copy stores the position it reached with the driver,
// where a program watching the copy (the console, `status`) reads it, and
// from where a later copy goes on after this one was interrupted (when the
// driver says it may: interrupted_copies.h).
inline constexpr uint32_t kStorePositionIntervalMs = 1000;

// The source disk could not be read: where, as the front ends say it.
struct SourceReadError {
    std::string location;  // "1:1:1"
    uint32_t sector = 0;
};
inline constexpr const char* kSourceReadErrorFormat = "read error on %s at sector %u";
// The entry after a copy's failure: the copy stops at the sector, and a
// later copy of the mirror meets it again until the disk is replaced.
inline constexpr const char* kSourceReadErrorEntryFormat =
    "Array '%s' %s stopped: read error on %s at sector %u.";

class MirrorTask : public TaskThread {
public:
    // Opens the driver's copy of `array`; throws CreateFailed when the
    // driver refuses. The thread waits until Start.
    MirrorTask(const Driver& driver, DeviceId array, LogSink& log,
               TickClock& clock = SystemTickClock::Instance());
    ~MirrorTask() override;

    // Records the position reached with the driver, then stops.
    bool Stop() override;

    // Set by the creator before Start.
    void SetKind(MirrorKind kind) { kind_ = kind; }
    void SetValidateOnAbort(bool validate) { validateOnAbort_ = validate; }
    // Goes on from `sector` (an interrupted copy's recorded position the
    // driver vouches for) instead of the first data sector; sector 0 is
    // copied again either way.
    void SetFirstSector(uint32_t sector);

    MirrorKind kind() const { return kind_; }
    bool validateOnAbort() const { return validateOnAbort_; }
    DeviceId array() const { return array_; }
    DriverHandle rebuildHandle() const { return rebuildHandle_; }
    // First sector of the block in work (after completion: the capacity).
    uint32_t position() const { return position_.load(); }
    // First sector of the block that failed, if one did.
    std::optional<uint32_t> failedPosition() const;
    // True when every block was copied but the driver refused to accept
    // the mirror as whole (a member failed at the end); the task is Failed.
    bool validationRefused() const { return validationRefused_.load(); }
    // Why the block failed when the source disk could not be read there;
    // set before the task turns Failed.
    std::optional<SourceReadError> readError() const;

    // Opens a fresh driver copy of `array` and validates it; used after an
    // abort of a task started on a Normal mirror.
    static void RevalidateMirror(const Driver& driver, DeviceId array);

private:
    void ThreadProcedure();
    int Run();
    bool ProcessBlock(bool selfCopied, uint32_t first, uint32_t count);
    bool CopyBlock(bool selfCopied, uint32_t first, uint32_t count);
    // The entries of the outcome, one line each: the task's, and for
    // CreateDuplicate the creation's after it.
    std::vector<std::string> OutcomeEntries(bool succeeded, const std::string& name, DeviceEnumerator& members) const;
    void LogOutcome(bool succeeded, const std::string& name, DeviceEnumerator& members);
    // After a failed block: looks for the source's unreadable sector.
    void NoteReadError(bool selfCopied, uint32_t first, uint32_t count);

    const Driver& driver_;
    LogSink& log_;
    MirrorKind kind_ = MirrorKind::None;
    DeviceId array_;
    bool validateOnAbort_ = false;
    DriverHandle rebuildHandle_ = DRIVER_HANDLE_NONE;
    std::atomic<uint32_t> position_{0};
    uint32_t firstSector_ = DATA_FIRST_SECTOR;
    std::atomic<uint32_t> failedPosition_;
    std::atomic<bool> validationRefused_{false};
    // Orders the worker's stores of the position against Stop's.
    std::mutex storeMutex_;
    bool stopping_ = false;

    std::optional<DiskAddress> source_;  // the first member, when it is a disk
    mutable std::mutex readErrorMutex_;
    std::optional<SourceReadError> readError_;

    DiskAddress first_{};
    DiskAddress second_{};
    SectorBuffers buffers_;
};

}  // namespace arvenza
