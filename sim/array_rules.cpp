/*
 * Decides which changes to disks and arrays are allowed, carries them out on an AdapterState, and
 * works out the state each array is left in. The operations that build or alter arrays check first
 * and give a refusal's reason in `why`, then edit the state and list the disks that joined or left
 * in the ChangeSet. A disk that fails or returns is passed up from member to parent by
 * PropagateLoss and PropagateGain. A mirror's `incomplete` list says which members lack data, and
 * ArrangeMirror derives order and state from it. A copy starts with BeginMirrorCopy and ends in
 * ValidateMirrorCopy or AbortMirrorCopy.
 */
#include "array_rules.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <set>

#include <utf8.h>

#include "util/control_characters.h"

namespace arvenza::sim {

namespace {

// Gives the wording for refusals: a disk by its location, an array by its name or, unnamed, by its
// number (number 3 reads "array #3"), and an unknown uid as "device" with the uid, so the text is
// never empty.
std::string NameOf(const AdapterState& state, Uid uid) {
    if (const SimDevice* d = state.FindDevice(uid)) return "disk " + LocationName(d->location);
    if (const SimArray* a = state.FindArray(uid))
        return "array " + (a->name.empty() ? "#" + std::to_string(a->number) : "'" + a->name + "'");
    return "device " + std::to_string(uid);
}

// The checks on single members cannot notice a repeat, since a disk counts as free until the new
// array exists. Without this test one disk could become both source and target of a mirror.
bool Distinct(const std::vector<Uid>& members, std::string& why) {
    std::set<Uid> seen;
    for (Uid m : members)
        if (!seen.insert(m).second) {
            why = "a member is given twice";
            return false;
        }
    return true;
}

// Frees a member of an array that is gone. A member array only loses its parent and keeps its own
// disks, so none of them is listed as released; a disk is listed. Both get a new stamp, the value
// that goes into a handle beside the uid.
void Release(AdapterState& state, Uid member, ChangeSet& changes) {
    if (SimArray* a = state.FindArray(member)) {
        a->parent = kNoUid;
        state.Restamp(a->stamp);
        return;
    }
    if (SimDevice* d = state.FindDevice(member)) {
        state.Restamp(d->stamp);
        changes.released.push_back(member);
    }
}

// Ties a member to its new array. Only arrays store a parent; a disk's membership lies in the
// array's `members` or `spare`. For a member array each disk below it is listed as joined, because
// the configuration sectors are rewritten disk by disk.
void Join(AdapterState& state, Uid member, Uid array, ChangeSet& changes) {
    if (SimArray* a = state.FindArray(member)) {
        a->parent = array;
        state.Restamp(a->stamp);
        for (Uid leaf : state.LeafDisks(member)) changes.joined.push_back(leaf);
        return;
    }
    if (SimDevice* d = state.FindDevice(member)) {
        state.Restamp(d->stamp);
        changes.joined.push_back(member);
    }
}

// Appends an array with a fresh uid and number; the number counter only goes up, so removal gives
// none back. The reference points into `state.arrays` and holds until that vector changes again,
// and the append may invalidate array pointers taken earlier. CreateStripe, CreateSpan and
// CreateRaid10 set no state and so rely on SimArray's default.
SimArray& NewArray(AdapterState& state, ArrayKind kind, const std::string& name) {
    SimArray a;
    a.uid = state.TakeUid();
    a.kind = kind;
    a.number = state.nextArrayNumber++;
    a.name = name;
    state.Restamp(a.stamp);
    state.arrays.push_back(a);
    return state.arrays.back();
}

uint32_t CapacityOf(const AdapterState& state, Uid uid) {
    if (const SimDevice* d = state.FindDevice(uid)) return d->capacity;
    if (const SimArray* a = state.FindArray(uid)) return a->capacity;
    return 0;
}

// A member stripe or mirror (or the top array) went from usable to not.
void PropagateLoss(AdapterState& state, Uid lost);

// Being absent from `incomplete` is what counts as whole, so a uid that is no member at all also
// reads as whole. Pass members only.
bool IsWhole(const SimArray& mirror, Uid member) {
    return std::find(mirror.incomplete.begin(), mirror.incomplete.end(), member) == mirror.incomplete.end();
}

// Keeps each uid in the list at most once, however often the same member is lost.
void MarkIncomplete(SimArray& mirror, Uid member) {
    if (IsWhole(mirror, member)) mirror.incomplete.push_back(member);
}

// The three fields describe one owner and are cleared together; a pid of 0 stands for no owner.
void ClearCopyOwner(SimArray& mirror) {
    mirror.syncOwnerPid = 0;
    mirror.syncOwnerToken = 0;
    mirror.syncOwnerStart = 0;
}

// Orders a mirror's members (usable ones holding the whole data first, then
// usable ones still to be copied onto, then the rest) and gives the state
// they allow. Only a member holding the whole data can ever be a source.
int32_t ArrangeMirror(const AdapterState& state, SimArray& mirror) {
    // Usability is tested first, so a failed disk ranks last even if it held the whole data.
    const auto rank = [&](Uid m) { return !IsUsable(state, m) ? 2 : IsWhole(mirror, m) ? 0 : 1; };
    // The order matters because MirrorHalves takes members[0] as source and members[1] as target.
    // With A failed, B whole and S still to be copied onto, {A, S, B} becomes {B, S, A}. The sort
    // is stable, so of two whole members the present source stays in front.
    std::stable_sort(mirror.members.begin(), mirror.members.end(), [&](Uid a, Uid b) { return rank(a) < rank(b); });
    int whole = 0;
    int toCopy = 0;
    for (Uid m : mirror.members) {
        const int r = rank(m);
        whole += r == 0;
        toCopy += r == 1;
    }
    // Usable members that all lack data cannot serve the mirror, so it is Disabled even though
    // disks are running.
    if (whole == 0) return DeviceState_Disabled;
    if (toCopy > 0) return DeviceState_NeedsRebuild;
    // Two whole members keep a Normal mirror Normal but never make one so: after an aborted copy,
    // for example, the answer stays NeedsRebuild. Within these rules only ValidateMirrorCopy turns
    // a mirror Normal.
    if (whole >= 2) return mirror.state == DeviceState_Normal ? DeviceState_Normal : DeviceState_NeedsRebuild;
    return DeviceState_Critical;
}

// Takes a lost member out of service and brings in the spare where one is needed. For {A, B} with
// spare S, losing A marks A incomplete and gives {B, A}, Critical; S then goes in at index 1 and
// is marked incomplete, so the result is {B, S, A}, NeedsRebuild, with no spare left.
void MirrorLostMember(AdapterState& state, SimArray& mirror, Uid lost) {
    const bool wasDisabled = mirror.state == DeviceState_Disabled;
    // Taken before ArrangeMirror reorders the members, while indexes 0 and 1 are still the halves
    // of a running copy. A later entry is a member waiting to leave, such as one a spare has
    // replaced.
    const bool lostHalf = mirror.members.size() < 2 || mirror.members[0] == lost || mirror.members[1] == lost;
    // While a usable member holds the whole data, the mirror stays in
    // service and the lost member misses what is written from now on. The
    // last such member keeps its standing: nothing can be written without it.
    const bool wholeRemains = std::any_of(mirror.members.begin(), mirror.members.end(), [&](Uid m) {
        return m != lost && IsUsable(state, m) && IsWhole(mirror, m);
    });
    if (wholeRemains) MarkIncomplete(mirror, lost);
    // A copy goes on when neither of its halves was lost.
    if (mirror.state == DeviceState_Synchronizing && !lostHalf) return;
    // ArrangeMirror never answers Synchronizing, so a copy that lost a half ends here:
    // LiveCopyMirror finds no mirror for its handle any more, and ValidateMirrorCopy refuses.
    ClearCopyOwner(mirror);
    int32_t next = ArrangeMirror(state, mirror);
    // Critical means one whole member and nothing to copy onto, the one case where the spare
    // helps. A Disabled mirror has no source to fill it from, so the spare stays where it is.
    if (next == DeviceState_Critical && mirror.spare != kNoUid && IsUsable(state, mirror.spare)) {
        // The spare takes the lost member's place and is copied onto.
        mirror.members.insert(mirror.members.begin() + 1, mirror.spare);
        MarkIncomplete(mirror, mirror.spare);
        mirror.spare = kNoUid;
        next = ArrangeMirror(state, mirror);
    }
    mirror.state = next;
    // The parent hears of the loss only when the mirror turns Disabled, not on a further loss
    // while it already is.
    if (next == DeviceState_Disabled && !wasDisabled) PropagateLoss(state, mirror.uid);
}

// Climbs one level at a time and stops where an array stays in service. In a RAID 0/1 a failed
// disk disables its stripe, the stripe counts as a lost member of the mirror, and the mirror goes
// on with its other half. Losing a spare changes no array's state.
void PropagateLoss(AdapterState& state, Uid lost) {
    const Uid parent = state.ParentOf(lost);
    SimArray* array = state.FindArray(parent);
    if (!array || array->spare == lost) return;
    if (array->kind == ArrayKind::Mirror) {
        MirrorLostMember(state, *array, lost);
        return;
    }
    // A stripe or span has no second copy, so one lost member disables it. If it was Disabled
    // before, its parent has been told already and the climb ends.
    if (array->state != DeviceState_Disabled) {
        array->state = DeviceState_Disabled;
        PropagateLoss(state, array->uid);
    }
}

// A member came back (a disk plugged in again).
void PropagateGain(AdapterState& state, Uid gained) {
    const Uid parent = state.ParentOf(gained);
    SimArray* array = state.FindArray(parent);
    if (!array || array->spare == gained) return;
    if (array->kind == ArrayKind::Mirror) {
        // A running copy goes on; the returning member waits for the next.
        if (array->state == DeviceState_Synchronizing || array->state == DeviceState_Normal) return;
        // A returning member keeps its standing: one that went while another
        // held the data is stale and becomes a target, never a source.
        const bool wasDisabled = array->state == DeviceState_Disabled;
        // ArrangeMirror reads the old state, so the new one is stored only after it returns.
        array->state = ArrangeMirror(state, *array);
        if (wasDisabled && array->state != DeviceState_Disabled) PropagateGain(state, array->uid);
        return;
    }
    // A stripe or span needs all its members: with two disks missing, the first to return leaves
    // it Disabled and the second makes it Normal.
    const bool allUsable = std::all_of(array->members.begin(), array->members.end(),
                                       [&state](Uid m) { return IsUsable(state, m); });
    if (allUsable && array->state == DeviceState_Disabled) {
        array->state = DeviceState_Normal;
        PropagateGain(state, array->uid);
    }
}

// Tells whether an array is free to become a member of a new one. It says nothing about health;
// CreateMirror and CreateRaid10 test the state themselves, each with its own rule.
bool CheckTopLevelArray(const AdapterState& state, Uid uid, std::string& why) {
    const SimArray* a = state.FindArray(uid);
    if (!a) {
        why = "no such array";
        return false;
    }
    if (a->parent != kNoUid) {
        why = NameOf(state, uid) + " is a member of another array";
        return false;
    }
    if (a->locked) {
        why = NameOf(state, uid) + " is locked (not available)";
        return false;
    }
    return true;
}

}  // namespace

// Counts the area before DATA_FIRST_SECTOR once and adds the whole blocks each member holds behind
// it. With code 5 a block is 1 << 5 = 32 sectors; two members of DATA_FIRST_SECTOR + 100 give 96
// sectors each, so DATA_FIRST_SECTOR + 192 in all. Zero means no usable capacity. The code must
// have been range-checked before, since it is used as a shift count.
uint32_t StripeCapacity(uint32_t smallestMember, size_t memberCount, int32_t blockSizeCode) {
    const uint32_t block = 1u << blockSizeCode;
    // Also keeps the subtraction below from wrapping. The bound itself is refused: a member must
    // be larger than DATA_FIRST_SECTOR plus one block.
    if (smallestMember <= DATA_FIRST_SECTOR + block) return 0;
    const uint64_t perMember = (smallestMember - DATA_FIRST_SECTOR) / block * block;
    // Computed in 64 bits, so a total too large for a 32-bit sector number is noticed instead of
    // wrapping to a small one.
    const uint64_t total = DATA_FIRST_SECTOR + perMember * memberCount;
    return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

// The reverse of StripeCapacity: the least a replacement disk must hold. The DATA_FIRST_SECTOR +
// 192 of two members gives DATA_FIRST_SECTOR + 96, so a disk slightly smaller than the original
// 100-sector one still fits. An empty stripe answers 0 before the division by its member count.
uint32_t StripeMemberNeed(const SimArray& stripe) {
    if (stripe.members.empty()) return 0;
    return DATA_FIRST_SECTOR + (stripe.capacity - DATA_FIRST_SECTOR) / static_cast<uint32_t>(stripe.members.size());
}

// The first member counts in full, each later one without DATA_FIRST_SECTOR - 1 sectors. Members
// of 1000 and 800 sectors give 1801 - DATA_FIRST_SECTOR. A sum beyond 32 bits answers 0, which
// CreateSpan takes as a refusal.
uint32_t SpanCapacity(const std::vector<uint32_t>& members) {
    uint64_t total = 0;
    for (size_t i = 0; i < members.size(); ++i) total += members[i] - (i == 0 ? 0 : DATA_FIRST_SECTOR - 1);
    return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

// Tells whether a disk can be put into an array: a hard disk, plugged in, Normal and in no array
// yet. `bootableAllowed` is for the one position whose data stays in place, a mirror's source or a
// span's first disk. Capacity is left to the callers.
bool CheckFreeDisk(const AdapterState& state, Uid disk, std::string& why, bool bootableAllowed) {
    const SimDevice* d = state.FindDevice(disk);
    if (!d) {
        why = "no such disk";
        return false;
    }
    const std::string name = NameOf(state, disk);
    if (d->deviceClass != DeviceClass::HardDisk) {
        why = name + " is not a hard disk";
        return false;
    }
    if (!d->present) {
        why = name + " is unplugged";
        return false;
    }
    if (d->state != DeviceState_Normal) {
        why = name + " is not Normal";
        return false;
    }
    if (d->bootable && !bootableAllowed) {
        why = name + " is bootable";
        return false;
    }
    // ParentOf finds the mirror of a spare too, so spares are refused by this test; IsSpare only
    // chooses the wording.
    if (state.ParentOf(disk) != kNoUid) {
        why = name + (state.IsSpare(disk) ? " is a spare disk" : " belongs to an array");
        return false;
    }
    return true;
}

// Checks a name for a new array (`renamed` is kNoUid) or an existing one, which is left out of the
// comparison so that it may keep its own name. The length counts bytes, so a character that UTF-8
// stores in two bytes counts twice.
bool CheckArrayName(const AdapterState& state, const std::string& name, Uid renamed, std::string& why) {
    if (name.size() > ARRAY_NAME_MAX) {
        why = "the name is longer than " + std::to_string(ARRAY_NAME_MAX) + " bytes";
        return false;
    }
    // The state file holds text only.
    if (!utf8::is_valid(name.begin(), name.end())) {
        why = "the name is not UTF-8";
        return false;
    }
    // A name reaches texts, lists and the event log: a line break or TAB
    // in it could end a line and forge what follows.
    if (HoldsControlCharacter(name)) {
        why = "the name holds a control character";
        return false;
    }
    // An array inside another is not named at the top level.
    const SimArray* self = state.FindArray(renamed);
    // Any number of arrays may be unnamed. Uniqueness holds among top-level arrays only: a member
    // array may repeat a name, and its own name blocks nobody.
    if (name.empty() || (self && self->parent != kNoUid)) return true;
    for (const SimArray& other : state.arrays)
        if (other.uid != renamed && other.parent == kNoUid && other.name == name) {
            why = "the name '" + name + "' is taken by another array";
            return false;
        }
    return true;
}

// The order of `members` gives the roles: source, target, optional spare. Every check comes before
// NewArray, so a refusal leaves the state as it was.
Uid CreateMirror(AdapterState& state, const std::vector<Uid>& members, const std::string& name, ChangeSet& changes,
                 std::string& why) {
    if (!CheckArrayName(state, name, kNoUid, why)) return kNoUid;
    if (members.size() < 2 || members.size() > 3) {
        why = "a mirror takes a source, a target and an optional spare";
        return kNoUid;
    }
    if (!Distinct(members, why)) return kNoUid;
    // One array among the first two is enough to choose the RAID 0/1 rules, so a disk paired with
    // a stripe is refused in the loop below.
    const bool ofStripes = state.FindArray(members[0]) || state.FindArray(members[1]);
    if (ofStripes) {
        if (members.size() != 2) {
            why = "a RAID 0/1 takes two stripes and no spare";
            return kNoUid;
        }
        for (Uid m : members) {
            const SimArray* s = state.FindArray(m);
            if (!s || s->kind != ArrayKind::Stripe) {
                why = "a RAID 0/1 is made of two RAID 0 arrays";
                return kNoUid;
            }
            if (!CheckTopLevelArray(state, m, why)) return kNoUid;
            if (s->state != DeviceState_Normal) {
                why = NameOf(state, m) + " is not Normal";
                return kNoUid;
            }
            // Keeps nesting at one array inside another; CreateRaid10 holds the same line by
            // taking plain mirrors only.
            if (std::any_of(s->members.begin(), s->members.end(), [&](Uid x) { return state.FindArray(x); })) {
                why = NameOf(state, m) + " is a stripe over mirrors";
                return kNoUid;
            }
        }
    } else {
        // A bootable source keeps its data: the console creates such a
        // mirror by duplication.
        for (size_t i = 0; i < members.size(); ++i)
            if (!CheckFreeDisk(state, members[i], why, i == 0)) return kNoUid;
    }
    // The source sets the capacity. A larger target or spare is accepted and its surplus stays
    // unused; a smaller one could not take the whole copy.
    const uint32_t capacity = CapacityOf(state, members[0]);
    for (size_t i = 1; i < members.size(); ++i)
        if (CapacityOf(state, members[i]) < capacity) {
            why = NameOf(state, members[i]) + " is smaller than the source";
            return kNoUid;
        }
    SimArray& mirror = NewArray(state, ArrayKind::Mirror, name);
    const Uid uid = mirror.uid;
    mirror.layout = ofStripes ? ArrayLayout_Raid01 : ArrayLayout_PlainMirror;
    mirror.capacity = capacity;
    mirror.state = DeviceState_NeedsRebuild;  // halves agree once copied or validated
    // Holds until the first validation. Meanwhile ValidateMirrorCopy may accept the mirror without
    // a copy, and RemoveArray allows the mode for an abandoned duplicate.
    mirror.pendingCreation = true;
    mirror.members = {members[0], members[1]};
    // The target holds nothing yet and must not serve as a source. If the source is unplugged
    // before the first copy, the mirror turns Disabled instead of carrying on with the target, and
    // goes back to NeedsRebuild when the source returns.
    mirror.incomplete = {members[1]};
    // The spare is kept out of `members`, so ArrangeMirror does not count it until
    // MirrorLostMember moves it in.
    if (members.size() == 3) mirror.spare = members[2];
    for (Uid m : members) Join(state, m, uid, changes);
    if (ofStripes)
        for (Uid m : members) state.FindArray(m)->layout = ArrayLayout_Raid01;
    return uid;
}

// The smallest disk decides what every member contributes, so surplus on the larger ones is
// unused. The members keep the order they were given in.
Uid CreateStripe(AdapterState& state, const std::vector<Uid>& members, int32_t blockSizeCode, const std::string& name,
                 ChangeSet& changes, std::string& why) {
    if (!CheckArrayName(state, name, kNoUid, why)) return kNoUid;
    if (blockSizeCode < BLOCK_SIZE_CODE_16K || blockSizeCode > BLOCK_SIZE_CODE_64K) {
        why = "the block size code must be 5, 6 or 7";
        return kNoUid;
    }
    if (members.size() < 2 || members.size() > kMaxArrayMembers) {
        why = "a RAID 0 takes 2 to " + std::to_string(kMaxArrayMembers) + " disks";
        return kNoUid;
    }
    if (!Distinct(members, why)) return kNoUid;
    uint32_t smallest = UINT32_MAX;
    for (Uid m : members) {
        if (!CheckFreeDisk(state, m, why)) return kNoUid;
        smallest = std::min(smallest, CapacityOf(state, m));
    }
    const uint32_t capacity = StripeCapacity(smallest, members.size(), blockSizeCode);
    if (capacity == 0) {
        why = "the disks are too small or too large for this stripe";
        return kNoUid;
    }
    SimArray& stripe = NewArray(state, ArrayKind::Stripe, name);
    const Uid uid = stripe.uid;
    stripe.blockSizeCode = blockSizeCode;
    stripe.capacity = capacity;
    stripe.members = members;
    for (Uid m : members) Join(state, m, uid, changes);
    return uid;
}

// The capacities are gathered in member order because SpanCapacity treats the first one
// differently. Unlike in a stripe, disks of different sizes each add their own length.
Uid CreateSpan(AdapterState& state, const std::vector<Uid>& members, const std::string& name, ChangeSet& changes,
               std::string& why) {
    if (!CheckArrayName(state, name, kNoUid, why)) return kNoUid;
    if (members.size() < 2 || members.size() > kMaxArrayMembers) {
        why = "a JBOD takes 2 to " + std::to_string(kMaxArrayMembers) + " disks";
        return kNoUid;
    }
    if (!Distinct(members, why)) return kNoUid;
    std::vector<uint32_t> capacities;
    // Only the first disk, where the volume starts, may be bootable.
    for (size_t i = 0; i < members.size(); ++i) {
        if (!CheckFreeDisk(state, members[i], why, i == 0)) return kNoUid;
        capacities.push_back(CapacityOf(state, members[i]));
    }
    const uint32_t capacity = SpanCapacity(capacities);
    if (capacity == 0) {
        why = "the JBOD would exceed the largest capacity the adapter addresses";
        return kNoUid;
    }
    SimArray& span = NewArray(state, ArrayKind::Span, name);
    const Uid uid = span.uid;
    span.capacity = capacity;
    span.members = members;
    for (Uid m : members) Join(state, m, uid, changes);
    return uid;
}

// Builds a stripe whose members are mirrors; its kind is Stripe like that of a plain RAID 0, and
// only the members tell them apart. A mirror still waiting for a rebuild is accepted, a Critical
// one is not. The limit is half of kMaxArrayMembers because each mirror brings two disks.
Uid CreateRaid10(AdapterState& state, const std::vector<Uid>& mirrors, int32_t blockSizeCode, const std::string& name,
                 ChangeSet& changes, std::string& why) {
    if (!CheckArrayName(state, name, kNoUid, why)) return kNoUid;
    if (blockSizeCode < BLOCK_SIZE_CODE_16K || blockSizeCode > BLOCK_SIZE_CODE_64K) {
        why = "the block size code must be 5, 6 or 7";
        return kNoUid;
    }
    if (mirrors.size() < 2 || mirrors.size() > kMaxArrayMembers / 2) {
        why = "a RAID 1/0 takes 2 to " + std::to_string(kMaxArrayMembers / 2) + " mirrors";
        return kNoUid;
    }
    if (!Distinct(mirrors, why)) return kNoUid;
    uint32_t smallest = UINT32_MAX;
    for (Uid m : mirrors) {
        const SimArray* a = state.FindArray(m);
        if (!a || a->kind != ArrayKind::Mirror || a->layout != ArrayLayout_PlainMirror) {
            why = "a RAID 1/0 is made of RAID 1 arrays";
            return kNoUid;
        }
        if (!CheckTopLevelArray(state, m, why)) return kNoUid;
        if (a->state != DeviceState_Normal && a->state != DeviceState_NeedsRebuild) {
            why = NameOf(state, m) + " is neither Normal nor waiting for a rebuild";
            return kNoUid;
        }
        if (a->bootable) {
            why = NameOf(state, m) + " is bootable";
            return kNoUid;
        }
        smallest = std::min(smallest, a->capacity);
    }
    const uint32_t capacity = StripeCapacity(smallest, mirrors.size(), blockSizeCode);
    if (capacity == 0) {
        why = "the mirrors are too small for this stripe";
        return kNoUid;
    }
    SimArray& stripe = NewArray(state, ArrayKind::Stripe, name);
    const Uid uid = stripe.uid;
    stripe.blockSizeCode = blockSizeCode;
    stripe.capacity = capacity;
    stripe.members = mirrors;
    for (Uid m : mirrors) Join(state, m, uid, changes);
    return uid;
}

// Removes a top-level array and frees what it held. `mode` is looked at for mirrors only. A copy
// run by this same owner is not refused here, so the caller has to rule it out first.
bool RemoveArray(AdapterState& state, Uid uid, ArrayKind kind, int32_t mode, ChangeSet& changes, std::string& why) {
    const SimArray* found = state.FindArray(uid);
    if (!found || found->kind != kind) {
        why = "no such array of this kind";
        return false;
    }
    if (found->parent != kNoUid) {
        why = NameOf(state, uid) + " is a member of another array; remove that one";
        return false;
    }
    if (kind == ArrayKind::Mirror) {
        if (mode != RemoveMirror_Delete && mode != RemoveMirror_AbandonedDuplicate) {
            why = "unknown removal mode " + std::to_string(mode);
            return false;
        }
        if (mode == RemoveMirror_AbandonedDuplicate && !found->pendingCreation) {
            why = NameOf(state, uid) + " is no unfinished creation";
            return false;
        }
    }
    if (found->state == DeviceState_Synchronizing && OtherOwnerAlive(*found)) {
        why = NameOf(state, uid) + " is being copied by process " + std::to_string(found->syncOwnerPid);
        return false;
    }
    // A copy, because the erase below destroys the record `found` points to while its spare is
    // still needed.
    const SimArray array = *found;
    // A RAID 0/1 takes its stripes with it; a stripe over mirrors leaves them.
    std::vector<Uid> removed{uid};
    std::vector<Uid> freed;
    // Sorts the members into arrays that vanish and members that are set free. A mirror of stripes
    // {a, b} and {c, d} removes three arrays and frees four disks; a stripe over two mirrors
    // removes only itself and frees the two mirrors, which live on as top-level arrays.
    for (Uid m : array.members) {
        const SimArray* member = state.FindArray(m);
        if (member && array.kind == ArrayKind::Mirror) {
            removed.push_back(m);
            freed.insert(freed.end(), member->members.begin(), member->members.end());
        } else {
            freed.push_back(m);
        }
    }
    if (array.spare != kNoUid) freed.push_back(array.spare);
    state.arrays.erase(std::remove_if(state.arrays.begin(), state.arrays.end(),
                                      [&removed](const SimArray& a) {
                                          return std::find(removed.begin(), removed.end(), a.uid) != removed.end();
                                      }),
                       state.arrays.end());
    // Runs after the erase, so Release meets only disks and arrays that remain in the state.
    for (Uid m : freed) Release(state, m, changes);
    return true;
}

// Puts a new disk in the place of a failed one. A plain mirror gets it as its new target; in a
// RAID 0/1 it goes into the broken stripe. In both cases the data arrives only with the next copy.
bool AddMirrorDisk(AdapterState& state, Uid mirrorUid, Uid disk, ChangeSet& changes, std::string& why) {
    SimArray* mirror = state.FindArray(mirrorUid);
    if (!mirror || mirror->kind != ArrayKind::Mirror) {
        why = "no such mirror";
        return false;
    }
    if (mirror->state != DeviceState_Critical) {
        why = NameOf(state, mirrorUid) + " is not Critical; only a degraded mirror takes a disk";
        return false;
    }
    if (mirror->locked) {
        why = NameOf(state, mirrorUid) + " is locked (not available)";
        return false;
    }
    if (!CheckFreeDisk(state, disk, why)) return false;
    const uint32_t diskCapacity = CapacityOf(state, disk);
    if (mirror->layout != ArrayLayout_Raid01) {
        if (diskCapacity < mirror->capacity) {
            why = NameOf(state, disk) + " is smaller than the mirror";
            return false;
        }
        // A Critical mirror has one usable member, which holds the whole data. With B alive and A
        // failed, adding D gives members {B, D} with D incomplete, so the state becomes
        // NeedsRebuild; A is released.
        std::vector<Uid> gone;
        std::vector<Uid> kept;
        for (Uid m : mirror->members) (IsUsable(state, m) ? kept : gone).push_back(m);
        kept.push_back(disk);
        mirror->members = kept;
        mirror->incomplete.clear();
        for (Uid m : kept)
            if (m != kept.front()) MarkIncomplete(*mirror, m);
        mirror->state = ArrangeMirror(state, *mirror);
        for (Uid m : gone) changes.released.push_back(m);
        changes.joined.push_back(disk);
        return true;
    }
    // A RAID 0/1: the disk replaces a failed disk of the broken stripe.
    for (Uid half : mirror->members) {
        SimArray* stripe = state.FindArray(half);
        if (!stripe || IsUsable(state, half)) continue;
        // One call replaces one disk. A stripe that lost two stays Disabled, and its mirror
        // Critical, until a second call fills the other place.
        for (Uid& member : stripe->members) {
            if (IsUsable(state, member)) continue;
            if (diskCapacity < StripeMemberNeed(*stripe)) {
                why = NameOf(state, disk) + " is smaller than the stripe's members";
                return false;
            }
            changes.released.push_back(member);
            // `member` is a reference into the stripe, so the new disk takes over the exact
            // position of the failed one.
            member = disk;
            changes.joined.push_back(disk);
            if (std::all_of(stripe->members.begin(), stripe->members.end(),
                            [&state](Uid m) { return IsUsable(state, m); })) {
                // Set before ArrangeMirror runs, which asks whether this half is usable and would
                // otherwise rank it with the failed ones.
                stripe->state = DeviceState_Normal;
                // The stripe missed what was written meanwhile: it is copied onto.
                MarkIncomplete(*mirror, half);
                mirror->state = ArrangeMirror(state, *mirror);
                // The stripe's other disks are listed as joined again too, now that it is back in
                // the mirror; the new disk is on the list already.
                for (Uid leaf : state.LeafDisks(half))
                    if (leaf != disk) changes.joined.push_back(leaf);
            }
            return true;
        }
    }
    why = NameOf(state, mirrorUid) + " has no failed disk to replace";
    return false;
}

// Only records the disk and keeps it from other uses; nothing is copied onto it until
// MirrorLostMember gives it a lost member's place. A mirror being copied or waiting for a rebuild
// accepts one as well.
bool AddSpareDisk(AdapterState& state, Uid mirrorUid, Uid disk, ChangeSet& changes, std::string& why) {
    SimArray* mirror = state.FindArray(mirrorUid);
    if (!mirror || mirror->kind != ArrayKind::Mirror) {
        why = "no such mirror";
        return false;
    }
    if (mirror->layout != ArrayLayout_PlainMirror) {
        why = "only a plain two-disk mirror takes a spare disk";
        return false;
    }
    if (mirror->spare != kNoUid) {
        why = NameOf(state, mirrorUid) + " already has a spare disk";
        return false;
    }
    if (mirror->locked) {
        why = NameOf(state, mirrorUid) + " is locked (not available)";
        return false;
    }
    if (mirror->state == DeviceState_Critical || mirror->state == DeviceState_Disabled) {
        why = NameOf(state, mirrorUid) + " is degraded; add a mirror disk instead";
        return false;
    }
    if (!CheckFreeDisk(state, disk, why)) return false;
    if (CapacityOf(state, disk) < mirror->capacity) {
        why = NameOf(state, disk) + " is smaller than the mirror";
        return false;
    }
    mirror->spare = disk;
    changes.joined.push_back(disk);
    return true;
}

bool RemoveSpareDisk(AdapterState& state, Uid disk, ChangeSet& changes, std::string& why) {
    // An array without a spare holds kNoUid in `spare`, so without the second test kNoUid would
    // match the first such array and count as a successful removal.
    for (auto& a : state.arrays)
        if (a.spare == disk && disk != kNoUid) {
            a.spare = kNoUid;
            changes.released.push_back(disk);
            return true;
        }
    why = "the disk is no spare disk";
    return false;
}

bool SetArrayName(AdapterState& state, Uid uid, const std::string& name, std::string& why) {
    SimArray* a = state.FindArray(uid);
    if (!a) {
        why = "no such array";
        return false;
    }
    if (!CheckArrayName(state, name, uid, why)) return false;
    a->name = name;
    return true;
}

// Sets class and mode together, once the mode lies between 0 and the device's maximum for that
// class. With a maximum of 5, mode 5 is accepted and 6 refused; a maximum below 0 refuses every
// mode.
bool SetTransferMode(AdapterState& state, Uid uid, int32_t classCode, int32_t mode, std::string& why) {
    SimDevice* d = state.FindDevice(uid);
    if (!d || !d->present) {
        why = "no such device";
        return false;
    }
    int32_t transferClass;
    int32_t max;
    switch (classCode) {
        case TransferClassCode_Pio: transferClass = TransferClass_Pio; max = d->transfer.maxPio; break;
        case TransferClassCode_MultiwordDma: transferClass = TransferClass_MultiwordDma; max = d->transfer.maxMwDma; break;
        case TransferClassCode_UltraDma: transferClass = TransferClass_UltraDma; max = d->transfer.maxUltraDma; break;
        default: why = "unknown transfer class code " + std::to_string(classCode); return false;
    }
    if (mode < 0 || mode > max) {
        why = "mode " + std::to_string(mode) + " is beyond what " + NameOf(state, uid) + " supports";
        return false;
    }
    d->transfer.transferClass = transferClass;
    d->transfer.mode = mode;
    return true;
}

// The disk stays plugged in and in its array, but is Disabled. Its state has to change before
// PropagateLoss, because the arrays above judge their members by IsUsable.
bool FailDisk(AdapterState& state, Uid uid, std::string& why) {
    SimDevice* d = state.FindDevice(uid);
    if (!d) {
        why = "no such device";
        return false;
    }
    if (!d->present || d->state == DeviceState_Disabled) {
        why = NameOf(state, uid) + " has already failed or is unplugged";
        return false;
    }
    d->state = DeviceState_Disabled;
    PropagateLoss(state, uid);
    return true;
}

bool UnplugDisk(AdapterState& state, Uid uid, std::string& why) {
    SimDevice* d = state.FindDevice(uid);
    if (!d) {
        why = "no such device";
        return false;
    }
    if (!d->present) {
        why = NameOf(state, uid) + " is unplugged already";
        return false;
    }
    // Read before the fields change. A disk that had failed earlier was reported to its arrays
    // then, so pulling it out must not count as a second loss.
    const bool wasUsable = IsUsable(state, uid);
    d->present = false;
    d->state = DeviceState_Disabled;
    if (wasUsable) PropagateLoss(state, uid);
    return true;
}

bool PlugDisk(AdapterState& state, Uid uid, std::string& why) {
    SimDevice* d = state.FindDevice(uid);
    if (!d) {
        why = "no such device";
        return false;
    }
    if (d->present) {
        why = NameOf(state, uid) + " is plugged in already";
        return false;
    }
    d->present = true;
    // A disk that had failed also comes back Normal once it has been unplugged and plugged in. Its
    // array never dropped it, so PropagateGain still finds the parent, and a mirror treats it as a
    // target if it missed writes.
    d->state = DeviceState_Normal;
    PropagateGain(state, uid);
    return true;
}

// Relies on the order ArrangeMirror leaves. The two uids are filled in even when the answer is
// false because a half is unusable, but stay untouched when there is no mirror with two members.
bool MirrorHalves(const AdapterState& state, Uid mirrorUid, Uid& source, Uid& target) {
    const SimArray* mirror = state.FindArray(mirrorUid);
    if (!mirror || mirror->kind != ArrayKind::Mirror || mirror->members.size() < 2) return false;
    source = mirror->members[0];
    target = mirror->members[1];
    return IsUsable(state, source) && IsUsable(state, target);
}

// Gives a copy record a number to recognise a half by: a disk's own uid, or for a stripe an FNV-1a
// hash of its disks' uids, taken byte by byte from the low end. Replacing a disk or changing the
// order feeds different bytes into the hash.
uint32_t HalfIdentity(const AdapterState& state, Uid half) {
    if (state.FindDevice(half)) return half;
    constexpr uint32_t kFnvOffset = 2166136261u;
    constexpr uint32_t kFnvPrime = 16777619u;
    uint32_t hash = kFnvOffset;
    for (Uid leaf : state.LeafDisks(half))
        for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((leaf >> shift) & 0xffu)) * kFnvPrime;
    // Zero is kept free because InterruptedCopyOf reads a source of 0 as no known half.
    return hash == 0 ? 1 : hash;
}

// Adds up the write counts of a half's disks. Counts of 3 and 4 give 7; one more write gives 8,
// and an interrupted copy recorded at 7 is no longer resumable. The sum may wrap, which does no
// harm to a comparison for equality.
uint32_t HalfDataWrites(const AdapterState& state, Uid half) {
    uint32_t sum = 0;
    for (Uid leaf : state.LeafDisks(half))
        if (const SimDevice* d = state.FindDevice(leaf)) sum += d->dataWrites;
    return sum;
}

// WritePhysical calls this before it writes and gives up when it fails, so a count may run ahead
// of the data but not behind it.
bool CountDataWrite(AdapterState& state, Uid disk) {
    SimDevice* d = state.FindDevice(disk);
    if (!d) return false;
    ++d->dataWrites;
    return true;
}

// Claims the mirror for a copy by this owner. A Synchronizing mirror can be claimed again when its
// other owner is dead, and a Normal one may be copied afresh.
bool BeginMirrorCopy(AdapterState& state, Uid mirrorUid, std::string& why) {
    SimArray* mirror = state.FindArray(mirrorUid);
    if (!mirror || mirror->kind != ArrayKind::Mirror) {
        why = "no such mirror";
        return false;
    }
    if (mirror->locked) {
        why = NameOf(state, mirrorUid) + " is locked (not available)";
        return false;
    }
    if (mirror->state == DeviceState_Synchronizing && OtherOwnerAlive(*mirror)) {
        why = NameOf(state, mirrorUid) + " is being copied by process " + std::to_string(mirror->syncOwnerPid);
        return false;
    }
    if (mirror->state == DeviceState_Critical || mirror->state == DeviceState_Disabled) {
        why = NameOf(state, mirrorUid) + " lacks a healthy half";
        return false;
    }
    Uid source, target;
    if (!MirrorHalves(state, mirrorUid, source, target)) {
        why = NameOf(state, mirrorUid) + " lacks a healthy half";
        return false;
    }
    // Copying from a source that lacks data would spread the gap to the target.
    if (!IsWhole(*mirror, source)) {
        why = NameOf(state, mirrorUid) + " has no member holding its whole data";
        return false;
    }
    mirror->state = DeviceState_Synchronizing;
    SetOwnerHere(*mirror);
    return true;
}

// Ends a copy by declaring the mirror Normal, provided it is still Synchronizing, still owned here
// and both halves are usable. An incomplete target with `targetCopied` false is refused in an
// ordinary rebuild but accepted while `pendingCreation` holds.
bool ValidateMirrorCopy(AdapterState& state, Uid mirrorUid, bool targetCopied, ChangeSet& changes,
                        std::string& why) {
    SimArray* mirror = state.FindArray(mirrorUid);
    if (!mirror || mirror->kind != ArrayKind::Mirror) {
        why = "no such mirror";
        return false;
    }
    if (mirror->state != DeviceState_Synchronizing) {
        why = NameOf(state, mirrorUid) + " is no longer being copied (a half failed?)";
        return false;
    }
    if (!OwnedHere(*mirror)) {
        why = NameOf(state, mirrorUid) + " is being copied anew by another driver instance";
        return false;
    }
    Uid source, target;
    if (!MirrorHalves(state, mirrorUid, source, target)) {
        why = NameOf(state, mirrorUid) + " lacks a healthy half";
        return false;
    }
    // A target still missing data stays one until a copy reached its end;
    // only a creation never validated may be declared whole as it is.
    if (!IsWhole(*mirror, source) || (!IsWhole(*mirror, target) && !targetCopied && !mirror->pendingCreation)) {
        why = NameOf(state, mirrorUid) + "'s target was not copied in full";
        return false;
    }
    // Members that failed and were replaced leave the array now.
    std::vector<Uid> kept{source, target};
    for (Uid m : mirror->members)
        if (m != source && m != target) changes.released.push_back(m);
    // Finishes what a spare began: {B, S, A} with A failed becomes {B, S}, A is on the released
    // list, and both remaining members count as whole.
    mirror->members = kept;
    mirror->incomplete.clear();
    mirror->state = DeviceState_Normal;
    mirror->pendingCreation = false;
    ClearCopyOwner(*mirror);
    return true;
}

// Gives up a copy without touching `incomplete`, so a target that lacked data still does. False
// means nothing was changed: the mirror is gone, belongs to another owner, or is neither
// Synchronizing nor owned.
bool AbortMirrorCopy(AdapterState& state, Uid mirrorUid) {
    SimArray* mirror = state.FindArray(mirrorUid);
    if (!mirror) return false;
    if (mirror->syncOwnerPid != 0 && !OwnedHere(*mirror)) return false;
    if (mirror->state != DeviceState_Synchronizing && mirror->syncOwnerPid == 0) return false;
    // Only a running copy falls back to NeedsRebuild. If the state has moved on, say to Critical,
    // it stays and just the owner is cleared.
    if (mirror->state == DeviceState_Synchronizing) mirror->state = DeviceState_NeedsRebuild;
    mirror->syncOwnerPid = 0;
    mirror->syncOwnerToken = 0;
    mirror->syncOwnerStart = 0;
    return true;
}

}  // namespace arvenza::sim
