// The command table's availability: counts of the top level, the selection
// facts and the rules, with the edge cases the command table names.
#include <gtest/gtest.h>

#include <map>

#include "app/command_availability.h"
#include "common/command_ids.h"
#include "fake_driver.h"

namespace arvenza::console {
namespace {

using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;

// Checks how ComputeCommandAvailability turns the driver's devices, the selected entry and the
// running tasks into command flags, and how the precondition errors and menu texts are derived
// from that result. ScriptedTasks stands in for the task list and answers from two maps that a
// test fills. Tests add devices to a fake driver, compute with or without a selection, and compare
// the flags. Several also require that no device search stays open afterwards, since the
// computation walks the driver's device lists.
class ScriptedTasks final : public RunningTasks {
public:
    std::map<DeviceId, int> mirrorTasks;
    std::map<DeviceId, bool> verifications;
    int MirrorTaskKind(DeviceId id) const override {
        auto it = mirrorTasks.find(id);
        // Kind 0 means no task, which is also the answer for an id that was never scripted.
        return it == mirrorTasks.end() ? 0 : it->second;
    }
    // The key alone counts: an entry mapped to false would still be a verification.
    bool HasVerifyTask(DeviceId id) const override { return verifications.count(id) != 0; }
    bool AnyMirrorTasks() const override { return !mirrorTasks.empty(); }
    bool AnyVerifyTasks() const override { return !verifications.empty(); }
    // Both abort calls report success but leave the maps as they are, so a scripted task stays
    // present.
    bool AbortAllMirrorTasks() override { return true; }
    bool AbortAllVerifyTasks() override { return true; }
};

class AvailabilityTest : public ::testing::Test {
protected:
    DeviceId AddFreeDisk(bool bootable = false, int32_t state = DeviceState_Normal, bool spare = false) {
        DeviceStatus s = DiskStatus("Disk", 4000000, state);
        // Added with OR so that flags already set by DiskStatus survive.
        if (bootable) s.flags |= DeviceFlag_Bootable;
        s.spare = spare ? 1 : 0;
        return fake.Add(s);
    }
    // A plain mirror with two member disks and optionally a spare third member.
    DeviceId AddMirror(int32_t state = DeviceState_Normal, bool withSpare = false, uint32_t flags = 0,
                       uint16_t layout = ArrayLayout_PlainMirror) {
        DeviceStatus m = ArrayStatus(DeviceKind_Raid1, layout, "M", 4000000, state);
        // Assigned, not merged: the default of 0 clears whatever flags ArrayStatus may have set.
        m.flags = flags;
        const DeviceId id = fake.Add(m);
        fake.Add(DiskStatus("A", 4000000), id);
        fake.Add(DiskStatus("B", 4000000), id);
        if (withSpare) fake.Add(DiskStatus("S", 4000000), id, true);
        return id;
    }
    CommandAvailability Compute(std::optional<DeviceId> selected) {
        std::optional<DeviceEntry> entry;
        // The entry is taken from the fake's own table, so a selection can be passed even when its
        // status is set to fail. An id that was never added throws here.
        if (selected) entry = fake.devices_.at(*selected).entry;
        return ComputeCommandAvailability(fake.driver(), entry, tasks);
    }

    FakeDriver fake;
    ScriptedTasks tasks;
};

TEST(Availability, CreateCommandsFollowTheFreeDiskCount) {
    ScriptedTasks tasks;
    struct Case {
        int normalDisks;
        bool raid0, raid01;
    };
    // Two disks are enough for RAID 0, RAID 1 and JBOD, but RAID 0/1 is offered with four disks
    // and not with five, so reaching four is not sufficient.
    for (const Case& c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, false}, Case{4, true, true},
                          Case{5, true, false}}) {
        // A new driver for each case keeps the disks of one row out of the next row's count.
        FakeDriver local;
        for (int i = 0; i < c.normalDisks; ++i) local.Add(DiskStatus("D", 4000000));
        // Neither spares, nor disks in other states, nor array members count.
        DeviceStatus spare = DiskStatus("S", 4000000);
        spare.spare = 1;
        local.Add(spare);
        // With the spare above, each driver holds two disks more than the expected count: the
        // first case has three disks and must report one free.
        local.Add(DiskStatus("X", 4000000, DeviceState_Critical));
        const CommandAvailability a = ComputeCommandAvailability(local.driver(), std::nullopt, tasks);
        SCOPED_TRACE(c.normalDisks);
        EXPECT_EQ(a.freeDisks, c.normalDisks);
        EXPECT_EQ(a.createRaid0, c.raid0);
        EXPECT_EQ(a.createRaid1, c.raid0);
        EXPECT_EQ(a.createJbod, c.raid0);
        EXPECT_EQ(a.createRaid01, c.raid01);
        EXPECT_EQ(local.openSearchesNow(), 0);
    }
}

