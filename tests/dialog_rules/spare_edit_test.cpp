// The spare wizard's rules and its two operations on the fake driver: the
// radio states, the candidate list, the capacity check, the check marks,
// the log entries and the messages of each outcome.
#include <gtest/gtest.h>

#include "arrays/spare_edit.h"
#include "fake_driver.h"
#include "dialog_recorders.h"

namespace arvenza {
namespace {

using testing::ArrayStatus;
using testing::DiskStatus;
using testing::FakeDriver;

// Sizes here are in sectors, 2048 to the megabyte, so the 1000 MB mirror below is 2,048,000
// sectors.
constexpr uint32_t kSectorsPerMegabyte = 2048;
constexpr uint32_t kMirrorMegabytes = 1000;

// The mirror is added first because its id is passed as the parent of both members. withSpare sets
// just the spare field of the mirror's status and adds no spare disk, so a test that needs one to
// be found has to add it with the mirror as parent.
struct SpareFixture {
    FakeDriver fake;
    DeviceId mirror;
    DeviceId member1, member2;
    explicit SpareFixture(bool withSpare) {
        DeviceStatus m = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", kMirrorMegabytes * kSectorsPerMegabyte);
        m.spare = withSpare ? 1 : 0;
        mirror = fake.Add(m);
        member1 = fake.Add(DiskStatus("A", kMirrorMegabytes * kSectorsPerMegabyte, DeviceState_Normal, 0, 0, 0), mirror);
        member2 = fake.Add(DiskStatus("B", kMirrorMegabytes * kSectorsPerMegabyte, DeviceState_Normal, 0, 1, 0), mirror);
    }
};

// The buttons depend on the mirror's status alone: one with a spare offers Remove, one without
// offers Add. When there is no status to go by, because reading fails or nothing is selected, both
// buttons stay enabled and neither is checked.
TEST(SpareChoiceButtons, FollowTheMirrorsSpareField) {
    struct Case {
        const char* name;
        bool select, withSpare, unreadable;
        SpareChoiceButtons expected;
    };
    const Case cases[] = {
        {"without spare", true, false, false, {true, false, SpareChoice::Add}},
        {"with spare", true, true, false, {false, true, SpareChoice::Remove}},
        {"status unreadable", true, false, true, {true, true, SpareChoice::None}},
        {"no selection", false, false, false, {true, true, SpareChoice::None}},
    };
    for (const Case& c : cases) {
        SpareFixture f(c.withSpare);
        // The failure is set after the fixture is built, so the mirror's id is still valid and
        // just the reading of its status fails.
        if (c.unreadable) f.fake.FailStatusOf(f.mirror);
        const auto b = SpareChoiceButtonsFor(f.fake.driver(), c.select ? std::optional(f.mirror) : std::nullopt);
        EXPECT_EQ(b.addEnabled, c.expected.addEnabled) << c.name;
        EXPECT_EQ(b.removeEnabled, c.expected.removeEnabled) << c.name;
        EXPECT_EQ(b.checked, c.expected.checked) << c.name;
    }
}

TEST(SpareFirstPage, NextNeedsAChoice) {
    testing::dialogs::RecordingUser user;
    // No choice gives nullopt, so the wizard has no page to go to and the user gets a prompt
    // instead.
    EXPECT_EQ(NextFromFirstPage(SpareChoice::None, user), std::nullopt);
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text, "Please select Add Spare or Remove Spare");
    EXPECT_EQ(user.prompts[0].caption, "Error");
    EXPECT_EQ(NextFromFirstPage(SpareChoice::Add, user), SparePage::Add);
    EXPECT_EQ(NextFromFirstPage(SpareChoice::Remove, user), SparePage::Remove);
}

// Each disk added after the first differs from an acceptable one in a single respect, so a broken
// rule shows up as an extra candidate. The mirror's own members are normal hard disks too, and are
// left out because they belong to an array.
TEST(SpareCandidates, OnlyNormalNonBootableFreeHardDisks) {
    SpareFixture f(false);
    const DeviceId free = f.fake.Add(DiskStatus("Free", 4096, DeviceState_Normal, 0, 2, 0));
    f.fake.Add(DiskStatus("Failed", 4096, DeviceState_Disabled, 0, 2, 1));
    DeviceStatus boot = DiskStatus("Boot", 4096, DeviceState_Normal, 0, 3, 0);
    boot.flags = DeviceFlag_Bootable;
    f.fake.Add(boot);
    DeviceStatus tape = DiskStatus("Tape", 4096, DeviceState_Normal, 0, 3, 1);
    tape.type = DeviceKind_Tape;
    f.fake.Add(tape);
    const DeviceId unreadable = f.fake.Add(DiskStatus("Gone", 4096, DeviceState_Normal, 0, 3, 2));
    f.fake.FailStatusOf(unreadable);

    const auto candidates = ListSpareCandidates(f.fake.driver());
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].entry.id, free);
    // The searches opened on the driver must be closed again by the time the list is returned,
    // even though one disk's status could not be read on the way.
    EXPECT_EQ(f.fake.openSearchesNow(), 0);
}

