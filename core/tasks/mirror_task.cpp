#include "tasks/mirror_task.h"

#include <algorithm>
#include <limits>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "tasks/mul_div.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr uint32_t kNoFailure = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kBootSector = 0;
constexpr uint32_t kOneSector = 1;
constexpr uint32_t kPercent = 100;
// The creation texts list at most the original, mirror and spare disks.
constexpr int kCreationMembersMax = 3;

}  // namespace

MirrorTask::MirrorTask(const Driver& driver, DeviceId array, LogSink& log, TickClock& clock)
    : TaskThread([this] { ThreadProcedure(); }, clock),
      driver_(driver),
      log_(log),
      array_(array),
      failedPosition_(kNoFailure) {
    rebuildHandle_ = driver_->DiskArray_BeginRebuildingMirror(array_);
    if (rebuildHandle_ == DRIVER_HANDLE_NONE) {
        EndWorker();
        throw CreateFailed{};
    }
}

MirrorTask::~MirrorTask() { EndWorker(); }

void MirrorTask::SetFirstSector(uint32_t sector) {
    firstSector_ = std::max(sector, DATA_FIRST_SECTOR);
    // A stop before the first block records where the copy stands.
    position_.store(firstSector_);
}

std::optional<uint32_t> MirrorTask::failedPosition() const {
    const uint32_t value = failedPosition_.load();
    if (value == kNoFailure) return std::nullopt;
    return value;
}

bool MirrorTask::Stop() {
    if (!HasThread()) return false;
    // Only a task still at work has a driver copy open to record into.
    const TaskState now = state();
    if (now == TaskState::Running || now == TaskState::Paused) {
        // The worker's own store of a later position must not land after it.
        std::lock_guard lock(storeMutex_);
        stopping_ = true;
        driver_->DiskArray_SetRebuiltSector(rebuildHandle_, position_.load());
    }
    return TaskThread::Stop();
}

void MirrorTask::RevalidateMirror(const Driver& driver, DeviceId array) {
    const DriverHandle handle = driver->DiskArray_BeginRebuildingMirror(array);
    if (handle != DRIVER_HANDLE_NONE) driver->DiskArray_ValidateMirror(handle);
}

std::optional<SourceReadError> MirrorTask::readError() const {
    std::lock_guard lock(readErrorMutex_);
    return readError_;
}

void MirrorTask::NoteReadError(bool selfCopied, uint32_t first, uint32_t count) {
    // An initialization reads nothing.
    if (kind_ == MirrorKind::Initialize) return;
    // The driver copies from the first member; only a disk there can be
    // read sector by sector.
    if (!selfCopied && !source_) return;
    const DiskAddress source = selfCopied ? first_ : *source_;
    const std::optional<uint32_t> sector = FirstUnreadableSector(driver_, source, first, count);
    if (!sector) return;
    // A disk that cannot be read at all (a driver without sector reads)
    // says nothing about the sector: the boot sector was read at the start.
    if (*sector != kBootSector && FirstUnreadableSector(driver_, source, kBootSector, kOneSector)) return;
    std::lock_guard lock(readErrorMutex_);
    readError_ = SourceReadError{
        Format("%u:%u:%u", source.controller + 1, source.channel + 1, source.device + 1), *sector};
}

bool MirrorTask::ProcessBlock(bool selfCopied, uint32_t first, uint32_t count) {
    const bool done = CopyBlock(selfCopied, first, count);
    if (!done) NoteReadError(selfCopied, first, count);
    return done;
}

