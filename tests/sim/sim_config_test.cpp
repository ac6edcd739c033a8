// Configuration changes of the simulated adapter: what creation and removal
// refuse, member order, spares, handles that go stale, names and modes.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/record_text.h"
#include "util/format.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value,
// "+s.state", before a check binds a reference to them.

std::vector<DeviceId> Ids(const SimAdapterFixture& sim, const std::vector<std::string>& locations) {
    // The result keeps the order of the given locations, which matters to creation: a mirror takes
    // its first disk as the source and the second as the target, and a span reports its members in
    // this order.
    std::vector<DeviceId> ids;
    for (const auto& l : locations) ids.push_back(sim.FindByLocation(l));
    return ids;
}

// Lists what the array reports, spares included, so the `mirror` preset gives three handles and
// not two. Handles can go stale, so call it again after a change that replaces them.
std::vector<DeviceId> MemberIds(const SimAdapterFixture& sim, DeviceId array) {
    std::vector<DeviceId> ids;
    for (const auto& e : sim.Members(array)) ids.push_back(e.id);
    return ids;
}

enum class Create { Mirror, Stripe, Span };

// Passes the list to the driver call for the chosen kind and returns the new array's handle, or
// DEVICE_ID_NONE when the driver refuses. The block size code reaches the driver for a stripe
// only; mirrors and spans ignore it.
DeviceId CreateArray(const SimAdapterFixture& sim, Create kind, const std::vector<DeviceId>& members,
                     int32_t blockSizeCode = BLOCK_SIZE_CODE_64K, const char* name = "") {
    const auto count = static_cast<int32_t>(members.size());
    switch (kind) {
        case Create::Mirror: return sim.driver()->DiskArray_CreateMirror(members.data(), count, name);
        case Create::Stripe: return sim.driver()->DiskArray_CreateStripping(members.data(), count, blockSizeCode, name);
        case Create::Span: return sim.driver()->DiskArray_CreateSpan(members.data(), count, name);
    }
    // Reached only by a value outside the enum; it then reads like a refusal.
    return DEVICE_ID_NONE;
}

// Each case starts from the `mirror` preset: RAID_1_0 of 1:1:1 + 1:2:1 with
// spare 1:1:2, free disks 1:2:2 (same size) and 1:3:1 (twice as large).
struct RefusedCase {
    const char* what;
    Create kind;
    std::vector<std::string> members;  // locations; "mirror" = the RAID 1, "none" = a made-up handle
    // Matters in the Stripe rows alone. Mirror and Span rows that give a number do so just to
    // reach the name behind it.
    int32_t blockSizeCode = BLOCK_SIZE_CODE_64K;
    const char* name = "";
};

