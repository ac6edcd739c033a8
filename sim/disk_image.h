// One disk's sparse image file: sector reads and writes with the disk's
// injected faults (unreadable sectors, a speed limit), hole punching, and
// the sparse-aware block copy and compare the mirror work is built from.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim_model.h"
#include "write_behind.h"

namespace arvenza::sim {

class DiskImage {
public:
    // Opens `path` read-write, or read-only when writing is not allowed
    // (then every write and zeroing fails); null with `error` set on failure.
    static std::shared_ptr<DiskImage> Open(const std::string& path, uint32_t capacity, std::string& error);
    ~DiskImage();
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    uint32_t capacity() const { return capacity_; }
    bool writable() const { return writable_; }
    const std::string& path() const { return path_; }
    void SetFaults(const FaultSettings& faults);

    bool InRange(uint64_t first, uint64_t count) const { return count <= capacity_ && first <= capacity_ - count; }

    // All calls check the range; reads fail on an unreadable sector.
    bool Read(uint64_t first, uint64_t count, void* buffer);
    bool Write(uint64_t first, uint64_t count, const void* buffer);
    // Makes the sectors read as zeros, leaving a hole where the file system can.
    bool Zero(uint64_t first, uint64_t count);
    // The same, but the hole may be punched later: adjoining ranges gather
    // into one punch (a punch costs milliseconds whatever its size). Every
    // read, write or hole query of this image punches first, as do
    // FlushZeros, SyncData and the destructor, so no reader in this process
    // ever sees the old data. A copy records its position only after
    // FlushZeros, so a crash in between just redoes the range.
    bool ZeroLater(uint64_t first, uint64_t count);
    // Punches what ZeroLater gathered; false if that failed (once failed,
    // the image keeps answering false, so a copy cannot count as whole).
    bool FlushZeros();
    // FlushZeros, then the image's data on stable storage (fdatasync).
    bool SyncData();
    // First sector at or after `first` (below `end`) that holds data, or
    // `end` when the rest is a hole. Exact for files without faults.
    uint64_t NextData(uint64_t first, uint64_t end);
    uint64_t NextHole(uint64_t first, uint64_t end);
    bool HasBadSectorIn(uint64_t first, uint64_t count) const;
    bool HasFaults() const;

    // Copy policy for this image as a target: a copy reads what the target
    // holds and skips blocks that are equal already (a resynchronised
    // mirror then writes nothing); after a block that differed it writes
    // straight through for a while, twice as long after every further
    // difference, so a target full of other data costs hardly more than
    // plain writing.
    bool CompareBeforeWriting();
    void SawDifferentData();
    void SawEqualData();

private:
    DiskImage(int fd, std::string path, uint32_t capacity) : fd_(fd), path_(std::move(path)), capacity_(capacity) {}
    void Throttle(uint64_t bytes);
    bool Punch(uint64_t first, uint64_t count);

    int fd_;
    std::string path_;
    uint32_t capacity_;
    bool writable_ = true;
    mutable std::mutex faultMutex_;
    FaultSettings faults_;
    std::chrono::steady_clock::time_point nextFree_{};
    std::atomic<uint32_t> writeThrough_{0};       // chunks left to write unseen
    std::atomic<uint32_t> writeThroughWindow_{0};  // length of the next such run
    // The range ZeroLater gathered and not yet punched (count 0: none).
    std::mutex zeroMutex_;
    uint64_t zeroFirst_ = 0;
    uint64_t zeroCount_ = 0;
    bool zeroFailed_ = false;
    WriteBehind writeBehind_{fd_};
};

// Copies `count` sectors between images (both ranges checked), keeping the
// target sparse: source holes and all-zero blocks become holes (gathered
// with ZeroLater: the caller flushes the target before recording progress).
bool CopySectors(DiskImage& source, uint64_t sourceFirst, DiskImage& target, uint64_t targetFirst, uint64_t count);

enum class CompareResult { Equal, Differ, IoError };
CompareResult CompareSectors(DiskImage& a, uint64_t aFirst, DiskImage& b, uint64_t bFirst, uint64_t count);

}  // namespace arvenza::sim
