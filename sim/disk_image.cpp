/*
 * Serves sector reads, writes and zeroing on one image file, and builds a sparse-aware copy and
 * compare on top of them. Zeroing is gathered into one pending range, which reads, writes, hole
 * queries and syncs punch before they touch the file. CopySectors and CompareSectors check both
 * ranges, then walk them in chunks and skip holes as long as no faults are set. While copying, the
 * target image itself decides, from how earlier compares went, whether a chunk is compared first
 * or written straight away.
 */
#include "disk_image.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace arvenza::sim {

namespace {

// Sectors moved per system call: large sequential I/O.
constexpr uint64_t kChunkSectors = 2048;
constexpr uint64_t kChunkBytes = kChunkSectors * SECTOR_SIZE;
// Speed limits count decimal megabytes, not units of 1048576 bytes.
constexpr uint64_t kBytesPerMegabyte = 1000000;
constexpr size_t kPageBytes = 4096;
// Chunks written without comparing after a chunk that differed: at first,
// and at most after many differences in a row.
constexpr uint32_t kWriteThroughChunks = 16;
constexpr uint32_t kMaxWriteThroughChunks = 1024;

// Page-aligned, as the kernel copies fastest to and from whole pages.
uint8_t* ChunkBuffer(int which) {
    // One allocation per thread holds two chunks, so `which` is 0 or 1. It is freed when the
    // thread ends, and the next use of the same half on that thread overwrites what it held.
    struct Buffers {
        uint8_t* data = static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, 2 * kChunkBytes));
        ~Buffers() { std::free(data); }
    };
    thread_local Buffers buffers;
    return buffers.data + which * kChunkBytes;
}

// Comparing the data with itself shifted by one byte shows that each byte equals the one before
// it. With the first byte known to be zero, all of them are.
bool AllZero(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    if (data[0] != 0) return false;
    return std::memcmp(data, data + 1, size - 1) == 0;
}

}  // namespace

std::shared_ptr<DiskImage> DiskImage::Open(const std::string& path, uint32_t capacity, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool writable = true;
    // An image we may only read still serves every read (a verification
    // without repair, a listing); its writes fail.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // The second open overwrites errno. The first reason is kept, so the error tells why
        // read-write access was refused.
        const int why = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        writable = false;
        if (fd < 0) errno = why;
    }
    if (fd < 0) {
        error = "cannot open the disk image '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The constructor is private, which rules out make_shared. From here on the image owns the
    // descriptor and closes it.
    auto image = std::shared_ptr<DiskImage>(new DiskImage(fd, path, capacity));
    image->writable_ = writable;
    return image;
}

DiskImage::~DiskImage() {
    // Pending zeros need the descriptor, so they go out before it is closed. A failure here is
    // dropped; a caller that must know calls FlushZeros or SyncData first.
    FlushZeros();
    writeBehind_.Stop();  // its thread uses the file
    ::close(fd_);
}

void DiskImage::SetFaults(const FaultSettings& faults) {
    std::lock_guard lock(faultMutex_);
    faults_ = faults;
    // HasBadSectorIn searches by halves and needs the list in ascending order.
    std::sort(faults_.badSectors.begin(), faults_.badSectors.end());
}

bool DiskImage::HasFaults() const {
    std::lock_guard lock(faultMutex_);
    return !faults_.empty();
}

// Finds the first bad sector at or after `first` and tests whether it lies before the end. With
// sector 100 bad, first 90 and count 10 pass, while count 11 reports it.
bool DiskImage::HasBadSectorIn(uint64_t first, uint64_t count) const {
    std::lock_guard lock(faultMutex_);
    auto it = std::lower_bound(faults_.badSectors.begin(), faults_.badSectors.end(), first);
    return it != faults_.badSectors.end() && *it < first + count;
}