// Each row breaks one rule and must be refused. The test then looks at the adapter again, because
// a call that returns no handle could still have claimed a disk or altered the existing mirror.
TEST(SimConfig, CreationRefusesWhatTheAdapterWould) {
    // Has ARRAY_NAME_SIZE characters before the terminator, so it cannot fit a field of that size.
    // The table keeps only its c_str() pointer, so this string must outlive `cases`.
    const std::string longName(ARRAY_NAME_SIZE, 'n');
    const RefusedCase cases[] = {
        {"member of an array", Create::Stripe, {"1:1:1", "1:2:2"}},
        {"spare disk", Create::Span, {"1:1:2", "1:2:2"}},
        {"disk given twice", Create::Stripe, {"1:2:2", "1:2:2"}},
        {"one disk", Create::Span, {"1:2:2"}},
        {"block size code 4", Create::Stripe, {"1:2:2", "1:3:1"}, 4},
        {"block size code 8", Create::Stripe, {"1:2:2", "1:3:1"}, 8},
        {"target smaller than the source", Create::Mirror, {"1:3:1", "1:2:2"}},
        {"an array as a disk", Create::Span, {"mirror", "1:2:2"}},
        {"made-up handle", Create::Mirror, {"none", "1:2:2"}},
        {"name of 32 bytes", Create::Mirror, {"1:2:2", "1:3:1"}, 7, longName.c_str()},
        {"name with a line break", Create::Mirror, {"1:2:2", "1:3:1"}, 7, "A\r\nE\t1/1/2026 0:0:0\tforged"},
        {"name with a TAB", Create::Span, {"1:2:2", "1:3:1"}, 7, "A\tB"},
    };
    for (const auto& c : cases) {
        // A new adapter for each row keeps an array created by mistake in one row from making the
        // next row fail or pass for the wrong reason.
        SimAdapterFixture sim("mirror", "4M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        std::vector<DeviceId> ids;
        for (const std::string& m : c.members)
            ids.push_back(m == "mirror" ? sim.FindArray("RAID_1_0") : m == "none" ? 0x00ABCDEFu : sim.FindByLocation(m));
        const std::string before = sim.ImagePath("1:2:2");
        EXPECT_EQ(DEVICE_ID_NONE, CreateArray(sim, c.kind, ids, c.blockSizeCode, c.name)) << c.what;
        // Nothing changed: the free disks are still free, under the same handle.
        EXPECT_EQ(DEVICE_ID_NONE, +sim.Status(sim.FindByLocation("1:2:2")).parent) << c.what;
        // Two halves and the spare: the existing mirror lost no member to the refused call.
        EXPECT_EQ(3u, MemberIds(sim, sim.FindArray("RAID_1_0")).size()) << c.what;
    }
}

// Walks one adapter through several refusals, so flags and states set on the way stay in force for
// the later steps.
TEST(SimConfig, DisksInOtherStatesOrKindsAreRefused) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const auto cd = sim.FindByLocation("2:1:1");
    // 1:1:1 is an ordinary disk that the last step accepts, which leaves the second member as the
    // reason for the refusal.
    EXPECT_EQ(DEVICE_ID_NONE, CreateArray(sim, Create::Span, {sim.FindByLocation("1:1:1"), cd}));
    // The flag is not taken back, so 1:1:2 is out of use from here and the steps below pair 1:1:1
    // with 1:2:1.
    ASSERT_EQ(0, sim.RunTool({"set-flag", "1:1:2", "bootable", "on"}));
    EXPECT_EQ(DEVICE_ID_NONE, CreateArray(sim, Create::Stripe, Ids(sim, {"1:1:1", "1:1:2"})));
    ASSERT_EQ(0, sim.RunTool({"set-state", "1:2:1", "critical"}));
    EXPECT_EQ(DEVICE_ID_NONE, CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:1", "1:2:1"})));
    ASSERT_EQ(0, sim.RunTool({"set-state", "1:2:1", "normal"}));
    // The same pair was refused two steps earlier; only the state of 1:2:1 differs, so the state
    // was what blocked it.
    EXPECT_NE(DEVICE_ID_NONE, CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:1", "1:2:1"})));
}

TEST(SimConfig, MembersComeInOrderAndTheSpareLast) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Deliberately not sorted by location; a driver that sorted its members would return 1:1:1
    // first and fail the comparison.
    const std::vector<std::string> order{"1:2:2", "1:1:1", "1:2:1"};
    uint32_t sum = 0;
    // Taken before the creation, while the disks are still free and report their own capacity.
    for (const auto& l : order) sum += sim.Status(sim.FindByLocation(l)).capacity;
    const DeviceId span = CreateArray(sim, Create::Span, Ids(sim, order), 0, "VOL");
    ASSERT_NE(DEVICE_ID_NONE, span);
    std::vector<std::string> members;  // member order is creation order, not location order
    for (DeviceId id : MemberIds(sim, span)) {
        const DeviceStatus m = sim.Status(id);
        // Status fields count from 0 and locations from 1: controller 0, channel 1, device 1
        // becomes "1:2:2".
        members.push_back(Format("%u:%u:%u", m.controller + 1, m.channel + 1, m.device + 1));
    }
    EXPECT_EQ(order, members);
    const DeviceStatus s = sim.Status(span);
    EXPECT_EQ(DeviceKind_Jbod, s.type);
    EXPECT_EQ("VOL", FieldText(s.arrayName));
    // With three members, two come after the first, so the span is 18 sectors smaller than the
    // sum.
    EXPECT_EQ(sum - 2 * 9, s.capacity);  // every member after the first keeps its 9 metadata sectors

    SimAdapterFixture mirror("mirror", "4M");
    ASSERT_TRUE(mirror.ok()) << mirror.error();
    const DeviceId raid1 = mirror.FindArray("RAID_1_0");
    const auto entries = mirror.Members(raid1);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(mirror.FindByLocation("1:1:1"), entries[0].id);
    EXPECT_EQ(mirror.FindByLocation("1:2:1"), entries[1].id);
    EXPECT_EQ(mirror.FindByLocation("1:1:2"), entries[2].id);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1}), (std::vector<int32_t>{entries[0].isSpare, entries[1].isSpare, entries[2].isSpare}));
    EXPECT_NE(0, mirror.Status(raid1).spare);
    EXPECT_EQ(1, mirror.Status(entries[2].id).spare);
    // A spare names the mirror as its parent just as the halves do; the spare flag is what tells
    // them apart.
    EXPECT_EQ(raid1, +mirror.Status(entries[2].id).parent);
    EXPECT_EQ(ArrayLayout_PlainMirror, mirror.Status(raid1).layout);
}