TEST_F(AvailabilityTest, BootableDiskKeepsCreateAvailableButTheCommandExplains) {
    // Both disks count as free, so the create command stays enabled. Only the precondition check
    // takes the bootable one off: 2 - 1 = 1, too few for a stripe or JBOD but enough for a mirror.
    AddFreeDisk(true);
    AddFreeDisk(false);
    const CommandAvailability a = Compute(std::nullopt);
    EXPECT_EQ(a.bootableDisks, 1);
    EXPECT_TRUE(a.createRaid0);
    // Must be fatal, because the next check dereferences the optional.
    ASSERT_TRUE(CreatePreconditionError(a, kCmdCreateRaid0).has_value());
    EXPECT_STREQ(*CreatePreconditionError(a, kCmdCreateRaid0),
                 "You must have at least two non-bootable disks to create a RAID 0 (Striping) Array.");
    EXPECT_STREQ(*CreatePreconditionError(a, kCmdCreateJbod),
                 "You must have at least two non-bootable disks to create a JBOD (Volume) Array.");
    // One non-bootable disk is enough for a mirror.
    EXPECT_FALSE(CreatePreconditionError(a, kCmdCreateRaid1).has_value());
}

TEST_F(AvailabilityTest, CreatePreconditionTable) {
    struct Case {
        int32_t freeDisks, bootable;
        int command;
        bool refused;
    };
    // A command is refused when free minus bootable disks falls below its minimum. For example, 3
    // - 2 = 1 is below the two that RAID 0 needs, 2 - 1 = 1 satisfies RAID 1, and 4 - 1 = 3 is
    // below the four for RAID 0/1.
    for (const Case& c : {Case{2, 0, kCmdCreateRaid0, false}, Case{3, 2, kCmdCreateRaid0, true},
                          Case{2, 1, kCmdCreateRaid1, false}, Case{2, 2, kCmdCreateRaid1, true},
                          Case{4, 0, kCmdCreateRaid01, false}, Case{4, 1, kCmdCreateRaid01, true},
                          Case{3, 1, kCmdCreateJbod, false}, Case{3, 2, kCmdCreateJbod, true}}) {
        CommandAvailability a;
        a.freeDisks = c.freeDisks;
        a.bootableDisks = c.bootable;
        EXPECT_EQ(CreatePreconditionError(a, c.command).has_value(), c.refused) << c.command << " " << c.freeDisks;
    }
    EXPECT_STREQ(*CreatePreconditionError(CommandAvailability{.freeDisks = 2, .bootableDisks = 2}, kCmdCreateRaid1),
                 "You must have at least one non-bootable disks to create a RAID 1 (Mirroring) Array.");
    EXPECT_STREQ(*CreatePreconditionError(CommandAvailability{.freeDisks = 4, .bootableDisks = 1}, kCmdCreateRaid01),
                 "You must have at least four non-bootable disks to create a RAID 0/1 (Mirrored Striping) Array.");
}

TEST_F(AvailabilityTest, NoSelectionLeavesOnlyCountsAndRescan) {
    // The mirror is present but not selected: it must appear in the counts without enabling any
    // array command.
    AddMirror();
    const CommandAvailability a = Compute(std::nullopt);
    // -1 marks no selection and so cannot be mistaken for a device kind.
    EXPECT_EQ(a.selectedType, -1);
    EXPECT_TRUE(a.rescan);
    EXPECT_FALSE(a.deleteArray || a.rename || a.duplicate || a.verify || a.editSpare || a.addDisk);
    EXPECT_EQ(a.plainMirrors, 1);
}

