// WM_MARK_FAILED_MEMBERS: after a disk of an array failed, every healthy
// member disk of its top-level array gets bit 0 of memberFlags set in its
// configuration sector, so the adapter knows which halves stayed current.
#pragma once

#include "driver/driver_binding.h"

namespace arvenza {

enum class MarkOutcome {
    Marked,        // every Normal member disk was marked
    NothingToDo,   // DEVICE_ID_NONE, or the top of the walk is a disk in no array
    WalkFailed,    // a status read along the parent chain failed
    MarkFailed,    // a member's status, sector read or sector write failed; marking stopped there
};

// Walks from `device` along `parent` to the top-level array and marks it.
MarkOutcome MarkFailedMembers(const Driver& driver, DeviceId device);

}  // namespace arvenza
