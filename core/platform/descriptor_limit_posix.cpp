/*
 * Judges a new descriptor against the soft limit, where 0 stands for both an unlimited table and a
 * limit that could not be read.
 */
#include "platform/descriptor_limit.h"

#include <sys/resource.h>

namespace arvenza {

size_t SoftDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<size_t>(limit.rlim_cur);
}

bool LeavesDescriptorReserve(int fd, size_t limit, size_t reserve) {
    if (fd < 0) return false;
    if (limit == 0) return true;
    // With limit 1024 and reserve 64, descriptor 959 passes (959 + 1 + 64 = 1024) and 960 does
    // not.
    return static_cast<size_t>(fd) + 1 + reserve <= limit;
}

}  // namespace arvenza
