// The maintenance operations without windows: deletion by kind with its
// texts and log entries, the synchronize question, initialize, rescan, the
// start-up check, the rename rules and the rules of the dialogs that list
// arrays to choose from.
#include <gtest/gtest.h>

#include "../tasks/task_test_support.h"
#include "arrays/array_choice.h"
#include "arrays/array_maintenance.h"
#include "arrays/rename_rules.h"
#include "driver/device_text.h"
#include "fake_driver.h"

namespace arvenza::testing {
namespace {

using Texts = std::vector<std::string>;
using LogEntries = std::vector<std::pair<LogEntryKind, std::string>>;

// Bench::Array gives each array this size. The synchronize tests also use it as a rebuilt
// position: a mirror whose position equals it, 100000, counts as copied to the end, while 4096
// counts as unfinished.
constexpr uint32_t kCapacity = 100000;

struct RecordingHooks : MaintenanceHooks {
    void RefreshTrees() override { ++refreshes; }
    bool RestartComputer() override {
        ++restarts;
        return true;
    }
    // An array is busy exactly when a test has put its id into the set; its state in the fake
    // driver plays no part.
    bool TaskRunsOn(DeviceId array) const override { return busy.count(array) != 0; }
    // Records the request and reports success without running a copy, so whatever position the
    // maintenance code left in the fake driver is still there when the test reads it.
    bool StartMirrorTask(MirrorKind kind, DeviceId mirror) override {
        started.emplace_back(kind, mirror);
        return true;
    }
    void MarkFailedMembers(DeviceId array) override { marked.push_back(array); }
    void OfferAddDisk(DeviceId array) override { offered.push_back(array); }
    int refreshes = 0;
    int restarts = 0;
    std::set<DeviceId> busy;
    std::vector<std::pair<MirrorKind, DeviceId>> started;
    std::vector<DeviceId> marked, offered;
};

// The fake driver whose removals and rescan can be made to fail.
struct Bench {
    // Declared before driver, which is built from this fake's function table. Members are
    // destroyed in reverse order, so the driver goes first and the fake outlives it.
    FakeDriver fake;
    RecordingLog log;
    ScriptedUser user;
    RecordingHooks hooks;
    std::unique_ptr<Driver> driver;

    // Static because the driver table holds plain function pointers, which carry no object to read
    // a flag from. Two benches alive at once would therefore share both flags.
    static inline bool removalsFail = false;
    static inline bool rescanFails = false;
    // Only reports a result, 0 for failure and 1 for success. The array stays in the fake's table
    // either way, so tests judge a deletion by its outcome, prompts, log and hooks, not by the
    // array being gone.
    static int32_t Remove(DeviceId) { return removalsFail ? 0 : 1; }
    static int32_t RemoveMirror(DeviceId, int32_t) { return removalsFail ? 0 : 1; }
    static int32_t Rescan() { return rescanFails ? 0 : 1; }

