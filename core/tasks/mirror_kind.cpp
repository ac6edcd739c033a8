/*
 * Maps a mirror kind to the word used in messages; both tables agree except on Rebuild.
 */
#include "tasks/mirror_kind.h"

namespace arvenza {

const char* MirrorKindVerb(MirrorKind kind) {
    switch (kind) {
        case MirrorKind::Initialize: return "initializing";
        case MirrorKind::Rebuild: return "rebuilding";
        case MirrorKind::CreateDuplicate:
        case MirrorKind::Duplicate: return "duplicating";
        case MirrorKind::None: break;
    }
    // A number cast to the enum that matches no case also ends here, so the result is an empty
    // text, not null.
    return "";
}

const char* MirrorKindFailureVerb(MirrorKind kind) {
    switch (kind) {
        case MirrorKind::Initialize: return "initializing";
        case MirrorKind::Rebuild:
        case MirrorKind::CreateDuplicate:
        case MirrorKind::Duplicate: return "duplicating";
        case MirrorKind::None: break;
    }
    return "";
}

}  // namespace arvenza