TEST_F(AvailabilityTest, HealthyPlainMirrorOffersTheArrayCommands) {
    // Needed for the spare command below: without a spare in the mirror, a free disk must exist.
    AddFreeDisk();
    const DeviceId mirror = AddMirror();
    const CommandAvailability a = Compute(mirror);
    EXPECT_EQ(a.selectedType, DeviceKind_Raid1);
    EXPECT_TRUE(a.deleteArray);
    EXPECT_TRUE(a.duplicate);
    EXPECT_TRUE(a.initialize);
    EXPECT_TRUE(a.verify);
    EXPECT_TRUE(a.rename);
    EXPECT_TRUE(a.editSpare);  // a free non-bootable disk and no other mirror
    EXPECT_FALSE(a.addDisk);
    EXPECT_FALSE(a.abortTask);
    EXPECT_STREQ(DuplicateItemText(a), "D&uplicate");
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

TEST(Availability, SpareRule) {
    ScriptedTasks tasks;
    struct Case {
        const char* what;
        bool freeDisk, spare, otherMirror;
        int32_t state;
        bool expected;
    };
    // A spare already in the mirror is enough on its own, even when the mirror is critical.
    // Without one, the rule needs a free disk, no other mirror and a Normal state, and each of the
    // last three rows breaks exactly one of these.
    for (const Case& c : {
             Case{"spare present, nothing free", false, true, false, DeviceState_Normal, true},
             Case{"spare present, critical", false, true, false, DeviceState_Critical, true},
             Case{"no spare, free disk", true, false, false, DeviceState_Normal, true},
             Case{"no spare, nothing free", false, false, false, DeviceState_Normal, false},
             Case{"no spare, other mirror exists", true, false, true, DeviceState_Normal, false},
             Case{"no spare, critical", true, false, false, DeviceState_Critical, false},
         }) {
        FakeDriver local;
        if (c.freeDisk) local.Add(DiskStatus("F", 4000000));
        // The Raid01 layout makes this count as another mirror and not as a second plain one.
        if (c.otherMirror) local.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "R", 8000000));
        const DeviceId m = local.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", 4000000, c.state));
        local.Add(DiskStatus("A", 4000000), m);
        local.Add(DiskStatus("B", 4000000), m);
        if (c.spare) local.Add(DiskStatus("S", 4000000), m, true);
        const auto a = ComputeCommandAvailability(local.driver(), local.devices_.at(m).entry, tasks);
        EXPECT_EQ(a.editSpare, c.expected) << c.what;
        EXPECT_EQ(local.openSearchesNow(), 0) << c.what;
    }
}

TEST_F(AvailabilityTest, TaskOnTheSelectionMakesItBusy) {
    // The state matters as much as the scripted task: a mirror task is looked up only on a
    // synchronizing mirror.
    const DeviceId mirror = AddMirror(DeviceState_Synchronizing);
    tasks.mirrorTasks[mirror] = MirrorOperation_Rebuild;
    const CommandAvailability a = Compute(mirror);
    EXPECT_EQ(a.taskKinds, MirrorOperation_Rebuild);
    EXPECT_TRUE(a.abortTask);
    // Rescan is off too, although it needs no selection when the console is idle.
    EXPECT_FALSE(a.rescan || a.deleteArray || a.rename || a.duplicate || a.verify || a.editSpare);
    EXPECT_STREQ(AbortItemText(a), "Abort &Rebuilding");
}

TEST_F(AvailabilityTest, MirrorTaskIsOnlyLookedForWhileSynchronizing) {
    const DeviceId mirror = AddMirror(DeviceState_Normal);
    // Scripted on purpose against a Normal state: the kind must still read 0. The verification
    // below is found regardless of that state and is what turns rescan off.
    tasks.mirrorTasks[mirror] = MirrorOperation_Duplicate;
    tasks.verifications[mirror] = true;
    const CommandAvailability a = Compute(mirror);
    EXPECT_EQ(a.taskKinds, 0);
    EXPECT_TRUE(a.verifying);
    EXPECT_TRUE(a.abortVerify);
    EXPECT_FALSE(a.abortTask || a.rescan || a.verify);
}

TEST_F(AvailabilityTest, AbortTextsFollowTheTaskKind) {
    CommandAvailability a;
    // Four kinds share three texts, as both duplicate kinds read the same.
    const std::pair<int, const char*> cases[] = {{MirrorOperation_Initialize, "Abort &Initializing"},
                                                 {MirrorOperation_Rebuild, "Abort &Rebuilding"},
                                                 {MirrorOperation_CreateDuplicate, "Abort &Duplicating"},
                                                 {MirrorOperation_Duplicate, "Abort &Duplicating"}};
    for (const auto& [kind, text] : cases) {
        a.taskKinds = kind;
        EXPECT_STREQ(AbortItemText(a), text);
    }
}

TEST_F(AvailabilityTest, CriticalTopLevelMirrorWithFreeDiskAllowsAddDisk) {
    // Together with the critical state this is what enables adding a disk; the next test drops
    // only this disk and expects the command to be off.
    AddFreeDisk();
    const DeviceId mirror = AddMirror(DeviceState_Critical);
    const CommandAvailability a = Compute(mirror);
    EXPECT_TRUE(a.addDisk);
    EXPECT_FALSE(a.duplicate);  // rule C excludes Critical
    EXPECT_FALSE(a.verify);
    EXPECT_TRUE(a.deleteArray);
    EXPECT_TRUE(a.rename);
}