    Bench() {
        // Clears what an earlier test or loop pass left in the shared flags. It also means a test
        // has to set a flag after it constructs its Bench, or the setting is lost.
        removalsFail = rescanFails = false;
        // A copy of the fake's table. The four entries replaced below change only the driver built
        // here; the other entries still lead to the fake, so states and positions set through fake
        // are what the maintenance code reads.
        DriverFunctions table = fake.driver().functions();
        table.DiskArray_RemoveStripping = &Remove;
        table.DiskArray_RemoveSpan = &Remove;
        table.DiskArray_RemoveMirror = &RemoveMirror;
        table.DiskArray_RescanAll = &Rescan;
        std::string error;
        driver = Driver::FromTable(table, error);
    }
    // Makes a new object for each call. Whatever must last from one call to the next is held by
    // the bench: the fake's arrays, the log, the prompts and the hooks.
    ArrayMaintenance Maintenance() { return ArrayMaintenance(*driver, log, user, hooks); }
    DeviceId Array(uint16_t type, uint16_t layout, const char* name, int32_t state = DeviceState_Normal,
                   DeviceId parent = DEVICE_ID_NONE) {
        DeviceStatus status = ArrayStatus(type, layout, name, kCapacity, state);
        // The parent goes both into the status and to Add. Without one, the status keeps what
        // ArrayStatus put there and the array counts as top level.
        if (parent != DEVICE_ID_NONE) status.parent = parent;
        return fake.Add(status, parent);
    }
};

// ---- delete

TEST(MaintenanceDelete, EachKindAsksThenRemovesAndLogsWithItsTexts) {
    // One deletion and its expected traces. failure is null where the removal succeeds and is read
    // only when fails is true; log needs at least one entry, because its first text labels the
    // case.
    struct Case {
        uint16_t type, layout;
        bool fails;
        const char* failure;
        LogEntries log;
    };
    // Texts are compared character by character, and they differ by kind: the JBOD log entry ends
    // in a space after its full stop, the others do not. RAID 0/1 has the same type as a plain
    // mirror, so its wording depends on the layout.
    const Case cases[] = {
        {DeviceKind_Raid0, 0, false, nullptr,
         {{LogEntryKind::Information, "Deleting RAID 0 (Striping) Array 'A' succeeded."}}},
        {DeviceKind_Raid0, 0, true, "Failed to delete the array!",
         {{LogEntryKind::Warning, "Deleting RAID 0 (Striping) Array 'A' failed."}}},
        {DeviceKind_Jbod, 0, true, "Failed to delete this JBOD (Volume) Array!",
         {{LogEntryKind::Warning, "Deleting JBOD (Volume) Array 'A' failed. "}}},
        {DeviceKind_Raid1, ArrayLayout_PlainMirror, false, nullptr,
         {{LogEntryKind::Information, "Deleting RAID 1 (Mirroring) Array 'A' succeeded."}}},
        {DeviceKind_Raid1, ArrayLayout_Raid01, true, "Failed to remove this RAID 0/1 (Mirrored Striping) Array",
         {{LogEntryKind::Warning, "Deleting RAID 0/1 (Mirrored Striping) Array 'A' failed."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log[0].second);
        Bench b;
        const DeviceId id = b.Array(c.type, c.layout, "A");
        // Has to follow the construction of b, whose constructor sets the flag back to false.
        Bench::removalsFail = c.fails;
        // The first Yes confirms the deletion and the second accepts the restart. In a failing
        // case the second prompt is the failure text instead, and no restart follows.
        b.user.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        EXPECT_EQ(b.Maintenance().DeleteArray(id), c.fails ? DeleteOutcome::Failed : DeleteOutcome::Deleted);
        // Stops the case here if a prompt is missing, since the checks below index prompts 0 and
        // 1.
        ASSERT_GE(b.user.prompts.size(), 2u);
        // The warning names the array it deletes.
        EXPECT_EQ(b.user.prompts[0].text, "All data on the array will be deleted!\nArray: A (" +
                                              TypeName(c.type, c.layout) + ")\nAre you sure you want to continue?");
        EXPECT_EQ(b.user.prompts[0].defaultAnswer, PromptAnswer::No);
        // A failed removal asks no restart question.
        EXPECT_EQ(b.user.prompts[1].text, c.fails ? c.failure : kRebootAfterDeleteQuestion);
        EXPECT_EQ(b.user.prompts.size(), 2u);
        EXPECT_EQ(b.log.entries(), c.log);
        EXPECT_EQ(b.hooks.restarts, c.fails ? 0 : 1);
        // The trees are refreshed once whether or not the removal worked, unlike Rescan, which
        // refreshes only on success.
        EXPECT_EQ(b.hooks.refreshes, 1);
    }
}

// Three ways for a deletion to end before anything is removed, run on one bench. Prompts
// accumulate across the calls, so each count includes the earlier ones.
TEST(MaintenanceDelete, BootableIsRefusedABusyArraySilentlyAndNoChangesNothing) {
    Bench b;
    // Built by hand because Bench::Array has no parameter for flags. Apart from the bootable flag
    // this is an ordinary mirror.
    DeviceStatus boot = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Boot", kCapacity);
    boot.flags = DeviceFlag_Bootable;
    const DeviceId bootable = b.fake.Add(boot);
    const DeviceId busy = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Busy");
    const DeviceId kept = b.Array(DeviceKind_Raid0, 0, "Kept");
    b.hooks.busy.insert(busy);

    EXPECT_EQ(b.Maintenance().DeleteArray(bootable), DeleteOutcome::Refused);
    EXPECT_EQ(b.user.texts(), (Texts{"Deleting bootable array is not allowed!"}));
    EXPECT_EQ(b.Maintenance().DeleteArray(busy), DeleteOutcome::Busy);
    // Still the one prompt from the bootable array: the busy one was turned away without a message
    // or a question.
    EXPECT_EQ(b.user.prompts.size(), 1u);
    b.user.answers = {PromptAnswer::No};
    EXPECT_EQ(b.Maintenance().DeleteArray(kept), DeleteOutcome::Declined);
    // Covers all three calls together: a refused, busy or declined deletion leaves no log entry,
    // and none of them refreshes the trees.
    EXPECT_TRUE(b.log.entries().empty());
    EXPECT_EQ(b.hooks.refreshes, 0);
}

// ---- synchronize, initialize, rescan

TEST(MaintenanceSynchronize, AFinishedCopyAsksFirstAndYesResetsThePositionBeforeTheTask) {
    for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        Bench b;
        const DeviceId m = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M");
        // Puts the position at the mirror's full capacity, which is what makes SynchronizeMirror
        // ask before copying again.
        b.fake.SetRebuiltSectorEx(m, kCapacity);
        b.fake.calls.clear();
        b.user.answers = {answer};
        const SyncOutcome outcome = b.Maintenance().SynchronizeMirror(m);
        ASSERT_EQ(b.user.prompts.size(), 1u);
        EXPECT_EQ(b.user.prompts[0].text,
                  "The mirror has been rebuilt successfully last time !\nDo you want to continue ?");
        EXPECT_EQ(b.user.prompts[0].icon, PromptIcon::Question);
        if (answer == PromptAnswer::Yes) {
            EXPECT_EQ(outcome, SyncOutcome::Requested);
            // Yes moves the position from 100000 back to 0, so the copy starts over; left at the
            // end, it would still mark the mirror as finished.
            EXPECT_EQ(b.fake.RebuiltSectorEx(m), 0u);
            EXPECT_EQ(b.hooks.started, (std::vector<std::pair<MirrorKind, DeviceId>>{{MirrorKind::Duplicate, m}}));
        } else {
            EXPECT_EQ(outcome, SyncOutcome::Declined);
            // After No the mirror still counts as finished, so the same question would come up at
            // the next request.
            EXPECT_EQ(b.fake.RebuiltSectorEx(m), kCapacity);
            EXPECT_TRUE(b.hooks.started.empty());
        }
    }
}

TEST(MaintenanceSynchronize, AnUnfinishedCopyStartsAtOnceAndACriticalMirrorNot) {
    Bench b;
    const DeviceId m = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M");
    const DeviceId broken = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "B", DeviceState_Critical);
    // 4096 is short of the capacity of 100000, so there is unfinished work and no reason to ask.
    b.fake.SetRebuiltSectorEx(m, 4096);
    EXPECT_EQ(b.Maintenance().SynchronizeMirror(m), SyncOutcome::Requested);
    EXPECT_EQ(b.Maintenance().SynchronizeMirror(broken), SyncOutcome::Ignored);
    EXPECT_TRUE(b.user.prompts.empty());
    // The list spans both calls, so the single entry shows that the critical mirror started no
    // task.
    EXPECT_EQ(b.hooks.started, (std::vector<std::pair<MirrorKind, DeviceId>>{{MirrorKind::Duplicate, m}}));
}

TEST(MaintenanceInitialize, OnlyANormalOrRebuildNeedingMirrorIsOfferedAndOnlyYesStarts) {
    // asked and started are separate because they can differ: a normal mirror answered with No is
    // asked about but not started.
    struct Case {
        int32_t state;
        PromptAnswer answer;
        bool asked, started;
    };
    for (const Case& c : {Case{DeviceState_Normal, PromptAnswer::Yes, true, true},
                          Case{DeviceState_NeedsRebuild, PromptAnswer::Yes, true, true},
                          Case{DeviceState_Normal, PromptAnswer::No, true, false},
                          Case{DeviceState_Critical, PromptAnswer::Yes, false, false},
                          Case{DeviceState_Disabled, PromptAnswer::Yes, false, false}}) {
        SCOPED_TRACE(c.state);
        Bench b;
        const DeviceId m = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", c.state);
        // The critical and disabled cases also have a Yes ready, so it is their state that stops
        // them, not the answer.
        b.user.answers = {c.answer};
        EXPECT_EQ(b.Maintenance().InitializeMirror(m), c.started);
        EXPECT_EQ(b.user.texts(), c.asked ? Texts{kInitializeWarning} : Texts{});
        EXPECT_EQ(b.hooks.started.size(), c.started ? 1u : 0u);
    }
}

TEST(MaintenanceRescan, LogsTheOutcomeAndTellsOnlyAFailure) {
    for (bool fails : {false, true}) {
        Bench b;
        // Set after the bench is constructed, because the constructor clears it.
        Bench::rescanFails = fails;
        EXPECT_EQ(b.Maintenance().Rescan(), !fails);
        EXPECT_EQ(b.log.entries(), (LogEntries{{fails ? LogEntryKind::Warning : LogEntryKind::Information,
                                                fails ? "Rescan Failed!" : "Rescan Succeeded!"}}));
        // A success goes to the log alone; a failure goes to the log and to the user in the same
        // words.
        EXPECT_EQ(b.user.texts(), fails ? Texts{"Rescan Failed!"} : Texts{});
        EXPECT_EQ(b.hooks.refreshes, fails ? 0 : 1);
    }
}

// ---- the start-up check

TEST(MaintenanceStartupCheck, DeletesTheChosenByTypeAndReportsEachResult) {
    Bench b;
    const DeviceId stripe = b.Array(DeviceKind_Raid0, 0, "S", DeviceState_Disabled);
    const DeviceId gone = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "G", DeviceState_Disabled);
    // With its status unreadable, the array's name cannot be had: its log entry is the one without
    // a name, and the user gets no message about it.
    b.fake.FailStatusOf(gone);
    const DeviceId other = b.Array(DeviceKind_Raid5, 0, "R5", DeviceState_Disabled);  // no removal for its type
    b.Maintenance().DeleteUnavailableArrays({stripe, gone, other});
    EXPECT_EQ(b.log.entries(),
              (LogEntries{{LogEntryKind::Information, "Disabled array 'S' is deleted"},
                          {LogEntryKind::Error, "While deleting disabled array,error occured."},
                          {LogEntryKind::Error, "Failed to delete disabled array 'R5'"}}));
    // Two messages for three log entries, in the order of the ids passed in; the missing one
    // belongs to the array whose status failed.
    EXPECT_EQ(b.user.texts(), (Texts{"Disabled array 'S' is deleted", "Failed to delete disabled array 'R5'"}));
    EXPECT_EQ(b.user.prompts[0].caption, "Confirmation");
    EXPECT_EQ(b.user.prompts[1].caption, "Warning");
    // Two refreshes for three ids, so the count is neither one per id nor one for the whole call.
    EXPECT_EQ(b.hooks.refreshes, 2);
}

TEST(MaintenanceStartupCheck, EveryCriticalTopLevelArrayIsLoggedMarkedAndOfferedADisk) {
    Bench b;
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Fine");
    const DeviceId broken = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Broken", DeviceState_Critical);
    // Normal itself, so it is not reported; the critical mirror added below it is left out because
    // it has a parent.
    const DeviceId outer = b.Array(DeviceKind_Raid0, 0, "Outer");
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "", DeviceState_Critical, outer);  // not top level
    EXPECT_EQ(b.Maintenance().ReportBrokenArrays(), std::vector<DeviceId>{broken});
    EXPECT_EQ(b.log.entries(), (LogEntries{{LogEntryKind::Warning, "Array 'Broken' is broken. "}}));
    EXPECT_EQ(b.hooks.marked, std::vector<DeviceId>{broken});
    EXPECT_EQ(b.hooks.offered, std::vector<DeviceId>{broken});
}

