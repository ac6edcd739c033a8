// Where an array's sectors live on its disks: a disk maps onto itself, a
// stripe (RAID 0, also as a half of a RAID 0/1) keeps its sectors 0-9 on its
// first member and spreads blocks round the members' data areas from sector
// 10 on. Mirror halves are mapped piece by piece against each other.
#pragma once

#include <cstdint>
#include <vector>

#include "sim_model.h"

namespace arvenza::sim {

struct Extent {
    Uid disk = kNoUid;
    uint64_t first = 0;
    uint64_t count = 0;
};

// Extents, in logical order, holding sectors [first, first + count) of a
// disk or stripe. False for ranges past the end or kinds without a mapping.
bool MapToDisks(const AdapterState& state, Uid device, uint64_t first, uint64_t count, std::vector<Extent>& out);

struct MirrorPiece {
    Extent source;  // same count on both sides
    Extent target;
};

// The pieces of mirror sectors [first, first + count) on the source and the
// target half, leaving out the metadata sectors 1-9 (each disk keeps its
// own). False when the mirror has not two usable halves or the range is out.
bool PlanMirrorRange(const AdapterState& state, Uid mirror, uint64_t first, uint64_t count,
                     std::vector<MirrorPiece>& pieces);

}  // namespace arvenza::sim