TEST_F(AvailabilityTest, CriticalMirrorWithoutFreeDiskAllowsNoAddDisk) {
    const DeviceId mirror = AddMirror(DeviceState_Critical);
    EXPECT_FALSE(Compute(mirror).addDisk);
}

TEST_F(AvailabilityTest, BootableAndLockedFlagsNarrowTheRules) {
    // Bootable rules out deleting and initializing, while duplicating stays allowed because it
    // leaves the source in place.
    const DeviceId bootable = AddMirror(DeviceState_Normal, false, DeviceFlag_Bootable);
    CommandAvailability a = Compute(bootable);
    EXPECT_FALSE(a.deleteArray);
    EXPECT_FALSE(a.initialize);
    EXPECT_TRUE(a.duplicate);
    // The first mirror stays in the driver, but the flags are judged on the selected one alone.
    // NotAvailable takes away verify and again leaves duplicate.
    const DeviceId locked = AddMirror(DeviceState_Normal, false, DeviceFlag_NotAvailable);
    a = Compute(locked);
    EXPECT_FALSE(a.verify);
    EXPECT_TRUE(a.duplicate);
}

TEST_F(AvailabilityTest, RaidZeroOneIsAnOtherMirrorAndReadsBuild) {
    AddFreeDisk();
    const DeviceId raid01 = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "R", 8000000));
    // Nested under the RAID 0/1, so selecting it reports its kind but grants none of the commands
    // reserved for top-level arrays.
    const DeviceId stripe = fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "", 4000000), raid01);
    const CommandAvailability a = Compute(raid01);
    EXPECT_EQ(a.otherMirrors, 1);
    EXPECT_TRUE(a.duplicate);
    EXPECT_FALSE(a.editSpare);  // only plain mirrors have spares
    EXPECT_STREQ(DuplicateItemText(a), "&Build");
    // Its member stripe is an array but not a top-level one.
    const CommandAvailability member = Compute(stripe);
    EXPECT_EQ(member.selectedType, DeviceKind_Raid0);
    EXPECT_FALSE(member.deleteArray);
    EXPECT_FALSE(member.rename);
    EXPECT_FALSE(member.duplicate);
}

TEST_F(AvailabilityTest, UnreadableSelectionCountsAsDisabled) {
    const DeviceId mirror = AddMirror(DeviceState_Normal);
    // The device is still listed and selectable; only reading its status fails. Array commands
    // then go off, while rescan stays available.
    fake.FailStatusOf(mirror);
    const CommandAvailability a = Compute(mirror);
    EXPECT_FALSE(a.deleteArray || a.rename || a.duplicate || a.verify || a.editSpare);
    EXPECT_TRUE(a.rescan);
}

TEST_F(AvailabilityTest, FailedStatusReadEndsTheTopLevelCount) {
    AddFreeDisk();
    // Placed between two readable disks to show that counting stops at the failure: the result is
    // 1, where skipping the broken disk would give 2.
    const DeviceId broken = AddFreeDisk();
    AddFreeDisk();
    fake.FailStatusOf(broken);
    const CommandAvailability a = Compute(std::nullopt);
    EXPECT_EQ(a.freeDisks, 1);
    // The search must be closed on the early exit as well.
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

TEST_F(AvailabilityTest, StripeAndJbodSelections) {
    const DeviceId stripe = fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "S", 8000000));
    const DeviceId jbod = fake.Add(ArrayStatus(DeviceKind_Jbod, 0, "J", 8000000));
    // Neither kind has a mirrored copy, so only delete and rename remain.
    for (DeviceId id : {stripe, jbod}) {
        const CommandAvailability a = Compute(id);
        EXPECT_TRUE(a.deleteArray);
        EXPECT_TRUE(a.rename);
        EXPECT_FALSE(a.duplicate || a.verify || a.editSpare || a.initialize);
    }
    // A plain disk is no array.
    const CommandAvailability disk = Compute(AddFreeDisk());
    EXPECT_EQ(disk.selectedType, DeviceKind_HardDisk);
    EXPECT_FALSE(disk.deleteArray || disk.rename);
}

TEST_F(AvailabilityTest, RaidOneZeroNeedsTwoPlainMirrors) {
    AddMirror();
    // Nothing is selected in either call: the flag follows the number of plain mirrors at the top
    // level, off with one and on with two.
    EXPECT_FALSE(Compute(std::nullopt).createRaid10);
    AddMirror();
    EXPECT_TRUE(Compute(std::nullopt).createRaid10);
}

}  // namespace
}  // namespace arvenza::console
