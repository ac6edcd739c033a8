/*
 * Fills a buffer of the full expected size by repeated reads, since one read may return less, then
 * cuts it to what arrived.
 */
#include "platform/descriptor_read.h"

#include <unistd.h>

#include <cerrno>

namespace arvenza::platform {

std::string ReadUpTo(int fd, size_t expectedBytes) {
    std::string text(expectedBytes, '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    text.resize(done);
    return text;
}

}  // namespace arvenza::platform
