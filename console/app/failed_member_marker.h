// The console's name for the marking of failed members, which lives in the
// core so the headless monitor marks the same way.
#pragma once

#include "monitor/failed_member_marker.h"

namespace arvenza::console {

using arvenza::MarkFailedMembers;
using arvenza::MarkOutcome;

}  // namespace arvenza::console
