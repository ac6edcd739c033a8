// How full the process's descriptor table is, for code that opens
// descriptors on behalf of strangers (the metrics endpoint's connections)
// and must leave enough for the adapter, the event log and the mail.
#pragma once

#include <cstddef>

namespace arvenza {

// The soft limit on open descriptors (RLIMIT_NOFILE); 0 when unknown.
size_t SoftDescriptorLimit();

// Descriptors are handed out lowest first, so a new descriptor's number
// tells how many are open below it: true when `fd` leaves at least
// `reserve` descriptors free under `limit` (a limit of 0 leaves any).
bool LeavesDescriptorReserve(int fd, size_t limit, size_t reserve);

}  // namespace arvenza