// Follows handles through a whole RAID 0/1 life. Joining an array replaces a member's handle,
// deleting an array ends its handle and those of its member stripes, and a rescan replaces the
// handle of a disk that did not change at all. Code that keeps a handle across such a step has to
// look the device up again.
TEST(SimConfig, HandlesChangeWithCreateDeleteAndRescan) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const auto pair1 = Ids(sim, {"1:1:1", "1:1:2"});
    const auto pair2 = Ids(sim, {"1:2:1", "1:2:2"});
    // The RAID 0/1 creation order: both stripes, then the mirror over them.
    const DeviceId first = CreateArray(sim, Create::Stripe, pair1);
    ASSERT_NE(DEVICE_ID_NONE, first);
    DeviceStatus s{};
    EXPECT_FALSE(sim.driver()->DiskArray_GetStatus(pair1[0], &s));  // joined an array: new handle
    EXPECT_TRUE(sim.driver()->DiskArray_GetStatus(pair2[0], &s));   // untouched disks keep theirs
    const DeviceId second = CreateArray(sim, Create::Stripe, pair2);
    ASSERT_NE(DEVICE_ID_NONE, second);
    // Creating the second stripe and renaming the first both leave `first` valid, so the two
    // handles can be passed together to the mirror creation below.
    EXPECT_TRUE(sim.driver()->DiskArray_GetStatus(first, &s));
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(first, "Array 1"));
    const DeviceId raid01 = CreateArray(sim, Create::Mirror, {first, second});
    ASSERT_NE(DEVICE_ID_NONE, raid01);
    EXPECT_EQ(ArrayLayout_Raid01, sim.Status(raid01).layout);
    EXPECT_FALSE(sim.driver()->DiskArray_GetStatus(first, &s));
    // The old stripe handles are dead now, so the halves are read from the new mirror.
    const auto halves = MemberIds(sim, raid01);
    ASSERT_EQ(2u, halves.size());
    EXPECT_EQ(raid01, +sim.Status(halves[0]).parent);
    // A half reports the layout of the whole RAID 0/1 while its type remains RAID 0, so the layout
    // alone does not tell a half from its mirror.
    EXPECT_EQ(ArrayLayout_Raid01, sim.Status(halves[0]).layout);
    EXPECT_EQ(DeviceKind_Raid0, sim.Status(halves[0]).type);
    // The block size is reported in sectors: the default 64K over 512-byte sectors is 128.
    EXPECT_EQ(128u, sim.Status(halves[0]).blockSize);
    // Member stripes are removed with their mirror only.
    EXPECT_FALSE(sim.driver()->DiskArray_RemoveStripping(halves[0]));
    // A removal mode that is neither of the two used in this test is refused and leaves the mirror
    // whole, as the successful delete on the next line shows.
    EXPECT_FALSE(sim.driver()->DiskArray_RemoveMirror(raid01, RemoveMirror_AbandonedDuplicate + 7));
    ASSERT_TRUE(sim.driver()->DiskArray_RemoveMirror(raid01, RemoveMirror_Delete));
    EXPECT_FALSE(sim.driver()->DiskArray_GetStatus(raid01, &s));
    EXPECT_FALSE(sim.driver()->DiskArray_GetStatus(halves[0], &s));
    EXPECT_FALSE(sim.driver()->DiskArray_RemoveMirror(raid01, RemoveMirror_Delete));  // stale
    // Deleting the mirror dissolved the stripes below it too, so the disk has no parent instead of
    // falling back to its stripe.
    EXPECT_EQ(DEVICE_ID_NONE, +sim.Status(sim.FindByLocation("1:2:2")).parent);

    const DeviceId disk = sim.FindByLocation("1:1:1");
    ASSERT_TRUE(sim.driver()->DiskArray_GetStatus(disk, &s));
    ASSERT_TRUE(sim.driver()->DiskArray_RescanAll());
    EXPECT_FALSE(sim.driver()->DiskArray_GetStatus(disk, &s));
    EXPECT_NE(disk, sim.FindByLocation("1:1:1"));
    // The check above would also pass if the disk had vanished and no handle came back; this one
    // rules that out.
    EXPECT_NE(DEVICE_ID_NONE, sim.FindByLocation("1:1:1"));
}

