// Starts the kernel's writeback of what a long copy wrote, a little behind
// the copy, on a thread of its own. The copy never waits for the disk: it
// goes on writing into the page cache while the disk is kept busy from the
// start, and the sync that makes the copy durable at its end finds most of
// it written already, where otherwise the disk would have idled until the
// kernel's own writeback began. Scattered writes of a few sectors never
// reach a run and start nothing.
//
// The thread runs while there is work and ends after kIdleMs without any,
// so an image that sits open between copies costs no thread. Any thread may
// call Wrote; the owner calls Stop (or destroys this) before closing the
// file. Without sync_file_range (off Linux) it does nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace arvenza::sim {

class WriteBehind {
public:
    // Contiguous writes gather into runs of this many bytes.
    static constexpr uint64_t kRunBytes = 8u << 20;
    // Runs waiting for the thread; a further one is left to the kernel.
    static constexpr size_t kMaxWaitingRuns = 64;
    static constexpr int kIdleMs = 500;

    explicit WriteBehind(int fd) : fd_(fd) {}
    ~WriteBehind() { Stop(); }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    void Wrote(uint64_t offset, uint64_t bytes);
    // Ends the thread; runs still waiting are left to the kernel.
    void Stop();

private:
    void Run();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    bool running_ = false;  // the thread is at work or waiting for it
    uint64_t runStart_ = 0;
    uint64_t runEnd_ = 0;
    std::deque<std::pair<uint64_t, uint64_t>> waiting_;  // offset, length
};

}  // namespace arvenza::sim