// ---- rename

TEST(RenameRulesTest, SameNameOtherArraysNameTooLongAndAccepted) {
    Bench b;
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data");
    b.Array(DeviceKind_Raid0, 0, "Fast");
    // The second argument is the present name of the array being renamed. It is why "Data" comes
    // out as Unchanged, although an array of that name exists on the bench.
    const RenameRules rules(*b.driver, "Data");
    struct Case {
        const char* name;
        RenameVerdict verdict;
    };
    // Names compare with case, so "fast" is free beside "Fast". Eight characters fit and nine do
    // not: "Archive1" against "Archive12". With two arrays present, "Array 1" and "Array 2" are
    // reserved and "Array 3" is not. Some literals are split, as in "\x9b" "31mX", because a hex
    // escape would otherwise swallow the following characters that are also hex digits.
    for (const Case& c : {Case{"Data", RenameVerdict::Unchanged}, Case{"Fast", RenameVerdict::Exists},
                          Case{"fast", RenameVerdict::Accepted}, Case{"Archive1", RenameVerdict::Accepted},
                          Case{"Archive12", RenameVerdict::TooLong},
                          Case{"A\r\nE\tx", RenameVerdict::ControlCharacter}, Case{"tab\t", RenameVerdict::ControlCharacter},
                          Case{"del\x7f", RenameVerdict::ControlCharacter}, Case{"", RenameVerdict::Empty},
                          // C1 (CSI U+009B, NEL U+0085, both ends) and U+2028, U+2029 like C0; U+00A0 and
                          // U+2027 are text.
                          Case{"\xc2\x9b" "31mX", RenameVerdict::ControlCharacter},
                          Case{"a\xc2\x85" "b", RenameVerdict::ControlCharacter},
                          Case{"a\xc2\x80", RenameVerdict::ControlCharacter}, Case{"a\xc2\x9f", RenameVerdict::ControlCharacter},
                          Case{"a\xe2\x80\xa8" "b", RenameVerdict::ControlCharacter},
                          Case{"a\xe2\x80\xa9" "b", RenameVerdict::ControlCharacter},
                          Case{"a\xc2\xa0" "b\xe2\x80\xa7", RenameVerdict::Accepted},
                          Case{"Array 1", RenameVerdict::Reserved}, Case{"Array 2", RenameVerdict::Reserved},
                          Case{"Array 3", RenameVerdict::Accepted}, Case{"\xff\xfe", RenameVerdict::NotText}, Case{"ab\xe9", RenameVerdict::NotText},
                          Case{"\xc3\x84rchiv\xc3\xa9\xc3\x9f", RenameVerdict::Accepted},  // 8 characters, 11 bytes
                          Case{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                               "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                               RenameVerdict::TooLong}}) {  // 8 characters, 32 bytes: no room for the terminator
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules.Check(c.name), c.verdict);
    }
    // CheckAndTell returns the same verdict as Check and also shows the matching text. The user is
    // shared by these calls, so the texts pile up in order.
    EXPECT_EQ(rules.CheckAndTell("Fast", b.user), RenameVerdict::Exists);
    EXPECT_EQ(b.user.texts(), Texts{kNameExistsText});
    EXPECT_EQ(rules.CheckAndTell("a\nb", b.user), RenameVerdict::ControlCharacter);
    EXPECT_EQ(b.user.texts(), (Texts{kNameExistsText, kNameControlCharacterText}));
    EXPECT_EQ(rules.CheckAndTell("", b.user), RenameVerdict::Empty) << "an empty name is refused";
    EXPECT_EQ(b.user.texts().back(), kNameEmptyText);
}

TEST(RenameRulesTest, TheEditLimitRefusesANinthCharacterButLetsALongerNameShrink) {
    struct Case {
        const char* before;
        const char* after;
        bool accepted;
    };
    // The limit counts characters, so "Ärchivé1" passes with 8 although it takes 10 bytes. "Mirror
    // #12" to "Mirror #1" still leaves 9, but is accepted because it gets shorter; the way back,
    // from 9 to 10, is refused.
    for (const Case& c : {Case{"Archive", "Archive1", true}, Case{"Archive1", "Archive12", false},
                          Case{"Mirror #12", "Mirror #1", true}, Case{"Mirror #1", "Mirror #12", false},
                          Case{"", "Ärchivé1", true}, Case{"Ärchivé1", "Ärchivé12", false},
                          Case{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                               "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                               "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                               "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                               false}}) {  // an eighth character that overflows the driver's field
        SCOPED_TRACE(c.after);
        // Called without a RenameRules object: the decision rests on the two texts alone, not on
        // the names of other arrays.
        EXPECT_EQ(RenameRules::AcceptsEdit(c.before, c.after), c.accepted);
    }
}

// ---- the dialogs' lists

TEST(ArrayChoiceTest, ListsOnlyTopLevelArraysOfTheirState) {
    Bench b;
    const DeviceId needs = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "N", DeviceState_NeedsRebuild);
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "OK");
    const DeviceId stripe = b.Array(DeviceKind_Raid0, 0, "S", DeviceState_Disabled);
    // A normal parent for the two mirrors below. Their states match the two lists, so only their
    // place under it keeps them out.
    const DeviceId outer = b.Array(DeviceKind_Raid0, 0, "Outer");
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "", DeviceState_Disabled, outer);
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "", DeviceState_NeedsRebuild, outer);
    // Disabled like the arrays in the second list, but a disk, so it must not appear there.
    b.fake.Add(DiskStatus("D", kCapacity, DeviceState_Disabled));
    const DeviceId jbod = b.Array(DeviceKind_Jbod, 0, "J", DeviceState_Disabled);

    // Reduces rows to their ids in list order, so the comparisons below check the order as well as
    // the contents.
    auto ids = [](const std::vector<ArrayRow>& rows) {
        std::vector<DeviceId> out;
        for (const ArrayRow& r : rows) out.push_back(r.entry.id);
        return out;
    };
    EXPECT_EQ(ids(MirrorsNeedingDuplication(*b.driver)), std::vector<DeviceId>{needs});
    EXPECT_EQ(ids(UnavailableArrays(*b.driver)), (std::vector<DeviceId>{stripe, jbod}));
    EXPECT_TRUE(DuplicationList::Process().Empty()) << "listing changes nothing start-up offers";
}