// Compares two mirrors that differ in one thing: M1 is never validated, M2 is. The
// abandoned-duplicate removal takes the first and refuses the second, which then needs a normal
// delete.
TEST(SimConfig, AbandonedDuplicateIsRemovedOnlyBeforeItsFirstValidation) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:1", "1:2:1"}), 0, "M1");
    ASSERT_NE(DEVICE_ID_NONE, mirror);
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);  // halves agree once copied or validated
    const DeviceId other = CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:2", "1:2:2"}), 0, "M2");
    ASSERT_NE(DEVICE_ID_NONE, other);
    const DriverHandle h = sim.driver()->DiskArray_BeginRebuildingMirror(other);
    ASSERT_NE(DRIVER_HANDLE_NONE, h);
    // Takes the handle of the open copy, not the mirror's device id. No block was copied here, so
    // the validation alone makes the mirror Normal.
    ASSERT_TRUE(sim.driver()->DiskArray_ValidateMirror(h));
    EXPECT_EQ(DeviceState_Normal, +sim.Status(other).state);
    EXPECT_FALSE(sim.driver()->DiskArray_RemoveMirror(other, RemoveMirror_AbandonedDuplicate));
    EXPECT_TRUE(sim.driver()->DiskArray_RemoveMirror(mirror, RemoveMirror_AbandonedDuplicate));
    EXPECT_TRUE(sim.driver()->DiskArray_RemoveMirror(other, RemoveMirror_Delete));
}

