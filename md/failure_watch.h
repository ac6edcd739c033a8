// Turns two readings of the machine into the failure and hot-plug events
// the console expects: a member md marked faulty, a disk that appeared, a
// disk that went away. Pure: the adapter feeds it snapshots.
#pragma once

#include <vector>

#include "driver/driver_api.h"
#include "md_snapshot.h"

namespace arvenza::md {

std::vector<FailureEvent> EventsBetween(const Snapshot& before, const Snapshot& after);

}  // namespace arvenza::md