TEST(ArrayChoiceTest, FocusSelectsTheFirstRowOkNeedsASelectionAndTakesAtMostEight) {
    std::vector<ArrayRow> rows(10);
    // Ids run from 200 to 209, so an expected id names its row: 207 is row 7.
    for (size_t i = 0; i < rows.size(); ++i) rows[i].entry.id = DeviceId(200 + i);
    // Built without a FocusSelection argument, so focusing the list selects nothing and Accept has
    // nothing to return.
    ArrayChoice choosingNothing(rows);
    choosingNothing.OnListFocused();
    EXPECT_FALSE(choosingNothing.Accept()) << "only a choice made to pick its first row picks it";

    ArrayChoice choice(rows, FocusSelection::FirstRow);
    EXPECT_FALSE(choice.ShowsNothing());
    EXPECT_FALSE(choice.Accept()) << "nothing selected: the dialog stays";
    choice.OnListFocused();
    EXPECT_EQ(choice.Accept(), std::vector<DeviceId>{200});

    choice.SetSelectedRows({7, 2});
    choice.OnListFocused();  // a selection is kept as it is
    // The rows were given as 7, 2 but come back in list order, as 202 and 207.
    EXPECT_EQ(choice.Accept(), (std::vector<DeviceId>{202, 207}));

    choice.SetSelectedRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Ten rows are selected and the first eight are returned; 208 and 209 are dropped, which
    // SelectionTruncated then reports.
    EXPECT_EQ(choice.Accept(), (std::vector<DeviceId>{200, 201, 202, 203, 204, 205, 206, 207}));
    EXPECT_TRUE(choice.SelectionTruncated());
    EXPECT_TRUE(ArrayChoice({}).ShowsNothing());
}

}  // namespace
}  // namespace arvenza::testing