bool MirrorTask::CopyBlock(bool selfCopied, uint32_t first, uint32_t count) {
    if (!selfCopied) {
        if (driver_->DiskArray_RebuildMirrorBlock(rebuildHandle_, first, count, static_cast<int32_t>(kind_)))
            return true;
        failedPosition_.store(first);
        driver_->DiskArray_SetRebuiltSector(rebuildHandle_, first);
        return false;
    }
    if (kind_ == MirrorKind::Initialize) {
        if (ZeroSectors(driver_, first_, second_, first, count, buffers_)) return true;
        failedPosition_.store(first);  // the zeroing path records nothing on the disks
        return false;
    }
    if (CopySectors(driver_, first_, second_, first, count, buffers_)) return true;
    failedPosition_.store(first);
    WriteRebuildPosition(driver_, first_, second_, first);
    return false;
}

int MirrorTask::Run() {
    DeviceStatus status{};
    if (!driver_->DiskArray_GetStatus(array_, &status)) return 0;
    const uint32_t capacity = status.capacity;
    const uint32_t blockSize = driver_->DiskArray_QueryRebuildingBlockSize();
    if (blockSize == 0) return 0;  // the loop would never advance

    const bool selfCopied = status.parent != DEVICE_ID_NONE;
    if (selfCopied && !ReadMemberAddresses(driver_, array_, first_, second_)) return 0;

    try {
        FlowControlScope scope(stopRequest);
        FlowControlCheck();

        const bool bootCopied =
            selfCopied ? CopySectors(driver_, first_, second_, kBootSector, kOneSector, buffers_)
                       : driver_->DiskArray_RebuildMirrorBlock(rebuildHandle_, kBootSector, kOneSector,
                                                               static_cast<int32_t>(kind_)) != 0;
        if (!bootCopied) {
            failedPosition_.store(kBootSector);
            NoteReadError(selfCopied, kBootSector, kOneSector);
            return 0;
        }

        const uint32_t first = std::min(firstSector_, std::max(capacity, DATA_FIRST_SECTOR));
        // The estimate counts the sectors this run processes.
        const uint32_t before = first - 1;
        position_.store(first);
        uint32_t lastStoredTick = clock().TickCount();
        while (position_.load() < capacity) {
            const uint32_t position = position_.load();
            const uint32_t count = std::min(blockSize, capacity - position);
            if (!ProcessBlock(selfCopied, position, count)) return 0;
            if (const uint32_t now = clock().TickCount(); now - lastStoredTick >= kStorePositionIntervalMs) {
                lastStoredTick = now;
                if (std::lock_guard lock(storeMutex_); !stopping_) {
                    if (selfCopied)
                        WriteRebuildPosition(driver_, first_, second_, position + count);
                    else
                        driver_->DiskArray_SetRebuiltSector(rebuildHandle_, position + count);
                }
            }
            CheckPoint();
            SetEstimatedTotalSeconds(MulDiv(capacity - before, ElapsedSeconds(), position - before));
            SetPercentComplete(MulDiv(position, kPercent, capacity));
            position_.store(position + count);
        }

        if (selfCopied)
            WriteRebuildPosition(driver_, first_, second_, position_.load());
        else
            driver_->DiskArray_SetRebuiltSector(rebuildHandle_, position_.load());
        driver_->DiskArray_SetValidFlag(rebuildHandle_, 0);
        // The copy only counts once the driver accepts the mirror as whole:
        // a member that failed during the last block makes it refuse, and
        // the owner must never be told Finished for that.
        if (!driver_->DiskArray_ValidateMirror(rebuildHandle_)) {
            validationRefused_.store(true);
            return 0;
        }
        SetPercentComplete(kPercent);
        // A stop that arrived after the last checkpoint still wins: the
        // owner then handles the task as aborted.
        return EndAs(TaskState::Finished) ? 1 : 0;
    } catch (const XFlowControl_Go&) {
        return 0;
    }
}

