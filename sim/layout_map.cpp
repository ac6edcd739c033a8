/*
 * Translates logical sector ranges into extents on physical disks. MapToDisks works down from an
 * array to its disks by calling itself for each member, and Append joins extents that touch.
 * PlanMirrorRange maps both halves of a mirror with it and cuts the two lists into pieces of equal
 * length. All of it is computed from the state alone, with no disk access.
 */
#include "layout_map.h"

#include <algorithm>

#include "array_rules.h"

namespace arvenza::sim {

namespace {

// Joins only with the last extent, and only on the same disk, which keeps the logical order.
// Stripe sectors 0-9 and the first block both lie on the first member, so range [0, 20) can come
// out as one extent.
void Append(std::vector<Extent>& out, const Extent& e) {
    if (!out.empty() && out.back().disk == e.disk && out.back().first + out.back().count == e.first)
        out.back().count += e.count;
    else
        out.push_back(e);
}

}  // namespace

// Appends to `out` without clearing it, and may leave some extents there when it returns false. An
// empty range succeeds before the device is even looked up.
bool MapToDisks(const AdapterState& state, Uid device, uint64_t first, uint64_t count, std::vector<Extent>& out) {
    if (count == 0) return true;
    if (const SimDevice* d = state.FindDevice(device)) {
        if (first + count > d->capacity) return false;
        Append(out, {device, first, count});
        return true;
    }
    const SimArray* a = state.FindArray(device);
    if (!a || a->kind != ArrayKind::Stripe || a->members.empty() || first + count > a->capacity) return false;
    const uint64_t block = 1u << a->blockSizeCode;
    const uint64_t n = a->members.size();
    uint64_t pos = first;
    const uint64_t end = first + count;
    if (pos < DATA_FIRST_SECTOR) {
        const uint64_t head = std::min<uint64_t>(end, DATA_FIRST_SECTOR) - pos;
        if (!MapToDisks(state, a->members[0], pos, head, out)) return false;
        pos += head;
    }
    while (pos < end) {
        // Example with 2 members and 128-sector blocks: sector 300 is data sector 290, so block 2,
        // offset 34. Block 2 falls on member 0 as its second block, at sector 10 + 128 + 34 = 172.
        // The length stops at the block's end, since the next block is on another member.
        const uint64_t data = pos - DATA_FIRST_SECTOR;
        const uint64_t stripeBlock = data / block;
        const uint64_t offset = data % block;
        const uint64_t length = std::min(block - offset, end - pos);
        const Uid member = a->members[stripeBlock % n];
        const uint64_t memberSector = DATA_FIRST_SECTOR + (stripeBlock / n) * block + offset;
        if (!MapToDisks(state, member, memberSector, length, out)) return false;
        pos += length;
    }
    return true;
}

bool PlanMirrorRange(const AdapterState& state, Uid mirrorUid, uint64_t first, uint64_t count,
                     std::vector<MirrorPiece>& pieces) {
    pieces.clear();
    const SimArray* mirror = state.FindArray(mirrorUid);
    Uid source, target;
    if (!mirror || !MirrorHalves(state, mirrorUid, source, target)) return false;
    if (count == 0 || first + count > mirror->capacity) return false;
    struct Range {
        uint64_t first, count;
    };
    // Range [0, 20) becomes [0, 1) and [10, 20). A range wholly inside the metadata, such as [3,
    // 5), leaves nothing and succeeds with no pieces.
    std::vector<Range> ranges;
    const uint64_t end = first + count;
    if (first < METADATA_FIRST_SECTOR) ranges.push_back({first, std::min<uint64_t>(end, METADATA_FIRST_SECTOR) - first});
    if (end > DATA_FIRST_SECTOR) {
        const uint64_t from = std::max<uint64_t>(first, DATA_FIRST_SECTOR);
        ranges.push_back({from, end - from});
    }
    for (const Range& r : ranges) {
        std::vector<Extent> s, t;
        if (!MapToDisks(state, source, r.first, r.count, s) || !MapToDisks(state, target, r.first, r.count, t))
            return false;
        size_t i = 0, j = 0;
        uint64_t si = 0, tj = 0;  // sectors used of s[i], t[j]
        // Each piece runs to the nearer end of the two current extents: a source extent of 100
        // against target extents of 60 and 40 gives pieces of 60 and 40. Both lists cover the same
        // count, so they run out together.
        while (i < s.size() && j < t.size()) {
            const uint64_t n = std::min(s[i].count - si, t[j].count - tj);
            pieces.push_back({{s[i].disk, s[i].first + si, n}, {t[j].disk, t[j].first + tj, n}});
            si += n;
            tj += n;
            if (si == s[i].count) ++i, si = 0;
            if (tj == t[j].count) ++j, tj = 0;
        }
    }
    return true;
}

}  // namespace arvenza::sim
