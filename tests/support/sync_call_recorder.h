// Records the calls that make files durable (fsync, fdatasync) and the
// renames that publish them, in the order they are made, by whoever in the
// process makes them: the program's own code, or a library it loads (the
// program then exports these names: -Wl,--export-dynamic-symbol=NAME).
// Each call goes on to the C library's.
//
// The definitions are here: include this header in one file of a test
// program only. Linux only. Any thread may call; a recorder records while it
// lives, one at a time.
#pragma once

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace arvenza::testing {

struct SyncCall {
    std::string name;  // "fsync", "fdatasync" or "rename"
    std::string path;  // the file synced, or renamed from
    std::string to;    // the new name of a rename
};

class SyncCallRecorder {
public:
    SyncCallRecorder() { Swap(this); }
    ~SyncCallRecorder() { Swap(nullptr); }
    SyncCallRecorder(const SyncCallRecorder&) = delete;
    SyncCallRecorder& operator=(const SyncCallRecorder&) = delete;

    std::vector<SyncCall> calls() const {
        std::lock_guard lock(Mutex());
        return calls_;
    }

    // Without a recorder nothing is locked: a child forked while another
    // thread held the lock still syncs and renames.
    static void Note(SyncCall call) {
        if (!Active().load()) return;
        std::lock_guard lock(Mutex());
        if (Current()) Current()->calls_.push_back(std::move(call));
    }
    static std::string PathOf(int fd) {
        char path[PATH_MAX];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static SyncCallRecorder*& Current() {
        static SyncCallRecorder* current = nullptr;
        return current;
    }
    static std::atomic<bool>& Active() {
        static std::atomic<bool> active{false};
        return active;
    }
    static void Swap(SyncCallRecorder* recorder) {
        std::lock_guard lock(Mutex());
        Current() = recorder;
        Active().store(recorder != nullptr);
    }

    std::vector<SyncCall> calls_;
};

template <typename Function>
Function NextDefinition(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace arvenza::testing

extern "C" int fsync(int fd) {
    static const auto real = arvenza::testing::NextDefinition<int (*)(int)>("fsync");
    arvenza::testing::SyncCallRecorder::Note({"fsync", arvenza::testing::SyncCallRecorder::PathOf(fd), {}});
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = arvenza::testing::NextDefinition<int (*)(int)>("fdatasync");
    arvenza::testing::SyncCallRecorder::Note({"fdatasync", arvenza::testing::SyncCallRecorder::PathOf(fd), {}});
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = arvenza::testing::NextDefinition<int (*)(const char*, const char*)>("rename");
    arvenza::testing::SyncCallRecorder::Note({"rename", from ? from : "", to ? to : ""});
    return real(from, to);
}
