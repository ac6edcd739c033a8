#include "write_behind.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>

namespace arvenza::sim {

void WriteBehind::Wrote(uint64_t offset, uint64_t bytes) {
#ifdef __linux__
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (offset != runEnd_ || runEnd_ == runStart_) runStart_ = offset;  // a new run
    runEnd_ = offset + bytes;
    if (runEnd_ - runStart_ < kRunBytes) return;
    if (!waiting_.empty() && waiting_.back().first + waiting_.back().second == runStart_)
        waiting_.back().second += runEnd_ - runStart_;  // the thread lags: one longer run
    else if (waiting_.size() < kMaxWaitingRuns)
        waiting_.emplace_back(runStart_, runEnd_ - runStart_);
    runStart_ = runEnd_;
    if (!running_) {
        // One that ended idle has given up the lock for good: joining is quick.
        if (thread_.joinable()) thread_.join();
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
#else
    (void)offset;
    (void)bytes;
#endif
}

void WriteBehind::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void WriteBehind::Run() {
#ifdef __linux__
    std::unique_lock lock(mutex_);
    for (;;) {
        const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(kIdleMs),
                                          [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_ || !woken) {
            running_ = false;
            return;
        }
        const auto [offset, length] = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        // Starts the writeback and returns; it blocks only while the
        // device's queue is full, which is this thread's to bear.
        while (::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                                 SYNC_FILE_RANGE_WRITE) != 0 &&
               errno == EINTR) {
        }
        lock.lock();
    }
#endif
}

}  // namespace arvenza::sim
