// What the adapter allows and what each change does to the configuration:
// creation and removal of arrays, member and spare changes, and how a disk
// failing, leaving or coming back moves the state of the arrays above it.
// Pure functions on AdapterState; a refusal returns false (or kNoUid) with
// the reason in `why` and leaves the state as it was.
#pragma once

#include <string>
#include <vector>

#include "sim_model.h"

namespace arvenza::sim {

// Disks whose configuration sector must be rewritten after a change.
struct ChangeSet {
    std::vector<Uid> joined;    // now in an array (or its spare)
    std::vector<Uid> released;  // left their array
};

inline constexpr int kMaxArrayMembers = 8;

// Stripe capacity: the first 10 sectors stay the first member's (boot
// sector and metadata); from sector 10 on blocks go round the members'
// data areas, which also start at sector 10.
uint32_t StripeCapacity(uint32_t smallestMember, size_t memberCount, int32_t blockSizeCode);
// Sectors a member of a stripe needs to hold its share.
uint32_t StripeMemberNeed(const SimArray& stripe);
// JBOD: the members in order; each after the first gives up its metadata.
uint32_t SpanCapacity(const std::vector<uint32_t>& members);

// `bootableAllowed`: the disk may carry the bootable flag (the source of a
// mirror, the first disk of a JBOD).
bool CheckFreeDisk(const AdapterState& state, Uid disk, std::string& why, bool bootableAllowed = false);
// A name the adapter stores: UTF-8 with no control character that fits the
// name field, and, for a new or top-level array, no other top-level
// array's (`renamed`: the array taking the name; kNoUid for a new one). Checked in
// the same locked change that stores it, so two programs cannot both take
// a name. An empty name stands for "unnamed" and is never taken.
bool CheckArrayName(const AdapterState& state, const std::string& name, Uid renamed, std::string& why);

Uid CreateMirror(AdapterState& state, const std::vector<Uid>& members, const std::string& name, ChangeSet& changes,
                 std::string& why);
Uid CreateStripe(AdapterState& state, const std::vector<Uid>& members, int32_t blockSizeCode, const std::string& name,
                 ChangeSet& changes, std::string& why);
Uid CreateSpan(AdapterState& state, const std::vector<Uid>& members, const std::string& name, ChangeSet& changes,
               std::string& why);
Uid CreateRaid10(AdapterState& state, const std::vector<Uid>& mirrors, int32_t blockSizeCode, const std::string& name,
                 ChangeSet& changes, std::string& why);

// Removes a top-level array of `kind`; mode only for mirrors
// (RemoveMirror_Delete, or RemoveMirror_AbandonedDuplicate for a mirror
// never validated since its creation).
bool RemoveArray(AdapterState& state, Uid array, ArrayKind kind, int32_t mode, ChangeSet& changes, std::string& why);

bool AddMirrorDisk(AdapterState& state, Uid mirror, Uid disk, ChangeSet& changes, std::string& why);
bool AddSpareDisk(AdapterState& state, Uid mirror, Uid disk, ChangeSet& changes, std::string& why);
bool RemoveSpareDisk(AdapterState& state, Uid disk, ChangeSet& changes, std::string& why);
bool SetArrayName(AdapterState& state, Uid array, const std::string& name, std::string& why);
bool SetTransferMode(AdapterState& state, Uid device, int32_t classCode, int32_t mode, std::string& why);

// Disk failures and hot plugs. Each returns false when the disk is not in a
// state the event applies to (e.g. plugging a disk that is present).
bool FailDisk(AdapterState& state, Uid disk, std::string& why);
bool UnplugDisk(AdapterState& state, Uid disk, std::string& why);
bool PlugDisk(AdapterState& state, Uid disk, std::string& why);

// The two halves of a mirror (source, target), or false when it has not two
// usable ones.
bool MirrorHalves(const AdapterState& state, Uid mirror, Uid& source, Uid& target);

// What a copy record (metadata_sectors.h) says of a half: its identity (a
// disk's uid, a stripe's hash of its disks' uids; never 0) and the sum of
// its disks' data-write counts.
uint32_t HalfIdentity(const AdapterState& state, Uid half);
uint32_t HalfDataWrites(const AdapterState& state, Uid half);
// A write to `disk`'s data that no copy onto its mirror makes.
bool CountDataWrite(AdapterState& state, Uid disk);

// The copy of a mirror's halves: begun (Synchronizing), validated (Normal,
// members that failed meanwhile leave the array) or aborted (NeedsRebuild).
// The copy's owner is this driver instance (OwnerHere).
bool BeginMirrorCopy(AdapterState& state, Uid mirror, std::string& why);
// Validating and aborting act only on a copy this driver instance owns: a
// copy that lost a half and was begun again elsewhere is no longer ours.
// AbortMirrorCopy returns false when it changed nothing.
// `targetCopied`: the copy reached the mirror's end (its valid flag was
// cleared); without it a target missing data cannot be declared whole.
bool ValidateMirrorCopy(AdapterState& state, Uid mirror, bool targetCopied, ChangeSet& changes, std::string& why);
bool AbortMirrorCopy(AdapterState& state, Uid mirror);

// The owner of a copy is a process, told by its id and its start (the
// boot and the start time the kernel keeps), so neither a process that
// ended and waits unreaped nor a process that got the id later (after a
// restart) passes for it; and a driver instance within that process.
//
// True when the owner recorded in `array` is a live process or another
// driver instance in this one.
bool OtherOwnerAlive(const SimArray& array);
// True when this driver instance owns the copy of `array`.
bool OwnedHere(const SimArray& array);
void SetOwnerHere(SimArray& array);
// A copy whose owner is gone (killed, or its abort could not be saved) is
// over: its mirror reads NeedsRebuild, so a start-up check and a rerun
// pick it up. Applied to every state read; changes only `state`.
void ReleaseDeadCopies(AdapterState& state);
// The start stamp of process `pid`; 0 when it does not run (gone, or
// ended and not yet reaped).
uint64_t ProcessStartStamp(int32_t pid);

}  // namespace arvenza::sim