// One mirror goes through the spare's life and then a failure, each step relying on the state the
// last one left. Unlike members of a new array, disks that become or stop being a spare keep their
// handles, so `spare` and `free` are used to the end.
TEST(SimConfig, SpareDiskRules) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const DeviceId spare = sim.FindByLocation("1:1:2");
    const DeviceId free = sim.FindByLocation("1:2:2");
    // The disk itself would do, as the same call succeeds once the old spare is gone.
    EXPECT_FALSE(sim.driver()->DiskArray_AddSpareDisk(mirror, free));  // one spare only
    EXPECT_FALSE(sim.driver()->DiskArray_RemoveSpareDisk(free));       // not a spare
    ASSERT_TRUE(sim.driver()->DiskArray_RemoveSpareDisk(spare));
    EXPECT_EQ(0, sim.Status(mirror).spare);
    EXPECT_EQ(DEVICE_ID_NONE, +sim.Status(spare).parent);
    EXPECT_EQ(2u, sim.Members(mirror).size());
    ASSERT_TRUE(sim.driver()->DiskArray_AddSpareDisk(mirror, free));
    EXPECT_EQ(free, sim.Members(mirror).back().id);
    EXPECT_NE(0, sim.Members(mirror).back().isSpare);

    // A plain mirror without a spare degrades to Critical and takes a disk.
    ASSERT_TRUE(sim.driver()->DiskArray_RemoveSpareDisk(free));
    // The spare was removed first on purpose: with one present, it would step in for the failed
    // disk.
    ASSERT_EQ(0, sim.RunTool({"fail", "1:1:1"}));
    EXPECT_EQ(DeviceState_Critical, +sim.Status(mirror).state);
    EXPECT_EQ(sim.FindByLocation("1:2:1"), sim.Members(mirror).front().id);  // the survivor is the source now
    // A Critical mirror takes no spare; the same disk is accepted two calls later as the missing
    // half.
    EXPECT_FALSE(sim.driver()->DiskArray_AddSpareDisk(mirror, free));
    EXPECT_FALSE(sim.driver()->DiskArray_AddMirrorDisk(mirror, sim.FindByLocation("1:1:1")));  // the failed one
    ASSERT_TRUE(sim.driver()->DiskArray_AddMirrorDisk(mirror, free));
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
    // The survivor stays first as the source, and the added disk follows as the target.
    EXPECT_EQ(Ids(sim, {"1:2:1", "1:2:2"}), MemberIds(sim, mirror));
    EXPECT_EQ(mirror, +sim.Status(free).parent);  // the added disk kept its handle
    // `spare` has been free since its removal above, so it is the mirror's state, now
    // NeedsRebuild, that refuses it.
    EXPECT_FALSE(sim.driver()->DiskArray_AddMirrorDisk(mirror, spare));  // no longer Critical
}

