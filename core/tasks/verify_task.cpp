#include "tasks/verify_task.h"

#include <algorithm>

#include "driver/device_text.h"
#include "tasks/mul_div.h"
#include "tasks/verify_outcome_text.h"
#include "util/format.h"

namespace arvenza {

namespace {
constexpr uint32_t kPercent = 100;
}

VerifyTask::VerifyTask(const Driver& driver, DeviceId array, LogSink& log, VerifyProgressNotify notify,
                       TickClock& clock)
    : TaskThread([this] { ThreadProcedure(); }, clock),
      driver_(driver),
      log_(log),
      notify_(std::move(notify)),
      array_(array) {}

VerifyTask::~VerifyTask() { EndWorker(); }

void VerifyTask::Notify() {
    if (notify_) notify_(*this);
}

int VerifyTask::Run() {
    DeviceStatus status{};
    if (!driver_->DiskArray_GetStatus(array_, &status)) return 0;
    const uint32_t capacity = status.capacity;
    const uint32_t blockSize = driver_->DiskArray_QueryRebuildingBlockSize();
    if (blockSize == 0) return 0;  // the loop would never advance

    const bool selfCompared = status.parent != DEVICE_ID_NONE;
    if (selfCompared && !ReadMemberAddresses(driver_, array_, first_, second_)) return 0;

    try {
        FlowControlScope scope(stopRequest);
        FlowControlCheck();

        failedPosition_.store(DATA_FIRST_SECTOR);
        fixedSectors_.store(0);
        differingBlocks_.store(0);
        firstDifference_.store(0);
        uint32_t blocks = 0;
        uint32_t lastNotifyTick = clock().TickCount();
        position_.store(DATA_FIRST_SECTOR);
        while (position_.load() < capacity) {
            const uint32_t p = position_.load();
            const uint32_t count = std::min(blockSize, capacity - p);
            int32_t differs = 0;
            if (selfCompared) {
                // A check counts a difference as the driver's check does;
                // with fix the task cannot repair it here: it fails at the
                // block, and the owner offers the copy that repairs.
                const SectorComparison c = CompareMemberSectors(driver_, first_, second_, p, count, buffers_);
                if (c == SectorComparison::Unreadable || (c == SectorComparison::Differ && fix_)) {
                    failedPosition_.store(p);
                    WriteRebuildPosition(driver_, first_, second_, p);
                    return 0;
                }
                if (c == SectorComparison::Differ) differs = 1;
            } else if (!driver_->DiskArray_VerifyMirrorBlock(array_, p, count, fix_ ? 1 : 0, &differs)) {
                failedPosition_.store(p);
                driver_->DiskArray_SetRebuiltSectorEx(array_, p);
                return 0;
            }
            if (differs != 0) {
                fixedSectors_.fetch_add(count);
                differingBlocks_.fetch_add(1);
                if (firstDifference_.load() == 0) firstDifference_.store(p);
            }
            CheckPoint();
            // Against the sectors verified so far, this block included: the
            // first block alone already gives an estimate.
            const uint32_t done = p + count - DATA_FIRST_SECTOR;
            SetEstimatedTotalSeconds(MulDiv(capacity - DATA_FIRST_SECTOR, ElapsedSeconds(), done));
            SetPercentComplete(MulDiv(p, kPercent, capacity));
            const uint32_t now = clock().TickCount();
            if (blocks == kVerifyNotifyEveryBlocks || now - lastNotifyTick >= kVerifyNotifyIntervalMs) {
                blocks = 0;
                lastNotifyTick = now;
                Notify();
            }
            ++blocks;
            position_.store(p + count);
        }

        // A check leaves the halves as they were: recorded is where they
        // first differ, as a failed verification records its block.
        const uint32_t recorded =
            !fix_ && firstDifference_.load() != 0 ? firstDifference_.load() : position_.load();
        if (selfCompared)
            WriteRebuildPosition(driver_, first_, second_, recorded);
        else
            driver_->DiskArray_SetRebuiltSectorEx(array_, recorded);
        EndAs(TaskState::Finished);  // a stop after the last block leaves it Stopped
        return 1;
    } catch (const XFlowControl_Go&) {
        return 1;  // a stop is no failure
    }
}

void VerifyTask::ThreadProcedure() {
    // Start has marked the task Running; a Stop or Pause since then stands.
    Notify();
    DeviceStatus status{};
    if (!driver_->DiskArray_GetStatus(array_, &status)) {
        // Nothing can be verified; end as failed rather than sit Running.
        if (EndAs(TaskState::Failed)) {
            Notify();
            log_.AppendLogEntry(LogEntryKind::Warning, Format("Array '%s' verifying failed.", ""));
        }
        return;
    }
    const std::string name = ArrayDisplayName(status);
    log_.AppendLogEntry(LogEntryKind::Information, Format("Array '%s' started verifying.", name.c_str()));

    if (Run() == 0) {
        EndAs(TaskState::Failed);
        Notify();
        if (state() == TaskState::Failed)
            log_.AppendLogEntry(LogEntryKind::Warning, Format("Array '%s' verifying failed.", name.c_str()));
        return;
    }
    Notify();
    if (state() != TaskState::Finished) return;
    const uint32_t differing = differingBlocks_.load();
    if (differing == 0)
        log_.AppendLogEntry(LogEntryKind::Information, VerifySucceededLogText(name, fix_, 0));
    else if (fix_)
        // Repaired, yet the halves had differed: worth a warning.
        log_.AppendLogEntry(LogEntryKind::Warning, VerifySucceededLogText(name, fix_, differing));
    // A check that found differing blocks: the owner logs the error.
}

}  // namespace arvenza