// Charges the bytes to a shared timeline, so that parallel calls together keep to the limit. At 50
// MB/s, 1000000 bytes cost 20 ms; two such calls arriving together on an idle disk wake after 20
// and 40 ms. A limit of 0 means none.
void DiskImage::Throttle(uint64_t bytes) {
    uint32_t mbps;
    {
        std::lock_guard lock(faultMutex_);
        mbps = faults_.slowMbps;
    }
    if (mbps == 0) return;
    const auto cost = std::chrono::nanoseconds(bytes * 1000000000ull / (mbps * kBytesPerMegabyte));
    std::chrono::steady_clock::time_point wakeAt;
    {
        std::lock_guard lock(faultMutex_);
        const auto now = std::chrono::steady_clock::now();
        // Idle time is not saved up: a disk that was free for a while starts counting from now.
        if (nextFree_ < now) nextFree_ = now;
        nextFree_ += cost;
        wakeAt = nextFree_;
    }
    // Sleeps with the lock released, so other threads can still queue up and check for faults.
    std::this_thread::sleep_until(wakeAt);
}

// Takes one chunk from the write-through run, or answers true when the run is used up. The
// exchange keeps two threads from taking the same chunk; when it fails it reloads `left`, and the
// loop tries again.
bool DiskImage::CompareBeforeWriting() {
    uint32_t left = writeThrough_.load();
    while (left > 0)
        if (writeThrough_.compare_exchange_weak(left, left - 1)) return false;
    return true;
}

void DiskImage::SawDifferentData() {
    // Doubling from 0 gives 0, which the clamp lifts to 16. Further differences give 32, 64 and so
    // on up to 1024, until SawEqualData sets the window back to 0.
    const uint32_t window =
        std::clamp(writeThroughWindow_.load() * 2, kWriteThroughChunks, kMaxWriteThroughChunks);
    writeThroughWindow_.store(window);
    writeThrough_.store(window);
}

void DiskImage::SawEqualData() { writeThroughWindow_.store(0); }