// One failed disk breaks a whole stripe. The replacement is given to the mirror, but has to end up
// inside the stripe that lost a disk.
TEST(SimConfig, Raid01TakesReplacementDisksIntoItsBrokenStripe) {
    SimAdapterFixture sim("raid01", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID01_0");
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:2"}));
    EXPECT_EQ(DeviceState_Critical, +sim.Status(mirror).state);
    const auto halves = MemberIds(sim, mirror);
    EXPECT_EQ(DeviceState_Normal, +sim.Status(halves[0]).state);
    // A stripe cannot work without one of its disks, so this half is Disabled, while the mirror
    // above it is only Critical thanks to the other half.
    EXPECT_EQ(DeviceState_Disabled, +sim.Status(halves[1]).state);
    const DeviceId disk = sim.FindByLocation("1:3:1");
    ASSERT_TRUE(sim.driver()->DiskArray_AddMirrorDisk(mirror, disk));
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
    // The handle read before the repair is still the stripe's own, so the repair did not create a
    // new stripe.
    EXPECT_EQ(halves[1], +sim.Status(disk).parent);
    EXPECT_EQ(mirror, +sim.Status(+sim.Status(disk).parent).parent);
    // The new disk stands in the second position, where the failed 1:2:2 was.
    EXPECT_EQ(Ids(sim, {"1:2:1", "1:3:1"}), MemberIds(sim, halves[1]));
}

// The stripe is laid over two finished mirrors, so their handles go in as members. Its name is
// then pushed to the limits, and the CD-ROM stands in for a device with a low transfer mode
// ceiling.
TEST(SimConfig, StripeOverMirrorsAndNamesAndTransferModes) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId a = CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:1", "1:2:1"}));
    const DeviceId b = CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:2", "1:2:2"}));
    ASSERT_NE(DEVICE_ID_NONE, a);
    ASSERT_NE(DEVICE_ID_NONE, b);
    const std::vector<DeviceId> mirrors{a, b};
    const DeviceId raid10 = sim.driver()->DiskArray_CreateRAID10(mirrors.data(), 2, BLOCK_SIZE_CODE_32K, "R10");
    ASSERT_NE(DEVICE_ID_NONE, raid10);
    const auto members = MemberIds(sim, raid10);
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ(raid10, +sim.Status(members[0]).parent);
    // 32K over 512-byte sectors is 64, half of what the 64K code gives.
    EXPECT_EQ(64u, sim.Status(raid10).blockSize);

    // ARRAY_NAME_MAX bytes is the longest name accepted; one byte more is refused, not cut short.
    const std::string longest(ARRAY_NAME_MAX, 'x');
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(raid10, longest.c_str()));
    EXPECT_EQ(longest, FieldText(sim.Status(raid10).arrayName));
    EXPECT_FALSE(sim.driver()->DiskArray_SetArrayName(raid10, (longest + "y").c_str()));
    // C1 controls (CSI U+009B steers a terminal like ESC [, NEL ends a line)
    // and the line and paragraph separators, as well as C0.
    for (const char* forging : {"A\r\nE\t1/1/2026 0:0:0\tforged", "tab\there", "bell\a", "del\x7f",
                                "\xc2\x9b" "31mred", "nel\xc2\x85", "c1\xc2\x80", "c1\xc2\x9f", "ls\xe2\x80\xa8",
                                "ps\xe2\x80\xa9"})
        EXPECT_FALSE(sim.driver()->DiskArray_SetArrayName(raid10, forging)) << forging;
    // Still the name set before the loop, so no refused name was stored, not even in part.
    EXPECT_EQ(longest, FieldText(sim.Status(raid10).arrayName));
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(raid10, "caf\xc3\xa9 Array"));  // UTF-8 is no control
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(raid10, "nb\xc2\xa0sp\xe2\x80\xa7"));  // nor U+00A0, U+2027
    // A stripe over mirrors is removed by the stripe call and leaves its mirrors standing, whereas
    // a RAID 0/1 goes away together with its stripes.
    EXPECT_TRUE(sim.driver()->DiskArray_RemoveStripping(raid10));
    EXPECT_EQ(DEVICE_ID_NONE, +sim.Status(sim.Members(DEVICE_ID_TOP_LEVEL)[0].id).parent);  // mirrors are top level again

    const DeviceId disk = sim.FindByLocation("2:1:1");  // the CD-ROM: up to MW DMA 2 and ATA/33
    EXPECT_TRUE(sim.driver()->DiskArray_SetTransferMode(disk, TransferClassCode_UltraDma, 2));
    EXPECT_EQ(TransferClass_UltraDma, sim.Status(disk).transferClass);
    EXPECT_EQ(2, sim.Status(disk).transferMode);
    // One mode above the drive's limit is refused, not lowered to the highest one it supports.
    EXPECT_FALSE(sim.driver()->DiskArray_SetTransferMode(disk, TransferClassCode_UltraDma, 3));
    EXPECT_FALSE(sim.driver()->DiskArray_SetTransferMode(disk, 1, 0));  // class codes are 0, 5, 8
    EXPECT_TRUE(sim.driver()->DiskArray_SetTransferMode(disk, TransferClassCode_Pio, PIO_MODE_MAX));
    EXPECT_EQ(TransferClass_Pio, sim.Status(disk).transferClass);
}