TEST(SpareCandidateMarks, TheClickMovesTheCheckMark) {
    SpareCandidateMarks marks;
    using C = SpareCandidateMarks;
    // With no row marked before, the first click has nothing to uncheck and returns a single
    // change.
    auto changes = marks.Click(0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].row, 0);
    EXPECT_EQ(changes[0].state, C::kChecked);
    EXPECT_TRUE(marks.Click(0).empty());  // the marked row again: nothing
    changes = marks.Click(2);
    // A move returns two changes, the newly checked row first and then the row that loses its
    // mark. The caller has to apply both, or two rows would show a check.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].row, 2);
    EXPECT_EQ(changes[0].state, C::kChecked);
    EXPECT_EQ(changes[1].row, 0);
    EXPECT_EQ(changes[1].state, C::kUnchecked);
    // Row -1 is a click on no row: it returns no changes, and the mark stays on row 2.
    EXPECT_TRUE(marks.Click(-1).empty());
    EXPECT_EQ(marks.marked(), 2);
}

// Collects what one operation showed, logged and asked of its hooks. A fresh Outcome for each call
// lets the tests check exact counts.
struct Outcome {
    testing::dialogs::RecordingUser user;
    testing::dialogs::RecordingLog log;
    testing::dialogs::RecordingHooks hooks;
};

TEST(AddSpareDisk, RefusesNoDiskAndASmallerDiskAcceptsAnEqualOne) {
    struct Case {
        const char* name;
        bool select;
        // Subtracted from 1000 MB, so a negative value makes the disk larger. With the 7 extra
        // sectors, 1 gives 999 * 2048 + 7 = 2,045,959 sectors, which is 999 whole megabytes and
        // refused, while 0 gives 2,048,007, which still counts as 1000 and is accepted. For -5 the
        // unsigned arithmetic wraps round to 1005.
        int32_t megabytesLessThanMirror;
        const char* message;  // null: added
    };
    const Case cases[] = {
        {"nothing selected", false, 0, "Please select a Spare disk."},
        {"1 MB smaller", true, 1, "The capacity of the Spare Disk must be \n equal or larger than the Source Disk!\n"},
        {"equal in megabytes", true, 0, nullptr},
        {"larger", true, -5, nullptr},
    };
    for (const Case& c : cases) {
        SpareFixture f(false);
        // Sectors below a whole megabyte do not count.
        const uint32_t sectors = (kMirrorMegabytes - c.megabytesLessThanMirror) * kSectorsPerMegabyte + 7;
        // Controller, channel and device are zero-based here and one-based in the log, so 1, 0, 1
        // appears below as Controller 2, Channel 1, Device 2.
        const DeviceId disk = f.fake.Add(DiskStatus("Free", sectors, DeviceState_Normal, 1, 0, 1));
        const auto selected = c.select ? std::optional(DeviceEntry{disk, DeviceKind_HardDisk, 0}) : std::nullopt;
        Outcome o;
        const SpareFinish finish =
            AddSpareDisk(f.fake.driver(), f.mirror, kMirrorMegabytes, selected, o.user, o.log, o.hooks);
        // A refused choice keeps the page open so that the user can pick another disk. The driver
        // has changed nothing by then, hence no log entry and no refresh.
        if (c.message) {
            EXPECT_EQ(finish, SpareFinish::StayOnPage) << c.name;
            ASSERT_EQ(o.user.prompts.size(), 1u) << c.name;
            EXPECT_EQ(o.user.prompts[0].text, c.message) << c.name;
            EXPECT_TRUE(o.log.entries.empty()) << c.name;
            EXPECT_EQ(o.hooks.refreshes, 0) << c.name;
        } else {
            EXPECT_EQ(finish, SpareFinish::Close) << c.name;
            ASSERT_EQ(o.log.entries.size(), 1u) << c.name;
            EXPECT_EQ(o.log.entries[0].first, LogEntryKind::Information);
            EXPECT_EQ(o.log.entries[0].second,
                      "Add spare disk (Controller 2, Channel 1, Device 2.) succeeded(Array 'Data').");
            // The success text goes out with the restart question through the hooks, not as a
            // prompt to the user.
            ASSERT_EQ(o.hooks.restartOffers.size(), 1u) << c.name;
            EXPECT_EQ(o.hooks.restartOffers[0].text,
                      "A spare disk has been successfully created.\nDo you want to reboot the system now?");
            EXPECT_EQ(o.hooks.restartOffers[0].buttons, PromptButtons::YesNo);
            EXPECT_EQ(o.hooks.refreshes, 1) << c.name;
        }
    }
}

// The fake's table with one operation made to fail.
std::unique_ptr<Driver> WithFailing(const FakeDriver& fake, bool addFails, bool removeFails) {
    // The table is a copy, so the fake keeps its working functions, while the entries not replaced
    // still act on the fake's own devices.
    DriverFunctions table = fake.driver().functions();
    // A return of 0 is the driver's refusal, which the operations turn into a warning and a
    // failure message.
    if (addFails) table.DiskArray_AddSpareDisk = [](DeviceId, DeviceId) -> int32_t { return 0; };
    if (removeFails) table.DiskArray_RemoveSpareDisk = [](DeviceId) -> int32_t { return 0; };
    std::string error;
    return Driver::FromTable(table, error);
}