bool DiskImage::Read(uint64_t first, uint64_t count, void* buffer) {
    // Pending zeros must reach the file first, or the read would return the old data below them.
    if (!InRange(first, count) || HasBadSectorIn(first, count) || !FlushZeros()) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    const uint64_t total = count * SECTOR_SIZE;
    while (done < total) {
        const ssize_t n = ::pread(fd_, out + done, total - done, static_cast<off_t>(first * SECTOR_SIZE + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {  // a short image reads as zeros past its end
            std::memset(out + done, 0, total - done);
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    Throttle(total);
    return true;
}

// Bad sectors do not stop a write; only reads check for them. On failure, part of the range may
// have been written already.
bool DiskImage::Write(uint64_t first, uint64_t count, const void* buffer) {
    // The flush has to come before the data: a pending range punched afterwards could wipe out
    // what is written here.
    if (!InRange(first, count) || !writable_ || !FlushZeros()) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    const uint64_t total = count * SECTOR_SIZE;
    while (done < total) {
        const ssize_t n = ::pwrite(fd_, in + done, total - done, static_cast<off_t>(first * SECTOR_SIZE + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
    }
    writeBehind_.Wrote(first * SECTOR_SIZE, total);
    Throttle(total);
    return true;
}

uint64_t DiskImage::NextData(uint64_t first, uint64_t end) {
    if (first >= end) return end;
    FlushZeros();
    const off_t at = ::lseek(fd_, static_cast<off_t>(first * SECTOR_SIZE), SEEK_DATA);
    if (at < 0) return errno == ENXIO ? end : first;  // no SEEK_DATA: assume data
    // Rounds down, so a sector that is only partly data counts as data. With 512-byte sectors,
    // data starting at byte 5000 gives sector 9.
    return std::min<uint64_t>(end, std::max<uint64_t>(first, static_cast<uint64_t>(at) / SECTOR_SIZE));
}

uint64_t DiskImage::NextHole(uint64_t first, uint64_t end) {
    if (first >= end) return end;
    FlushZeros();
    const off_t at = ::lseek(fd_, static_cast<off_t>(first * SECTOR_SIZE), SEEK_HOLE);
    // Without an answer the whole rest is taken as data, which costs reads but skips nothing.
    if (at < 0) return end;
    // A hole that starts inside a sector does not make that sector a hole.
    const uint64_t sector = (static_cast<uint64_t>(at) + SECTOR_SIZE - 1) / SECTOR_SIZE;
    // The result is at least first + 1, so CopyRange moves on with every run it asks for.
    return std::min<uint64_t>(end, std::max<uint64_t>(first + 1, sector));
}

// Punches at once, together with any range that was already waiting.
bool DiskImage::Zero(uint64_t first, uint64_t count) { return ZeroLater(first, count) && FlushZeros(); }

bool DiskImage::ZeroLater(uint64_t first, uint64_t count) {
    if (!InRange(first, count) || !writable_) return false;
    if (count == 0) return true;
    std::unique_lock lock(zeroMutex_);
    if (zeroFailed_) return false;
    // Only a range starting exactly where the pending one ends joins it. With 100 to 149 pending,
    // a call for 150 with count 20 extends it to 169; a call for 300 punches the old range first
    // and becomes the pending one.
    if (zeroCount_ != 0 && first == zeroFirst_ + zeroCount_) {
        zeroCount_ += count;
        return true;
    }
    if (zeroCount_ != 0 && !Punch(zeroFirst_, zeroCount_)) return false;
    zeroFirst_ = first;
    zeroCount_ = count;
    return true;
}

bool DiskImage::FlushZeros() {
    std::lock_guard lock(zeroMutex_);
    // With nothing pending, an earlier failure is still reported.
    if (zeroCount_ == 0) return !zeroFailed_;
    const uint64_t first = zeroFirst_, count = zeroCount_;
    zeroCount_ = 0;
    return Punch(first, count);
}

bool DiskImage::SyncData() {
    // Zeros still waiting in memory would not be covered by fdatasync, so they go to the file
    // first.
    if (!FlushZeros()) return false;
    while (::fdatasync(fd_) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Called with zeroMutex_ held.
bool DiskImage::Punch(uint64_t first, uint64_t count) {
    const off_t offset = static_cast<off_t>(first * SECTOR_SIZE);
    const off_t length = static_cast<off_t>(count * SECTOR_SIZE);
    // Nothing to do over an existing hole; punching is cheap but not free.
    const off_t data = ::lseek(fd_, offset, SEEK_DATA);
    // ENXIO means no data from the offset to the end of the file. That includes an offset past the
    // end, where Read supplies zeros anyway.
    if (data < 0 && errno == ENXIO) return true;
    if (data >= offset + length) return true;
    if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0) return true;
    // File systems without hole punching get zeros written.
    uint8_t* zeros = ChunkBuffer(0);
    std::memset(zeros, 0, kChunkBytes);
    for (uint64_t pos = 0; pos < count;) {
        const uint64_t n = std::min(kChunkSectors, count - pos);
        const off_t at = static_cast<off_t>((first + pos) * SECTOR_SIZE);
        // Uses pwrite directly, since Write would call FlushZeros and lock zeroMutex_ a second
        // time.
        const ssize_t written = ::pwrite(fd_, zeros, n * SECTOR_SIZE, at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            zeroFailed_ = true;
            return false;
        }
        // Counts whole sectors only, so a sector written in part is written again in the next
        // round.
        pos += static_cast<uint64_t>(written) / SECTOR_SIZE;
        Throttle(static_cast<uint64_t>(written));
    }
    return true;
}

namespace {

// True when the target has `data` at `first` already (see CompareBeforeWriting).
bool TargetHolds(DiskImage& target, uint64_t first, uint64_t count, const uint8_t* data) {
    // The cheap test first: inside a write-through run no hole query is needed.
    if (target.HasFaults() || !target.CompareBeforeWriting()) return false;
    // A target that is all hole here has nothing to compare. It is written without counting as a
    // difference, so the write-through window stays as it was.
    if (target.NextData(first, first + count) >= first + count) return false;
    uint8_t* held = ChunkBuffer(1);
    // A failed read is treated like a difference: the chunk is then written instead of ending the
    // copy.
    if (target.Read(first, count, held) && std::memcmp(held, data, count * SECTOR_SIZE) == 0) {
        target.SawEqualData();
        return true;
    }
    target.SawDifferentData();
    return false;
}

// Alternates between skipping holes and copying data. For 10000 sectors with a hole from 3000 to
// 7999, it copies 2048 and 952, zeroes 5000 in one call, then copies 2000.
bool CopyRange(DiskImage& source, uint64_t sourceFirst, DiskImage& target, uint64_t targetFirst, uint64_t count) {
    const bool sparseAware = !source.HasFaults();  // faults must see every read
    uint8_t* buffer = ChunkBuffer(0);
    uint64_t pos = 0;
    // Where the source's current run of data ends (as a position in this
    // range): the hole queries cost tens of microseconds each on some file
    // systems, so they are asked once per run of data, not once per chunk.
    uint64_t dataEnd = 0;
    while (pos < count) {
        uint64_t n = std::min(kChunkSectors, count - pos);
        if (sparseAware && pos >= dataEnd) {
            const uint64_t end = sourceFirst + count;
            const uint64_t data = source.NextData(sourceFirst + pos, end);
            if (data > sourceFirst + pos) {
                const uint64_t holeLength = data - (sourceFirst + pos);
                if (!target.ZeroLater(targetFirst + pos, holeLength)) return false;
                pos += holeLength;
                continue;
            }
            dataEnd = source.NextHole(sourceFirst + pos, end) - sourceFirst;
        }
        // Stops the chunk at the end of the data run, so that the hole behind it is handled as a
        // hole and not read.
        if (sparseAware) n = std::min(n, dataEnd - pos);
        if (!source.Read(sourceFirst + pos, n, buffer)) return false;
        const size_t bytes = n * SECTOR_SIZE;
        // Blocks of stored zeros become holes too, so the target can end up sparser than the
        // source.
        if (AllZero(buffer, bytes)) {
            if (!target.ZeroLater(targetFirst + pos, n)) return false;
        } else if (!TargetHolds(target, targetFirst + pos, n, buffer) && !target.Write(targetFirst + pos, n, buffer)) {
            return false;
        }
        pos += n;
    }
    return true;
}

CompareResult CompareRange(DiskImage& a, uint64_t aFirst, DiskImage& b, uint64_t bFirst, uint64_t count) {
    // With faults on either side each chunk is read, so that unreadable sectors inside holes are
    // noticed as well.
    const bool sparseAware = !a.HasFaults() && !b.HasFaults();
    uint8_t* bufferA = ChunkBuffer(0);
    uint8_t* bufferB = ChunkBuffer(1);
    uint64_t pos = 0;
    while (pos < count) {
        uint64_t n = std::min(kChunkSectors, count - pos);
        if (sparseAware) {
            // Where both sides are holes they are equal without reading.
            const uint64_t dataA = a.NextData(aFirst + pos, aFirst + count) - aFirst;
            const uint64_t dataB = b.NextData(bFirst + pos, bFirst + count) - bFirst;
            // Skips to the nearer start of data. If one side has data from 500 and the other from
            // 700, reading resumes at 500, because from there they may differ.
            const uint64_t data = std::min(dataA, dataB);
            if (data > pos) {
                pos = data;
                continue;
            }
        }
        if (!a.Read(aFirst + pos, n, bufferA) || !b.Read(bFirst + pos, n, bufferB)) return CompareResult::IoError;
        if (std::memcmp(bufferA, bufferB, n * SECTOR_SIZE) != 0) return CompareResult::Differ;
        pos += n;
    }
    return CompareResult::Equal;
}

}  // namespace

bool CopySectors(DiskImage& source, uint64_t sourceFirst, DiskImage& target, uint64_t targetFirst, uint64_t count) {
    // Both ranges are checked before any work, so a bad range leaves the target untouched.
    if (!source.InRange(sourceFirst, count) || !target.InRange(targetFirst, count)) return false;
    return CopyRange(source, sourceFirst, target, targetFirst, count);
}

CompareResult CompareSectors(DiskImage& a, uint64_t aFirst, DiskImage& b, uint64_t bFirst, uint64_t count) {
    // A range outside an image is reported as IoError, so it is not mistaken for differing
    // contents.
    if (!a.InRange(aFirst, count) || !b.InRange(bFirst, count)) return CompareResult::IoError;
    return CompareRange(a, aFirst, b, bFirst, count);
}

}  // namespace arvenza::sim