// Names are compared byte for byte among top-level arrays, and the empty name is exempt. Creation
// and renaming have to apply the same rules, so both are tried with a clash and with bytes that
// are not valid UTF-8.
TEST(SimConfig, ATopLevelNameIsTakenOnceAndOnlyTextIsStored) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId a = CreateArray(sim, Create::Mirror, Ids(sim, {"1:1:1", "1:2:1"}), BLOCK_SIZE_CODE_64K, "Same");
    ASSERT_NE(DEVICE_ID_NONE, a);
    EXPECT_EQ(DEVICE_ID_NONE, CreateArray(sim, Create::Stripe, Ids(sim, {"1:1:2", "1:2:2"}), BLOCK_SIZE_CODE_64K, "Same"))
        << "a new array cannot take a top-level name";
    EXPECT_EQ(DEVICE_ID_NONE, CreateArray(sim, Create::Span, Ids(sim, {"1:1:2", "1:2:2"}), BLOCK_SIZE_CODE_64K, "ab\xe9"))
        << "only text is stored";
    // The two disks were named in both refused creations above; that this one succeeds shows the
    // refusals did not claim them.
    const DeviceId b = CreateArray(sim, Create::Span, Ids(sim, {"1:1:2", "1:2:2"}), BLOCK_SIZE_CODE_64K, "same");
    ASSERT_NE(DEVICE_ID_NONE, b) << "names differing in case are two names";
    EXPECT_FALSE(sim.driver()->DiskArray_SetArrayName(b, "Same"));
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(a, "Same")) << "an array keeps its own name";
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(a, "")) << "unnamed arrays are never a clash";
    EXPECT_TRUE(sim.driver()->DiskArray_SetArrayName(b, ""));
    // None of these is complete UTF-8: FF and FE never occur in it, E9 opens a three-byte sequence
    // and C3 a two-byte one, and both are cut off.
    for (const char* bytes : {"\xff\xfe", "ab\xe9", "\xc3"}) EXPECT_FALSE(sim.driver()->DiskArray_SetArrayName(b, bytes));
    EXPECT_TRUE(sim.ok()) << "a refused name leaves the adapter usable";
    // Empty since the rename above; the refused bytes did not replace it.
    EXPECT_EQ("", FieldText(sim.Status(b).arrayName));
}

// The physical calls take controller, channel and device counted from 0, so 0, 1, 1 is the disk at
// 1:2:2, followed by the first sector and the sector count.
TEST(SimConfig, PhysicalSectorAccessFollowsTheLocation) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<uint8_t> sector(SECTOR_SIZE, 0x5A);
    ASSERT_TRUE(sim.driver()->DiskArray_WritePhysicalDiskSectors(0, 1, 1, 9, 1, sector.data()));
    // Reads the image by its location instead of through the driver call; a write and read that
    // both went to the same wrong disk would otherwise agree with each other.
    EXPECT_EQ(sector, sim.ReadImage("1:2:2", 9, 1));
    std::vector<uint8_t> back(SECTOR_SIZE);
    ASSERT_TRUE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 1, 1, 9, 1, back.data()));
    EXPECT_EQ(sector, back);
    // Capacity is a count, so the last valid sector is capacity - 1. A read starting at capacity
    // fails, and so does one of two sectors from capacity - 1, whose second sector lies past the
    // end.
    const uint32_t capacity = sim.Status(sim.FindByLocation("1:2:2")).capacity;
    EXPECT_FALSE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 1, 1, capacity, 1, back.data()));
    EXPECT_FALSE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 1, 1, capacity - 1, 2, back.data()));
    EXPECT_TRUE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 1, 1, capacity - 1, 1, back.data()));
    EXPECT_FALSE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 3, 0, 0, 1, back.data()));  // no such disk
    EXPECT_FALSE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(1, 0, 0, 0, 1, back.data()));  // the CD-ROM
    // The read below succeeded earlier with the same arguments, so the failed disk is the only
    // difference.
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:2"}));
    EXPECT_FALSE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 1, 1, 9, 1, back.data()));  // a failed disk
}

}  // namespace
}  // namespace arvenza::testing
