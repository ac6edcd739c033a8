// Reading an open file to its end, for the callers that open it
// themselves (to refuse links, check its owner or take its identity).
//
// Threads: any; no state.
#pragma once

#include <cstddef>
#include <string>

namespace arvenza::platform {

// Up to `expectedBytes` read from `fd`, retried across signals; shorter
// when the file ends sooner or a read fails. Does not close `fd`.
std::string ReadUpTo(int fd, size_t expectedBytes);

}  // namespace arvenza::platform