std::vector<std::string> MirrorTask::OutcomeEntries(bool succeeded, const std::string& name,
                                                     DeviceEnumerator& members) const {
    const std::string verb = MirrorKindVerb(kind_);
    if (verb.empty()) return {};
    std::vector<std::string> entries{succeeded ? Format("Array '%s' %s succeeded.", name.c_str(), verb.c_str())
                                               : Format("Array '%s' %s failed.", name.c_str(), verb.c_str())};
    if (kind_ != MirrorKind::CreateDuplicate) return entries;
    std::string text;

    std::vector<std::string> locations;
    for (int read = 0; read < kCreationMembersMax && members.IsValid(); ++read, members.Next()) {
        DeviceStatus member{};
        if (driver_->DiskArray_GetStatus(members.Current()->id, &member))
            locations.push_back(LocationText(member.controller, member.channel, member.device));
    }
    const char* outcome = succeeded ? "succeeded" : "failed";
    if (locations.size() == 2) {
        text += succeeded ? Format("Creating RAID 1 (Mirroring) Array '%s' %s. (Orignal disk:%s,Mirror disk:%s)",
                                   name.c_str(), outcome, locations[0].c_str(), locations[1].c_str())
                          : Format("Creating RAID 1 (Mirroring) Array %s. (Orignal disk:%s,Mirror disk:%s)", outcome,
                                   locations[0].c_str(), locations[1].c_str());
    } else if (locations.size() == 3) {
        text += succeeded ? Format("Creating RAID 1 (Mirroring) Array '%s' %s. (Orignal disk:%s,Mirror disk:%s,"
                                   "Spare disk:%s)",
                                   name.c_str(), outcome, locations[0].c_str(), locations[1].c_str(),
                                   locations[2].c_str())
                          : Format("Creating RAID 1 (Mirroring) Array %s. (Orignal disk:%s,Mirror disk:%s,"
                                   "Spare disk:%s)",
                                   outcome, locations[0].c_str(), locations[1].c_str(), locations[2].c_str());
    }
    if (!text.empty()) entries.push_back(text);
    return entries;
}

void MirrorTask::LogOutcome(bool succeeded, const std::string& name, DeviceEnumerator& members) {
    for (const std::string& text : OutcomeEntries(succeeded, name, members))
        log_.AppendLogEntry(succeeded ? LogEntryKind::Information : LogEntryKind::Warning, text);
    const std::optional<SourceReadError> error = readError();
    const std::string verb = MirrorKindVerb(kind_);
    if (!succeeded && error && !verb.empty())
        log_.AppendLogEntry(LogEntryKind::Warning, Format(kSourceReadErrorEntryFormat, name.c_str(), verb.c_str(),
                                                          error->location.c_str(), error->sector));
}

void MirrorTask::ThreadProcedure() {
    // Start has marked the task Running; a Stop or Pause since then stands.
    DeviceStatus status{};
    if (!driver_->DiskArray_GetStatus(array_, &status)) {
        // Without a status there is nothing to copy; end as failed rather
        // than sit Running with the driver's copy open.
        driver_->DiskArray_AbortMirrorRebuilding(rebuildHandle_);
        if (EndAs(TaskState::Failed)) {
            DeviceEnumerator none(driver_, array_);
            LogOutcome(false, std::string(), none);
        }
        return;
    }
    DeviceEnumerator members(driver_, array_);
    DeviceStatus sourceStatus{};
    if (members.IsValid() && members.Current()->kind == DeviceKind_HardDisk &&
        driver_->DiskArray_GetStatus(members.Current()->id, &sourceStatus))
        source_ = AddressOf(sourceStatus);
    // The entry names the array as it is called when it is written: another
    // program may rename it while the copy runs.
    const auto currentName = [&] {
        DeviceStatus now{};
        return driver_->DiskArray_GetStatus(array_, &now) ? ArrayDisplayName(now) : ArrayDisplayName(status);
    };

    const int result = Run();
    if (result == 0) {
        driver_->DiskArray_AbortMirrorRebuilding(rebuildHandle_);
        if (EndAs(TaskState::Failed)) {
            LogOutcome(false, currentName(), members);
        }
    } else if (state() == TaskState::Finished) {
        LogOutcome(true, currentName(), members);
    }
}

}  // namespace arvenza
