// The four jobs of a mirror task. The value is also the operation code
// passed unchanged to DiskArray_RebuildMirrorBlock.
#pragma once

#include <cstdint>

#include "driver/driver_api.h"

namespace arvenza {

enum class MirrorKind : int32_t {
    None = 0,
    Initialize = MirrorOperation_Initialize,
    Rebuild = MirrorOperation_Rebuild,
    CreateDuplicate = MirrorOperation_CreateDuplicate,
    Duplicate = MirrorOperation_Duplicate,
};

// "initializing", "rebuilding", "duplicating" (both duplications); empty
// for a value outside the table, which produces no messages.
const char* MirrorKindVerb(MirrorKind kind);

// The verb of the owner's start-failure and poll-failure texts, which call
// every copying kind "duplicating".
const char* MirrorKindFailureVerb(MirrorKind kind);

}  // namespace arvenza