TEST(AddSpareDisk, ADriverRefusalLogsAWarningWithTheMirrorsLocation) {
    SpareFixture f(false);
    // The mirror is moved to 0, 3 so that its location differs from the free disk's. The entry
    // must then read Controller 1, Channel 4; the disk's own place would give Controller 2,
    // Channel 1.
    f.fake.Status(f.mirror).controller = 0;
    f.fake.Status(f.mirror).channel = 3;
    const DeviceId disk = f.fake.Add(DiskStatus("Free", kMirrorMegabytes * kSectorsPerMegabyte, DeviceState_Normal, 1, 0, 1));
    const auto driver = WithFailing(f.fake, true, false);
    Outcome o;
    // Unlike a refused choice, a driver refusal closes the wizard, and the refresh still takes
    // place.
    EXPECT_EQ(AddSpareDisk(*driver, f.mirror, kMirrorMegabytes, DeviceEntry{disk, DeviceKind_HardDisk, 0}, o.user,
                           o.log, o.hooks),
              SpareFinish::Close);
    ASSERT_EQ(o.log.entries.size(), 1u);
    EXPECT_EQ(o.log.entries[0].first, LogEntryKind::Warning);
    EXPECT_EQ(o.log.entries[0].second, "Add spare disk (Controller 1, Channel 4, Device 1.) failed(Array 'Data').");
    ASSERT_EQ(o.user.prompts.size(), 1u);
    EXPECT_EQ(o.user.prompts[0].caption, "Failure");
    EXPECT_EQ(o.user.prompts[0].text, "Add spare disk failed.");
    EXPECT_TRUE(o.hooks.restartOffers.empty());
    EXPECT_EQ(o.hooks.refreshes, 1);
}

TEST(RemoveSpareDisk, FindsTheSpareAmongTheFirstThreeMembersAndReportsEachOutcome) {
    SpareFixture f(true);
    // The fixture's two members come first, so this spare is the third and last one looked at. The
    // next disk is flagged as a spare too, but as the fourth it must not be picked.
    const DeviceId spare = f.fake.Add(DiskStatus("S", 4096, DeviceState_Normal, 0, 2, 1), f.mirror, true);
    f.fake.Add(DiskStatus("Later", 4096, DeviceState_Normal, 0, 3, 1), f.mirror, true);  // not looked at
    const MirrorSpare found = FindMirrorSpare(f.fake.driver(), f.mirror);
    ASSERT_TRUE(found.spare);
    EXPECT_EQ(*found.spare, spare);
    EXPECT_EQ(found.members, (std::vector<DeviceId>{f.member1, f.member2}));

    Outcome ok;
    EXPECT_EQ(RemoveSpareDisk(f.fake.driver(), f.mirror, found.spare, ok.user, ok.log, ok.hooks), SpareFinish::Close);
    ASSERT_EQ(ok.log.entries.size(), 1u);
    EXPECT_EQ(ok.log.entries[0].first, LogEntryKind::Information);
    // Success names the spare's location: 0, 2, 1 becomes Controller 1, Channel 3, Device 2. The
    // failure further down gives the mirror's location instead.
    EXPECT_EQ(ok.log.entries[0].second, "Delete spare disk (Controller 1, Channel 3, Device 2.) succeeded(Array 'Data').");
    ASSERT_EQ(ok.user.prompts.size(), 1u);
    EXPECT_EQ(ok.user.prompts[0].text, "Remove spare disk successful.");
    EXPECT_EQ(ok.user.prompts[0].caption, "Confirmation");
    EXPECT_TRUE(ok.hooks.restartOffers.empty());  // removing asks for no restart

    const auto driver = WithFailing(f.fake, false, true);
    Outcome failed;
    // The spare's id found before the first removal is used again, which works because the
    // replaced function refuses without looking at the device.
    RemoveSpareDisk(*driver, f.mirror, found.spare, failed.user, failed.log, failed.hooks);
    ASSERT_EQ(failed.log.entries.size(), 1u);
    EXPECT_EQ(failed.log.entries[0].first, LogEntryKind::Warning);
    EXPECT_EQ(failed.log.entries[0].second, "Delete spare disk (Controller 1, Channel 1, Device 1.) failed(Array 'Data').");
    ASSERT_EQ(failed.user.prompts.size(), 1u);
    EXPECT_EQ(failed.user.prompts[0].text, "Remove spare disk failed.");

    Outcome none;
    // Without a spare the call ends in a message and closes, with no log entry since nothing was
    // attempted.
    EXPECT_EQ(RemoveSpareDisk(f.fake.driver(), f.mirror, std::nullopt, none.user, none.log, none.hooks),
              SpareFinish::Close);
    ASSERT_EQ(none.user.prompts.size(), 1u);
    EXPECT_EQ(none.user.prompts[0].text, "This RAID 1 (Mirroring) Array doesn't have the spare disk!");
    EXPECT_TRUE(none.log.entries.empty());
}

}  // namespace
}  // namespace arvenza
