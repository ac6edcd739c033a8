// The handling of single events on the owner's thread, over the fake
// driver: which path a record takes, the texts it leaves, the automatic
// rebuild rule and the rebuild question.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "../tasks/task_test_support.h"
#include "fake_driver.h"
#include "monitor_test_support.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// Feeds hand-made failure records to FailureEventHandler over a fake driver, then compares the
// path it returns with what it left in the log, the front end's hooks and the driver's call list.
// The fixture builds one device tree, with a spared mirror, a plain Critical mirror and a free
// disk, and the tests bend it by changing statuses or making them unreadable. Table tests that do
// so put the tree back at the start of each round, because the rounds share it. Several tests also
// put a token in the record and check that it was released.
constexpr uint32_t kToken = 0x5A5A;

class FailureEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pop-up texts carry the local time. The fixed zone together with the fixed clock gives
        // the same text on every machine, and tzset makes the C library take up the changed
        // variable.
        setenv("TZ", "UTC", 1);
        tzset();
        handler.SetClock([] { return std::time_t{1781780645}; });  // 06/18/2026 11:04:05 UTC

        // A mirror with a spare whose source failed: the adapter already
        // made it NeedsRebuild with the spare as its target.
        spared = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Spared", 1000,
                                      DeviceState_NeedsRebuild));
        // The last three numbers count from zero, while the log texts count from one: 0, 1, 0 is
        // reported as Controller1-Channel2-Device1.
        sparedFailed = fake.Add(DiskStatus("A", 1000, DeviceState_Disabled, 0, 1, 0), spared);
        sparedGood = fake.Add(DiskStatus("B", 1000, DeviceState_Normal, 0, 1, 1), spared);
        spare = fake.Add(DiskStatus("S", 1000, DeviceState_Normal, 0, 2, 0), spared, true);
        fake.Status(spare).spare = 1;
        // A plain mirror that lost a member.
        plain = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Plain", 1000, DeviceState_Critical));
        plainFailed = fake.Add(DiskStatus("C", 1000, DeviceState_Disabled, 0, 3, 0), plain);
        fake.Add(DiskStatus("D", 1000, DeviceState_Normal, 0, 3, 1), plain);
        // Added without a parent, so it belongs to no array.
        free = fake.Add(DiskStatus("F", 1000, DeviceState_Normal, 0, 0, 0));
    }

    // Compares the whole recorded text, arguments included, so the right function called with
    // another array or sector does not count.
    bool Called(const std::string& call) const {
        for (const auto& c : fake.calls)
            if (c == call) return true;
        return false;
    }

    FakeDriver fake;
    RecordingLog log;
    RecordingHooks hooks;
    // Built from the three members above it, which therefore have to be declared first.
    FailureEventHandler handler{fake.driver(), log, hooks};
    DeviceId spared{}, sparedFailed{}, sparedGood{}, spare{}, plain{}, plainFailed{}, free{};
};

TEST_F(FailureEventsTest, NothingToReportIsReleasedWithoutATrace) {
    for (int32_t code : {int32_t{FailureEvent_None}, int32_t{FAILURE_EVENT_NOTHING}}) {
        FailureEvent record = EventRecord(code, sparedFailed, 0, kToken);
        EXPECT_EQ(handler.Handle(record), FailureEventPath::Released);
        // The handler clears the token in the caller's own record, so a token already given back
        // cannot be released a second time from there.
        EXPECT_EQ(record.extraData, 0u);
    }
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(hooks.popups.empty());
    EXPECT_EQ(hooks.alarmStarts, 0);
    // One release for each of the two codes: a record with nothing to report can still carry a
    // token that the driver wants back.
    EXPECT_EQ(fake.ReleasedTokens(), (std::vector<uint32_t>{kToken, kToken}));
}

TEST_F(FailureEventsTest, FailedMemberOfASparedMirrorAlarmsAndRebuildsWithoutAsking) {
    FailureEvent record = EventRecord(FailureEvent_DiskFailed, sparedFailed, 0, kToken);
    EXPECT_EQ(handler.Handle(record), FailureEventPath::Critical);

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, LogEntryKind::Error);
    EXPECT_EQ(entries[0].second, "Disk at Controller1-Channel2-Device1 failed");
    ASSERT_EQ(hooks.popups.size(), 1u);
    EXPECT_EQ(hooks.popups[0],
              "A critical error has been detected.\nTime: 06/18/2026 11:04:05\n"
              "Description: Disk at Controller1-Channel2-Device1 failed");
    // The mark goes to the failed disk, while the sector reset and the rebuild request below carry
    // the id of its mirror.
    EXPECT_EQ(hooks.marked, std::vector<DeviceId>{sparedFailed});
    EXPECT_EQ(hooks.alarmStarts, 1);
    // The rebuilt sector is set to 0 in the driver, and the rebuild itself is then asked of the
    // front end through the hook.
    EXPECT_TRUE(Called("DiskArray_SetRebuiltSectorEx(" + std::to_string(spared) + ",0)"));
    EXPECT_EQ(hooks.rebuilds, std::vector<DeviceId>{spared});
    EXPECT_TRUE(hooks.questions.empty());
    EXPECT_GE(hooks.refreshes, 1);
    EXPECT_EQ(fake.ReleasedTokens(), std::vector<uint32_t>{kToken});
}

TEST_F(FailureEventsTest, AutomaticRebuildNeedsTwoNormalMembersOfARebuildingMirror) {
    struct Case {
        const char* name;
        // Runs after the reset, so each case departs from the good arrangement in just one point.
        std::function<void()> arrange;
        bool rebuilds;
    };
    // In the first case B and the spare S are Normal, which makes the two that are needed; the
    // failed A is Disabled and does not count. With S Disabled only B is left, and nothing is
    // rebuilt. The other cases keep the members but break a different condition.
    const Case cases[] = {
        {"spare and survivor Normal", [] {}, true},
        {"spare not Normal", [&] { fake.Status(spare).state = DeviceState_Disabled; }, false},
        {"mirror Normal", [&] { fake.Status(spared).state = DeviceState_Normal; }, false},
        {"a member unreadable", [&] { fake.FailStatusOf(spare); }, false},
        {"not a mirror", [&] { fake.Status(spared).type = DeviceKind_Raid0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged, and empties the recordings so that the checks
        // below see this round alone.
        fake.Status(spare).state = DeviceState_Normal;
        fake.Status(spared).state = DeviceState_NeedsRebuild;
        fake.Status(spared).type = DeviceKind_Raid1;
        fake.failingStatus_.clear();
        fake.calls.clear();
        hooks.rebuilds.clear();
        c.arrange();
        // Calls the rule directly instead of going through Handle, so the hook and the driver
        // calls checked below come from the rule alone.
        const auto mirror = handler.AutoRebuild(EventRecord(FailureEvent_DiskFailed, sparedFailed));
        EXPECT_EQ(mirror.has_value(), c.rebuilds);
        EXPECT_EQ(hooks.rebuilds.size(), c.rebuilds ? 1u : 0u);
        EXPECT_EQ(Called("DiskArray_SetRebuiltSectorEx(" + std::to_string(spared) + ",0)"), c.rebuilds);
        // Member searches opened in the driver must be closed again on every outcome, including
        // the one where a member cannot be read.
        EXPECT_EQ(fake.openSearchesNow(), 0);
    }
}

TEST_F(FailureEventsTest, CriticalTextsAndWarningsByRecord) {
    struct Case {
        const char* name;
        FailureEvent record;
        std::function<void()> arrange;
        std::vector<std::pair<LogEntryKind, std::string>> entries;
    };
    FailureEvent unplugged = EventRecord(FailureEvent_DiskUnplugged, plainFailed);
    // The record's numbers already count from one and are printed as they stand, unlike those in a
    // disk's status: channel 4 here is channel 3 there.
    unplugged.controller = 1;
    unplugged.channel = 4;
    unplugged.device = 1;
    // A plug record the driver sends without its plug notice takes the
    // critical path, and still says what happened.
    FailureEvent pluggedWithoutNotice = EventRecord(FailureEvent_DiskPlugged, plainFailed);
    pluggedWithoutNotice.controller = 1;
    pluggedWithoutNotice.channel = 4;
    pluggedWithoutNotice.device = 1;
    FailureEvent unreadable = EventRecord(FailureEvent_DiskFailed, plainFailed);
    // With the status unreadable, the location in the text can come only from these numbers.
    unreadable.controller = 1;
    unreadable.channel = 4;
    unreadable.device = 1;
    FailureEvent noDescription = EventRecord(FailureEvent_DiskFailed, plainFailed);
    // The event code stays that of a failed disk, so the record is not released as empty. It takes
    // the critical path, and its text falls back to the bare code and the device id.
    noDescription.outcome = FAILURE_EVENT_NOTHING;
    const std::string id = std::to_string(plainFailed);
    const Case cases[] = {
        {"plain mirror: nothing rebuilt",
         EventRecord(FailureEvent_DiskFailed, plainFailed),
         [] {},
         {{LogEntryKind::Error, "Disk at Controller1-Channel4-Device1 failed"}}},
        {"unplug notice: the record's own numbers",
         unplugged,
         [] {},
         {{LogEntryKind::Error, "Unplugging disk detected.(Controller 1, Channel 4, Device 1)"}}},
        {"plug record without its notice: still a plug",
         pluggedWithoutNotice,
         [] {},
         {{LogEntryKind::Error, "Plugging disk detected.(Controller 1, Channel 4, Device 1)"}}},
        {"failed disk whose status cannot be read",
         unreadable,
         [&] { fake.FailStatusOf(plainFailed); },
         {{LogEntryKind::Error, "Disk at Controller1-Channel4-Device1 failed (its status could not be read)"},
          {LogEntryKind::Warning, "Auto rebuild error,can not get status!"}}},
        {"failed disk in no array: no mirror to rebuild, no rebuild error",
         EventRecord(FailureEvent_DiskFailed, free),
         [] {},
         {{LogEntryKind::Error, "Disk at Controller1-Channel1-Device1 failed"}}},
        {"unknown event code",
         EventRecord(77, plainFailed),
         [] {},
         {{LogEntryKind::Error, "Unidentified event 77 reported for device " + id}}},
        {"no description from the driver",
         noDescription,
         [] {},
         {{LogEntryKind::Error, "Unidentified event 1 reported for device " + id}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog caseLog;
        RecordingHooks caseHooks;
        // This handler gets no fixed clock, so the pop-ups, whose text holds the time, are only
        // counted.
        FailureEventHandler caseHandler(fake.driver(), caseLog, caseHooks);
        // Otherwise the disk made unreadable by one case would stay so for the cases after it,
        // which use the same disk.
        fake.failingStatus_.clear();
        c.arrange();
        // Handle changes the record it is given, and the table is const, so it works on a copy.
        FailureEvent record = c.record;
        EXPECT_EQ(caseHandler.Handle(record), FailureEventPath::Critical);
        EXPECT_EQ(caseLog.entries(), c.entries);
        EXPECT_EQ(caseHooks.popups.size(), 1u);
        EXPECT_EQ(caseHooks.alarmStarts, 1);
        // No case meets the rebuild rule: the plain mirror is Critical with one Normal member, and
        // the free disk has no mirror at all.
        EXPECT_TRUE(caseHooks.rebuilds.empty());
    }
}

// A disk pulled out of no array takes nothing from any array: a warning
// entry and a refresh, without the alarm, the pop-up, the mail (critical
// entries only) or a rebuild attempt. A pulled disk that might have been a
// member keeps the alarm.
TEST_F(FailureEventsTest, AFreeDiskPulledOutIsAWarningWithoutTheAlarm) {
    struct Case {
        const char* name;
        DeviceId disk;
        std::function<void()> arrange;
        FailureEventPath path;
        bool rebuildError;  // the rebuild rule could not read the disk
    };
    const Case cases[] = {
        {"a free disk, still readable", free, [] {}, FailureEventPath::Notice, false},
        {"a free failed disk, gone, every array Normal", free,
         [&] {
             // An unreadable disk cannot be asked for its array, so the arrays are judged instead.
             // If all of them are Normal, none has lost a member and the warning is enough.
             fake.FailStatusOf(free);
             fake.Status(spared).state = DeviceState_Normal;
             fake.Status(plain).state = DeviceState_Normal;
         },
         FailureEventPath::Notice, false},
        {"gone while an array is degraded: it may have been a member", free, [&] { fake.FailStatusOf(free); },
         FailureEventPath::Critical, true},
        {"a mirror's member", plainFailed, [] {}, FailureEventPath::Critical, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.failingStatus_.clear();
        // Both arrays go back to degraded. If the second case's Normal states stayed, the third
        // would find no degraded array and take the notice path.
        fake.Status(spared).state = DeviceState_NeedsRebuild;
        fake.Status(plain).state = DeviceState_Critical;
        c.arrange();
        RecordingLog caseLog;
        RecordingHooks caseHooks;
        FailureEventHandler caseHandler(fake.driver(), caseLog, caseHooks);
        FailureEvent record = EventRecord(FailureEvent_DiskUnplugged, c.disk, 0, kToken);
        record.controller = 1, record.channel = 1, record.device = 1;
        EXPECT_EQ(caseHandler.Handle(record), c.path);
        const bool notice = c.path == FailureEventPath::Notice;
        std::vector<std::pair<LogEntryKind, std::string>> entries{
            {notice ? LogEntryKind::Warning : LogEntryKind::Error,
             "Unplugging disk detected.(Controller 1, Channel 1, Device 1)"}};
        // On the critical path the rebuild rule runs after the event is logged, so its warning
        // about the unreadable disk comes second.
        if (c.rebuildError) entries.emplace_back(LogEntryKind::Warning, kAutoRebuildErrorText);
        EXPECT_EQ(caseLog.entries(), entries);
        EXPECT_EQ(caseHooks.popups.size(), notice ? 0u : 1u);
        EXPECT_EQ(caseHooks.alarmStarts, notice ? 0 : 1);
        EXPECT_GE(caseHooks.refreshes, 1);
        EXPECT_EQ(record.extraData, 0u) << "released";
    }
}

TEST_F(FailureEventsTest, PlugNoticeOffersTheDiskOrAsksForTheRebuild) {
    // A RAID 0/1 whose broken half is a stripe: the walk goes up to the mirror.
    const DeviceId top = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "Top", 2000,
                                              DeviceState_NeedsRebuild));
    const DeviceId stripe = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", 2000), top);
    // The disk's parent is a RAID 0, which cannot be rebuilt from a copy, so the question has to
    // carry the id of the mirror above it.
    const DeviceId striped = fake.Add(DiskStatus("E", 1000, DeviceState_Normal, 1, 0, 0), stripe);

    struct Case {
        const char* name;
        DeviceId disk;
        // Offers hold disk ids and questions hold array ids; no case expects both.
        std::vector<DeviceId> offers;
        std::vector<DeviceId> questions;
        std::string entry;
    };
    // The mirror's state decides for a member: sparedGood's mirror is NeedsRebuild and is asked
    // about, plainFailed's is Critical and is not. The spare brings no question although its
    // mirror is NeedsRebuild.
    const Case cases[] = {
        {"free disk: offered", free, {free}, {}, "Plugging disk detected.(Controller 1, Channel 1, Device 1)"},
        {"member of a mirror needing a rebuild: asked",
         sparedGood,
         {},
         {spared},
         "Plugging disk detected.(Controller 1, Channel 2, Device 2)"},
        {"spare: neither", spare, {}, {}, "Plugging disk detected.(Controller 1, Channel 3, Device 1)"},
        {"member of a Critical mirror: neither",
         plainFailed,
         {},
         {},
         "Plugging disk detected.(Controller 1, Channel 4, Device 1)"},
        {"disk of a stripe in a RAID 0/1: the top mirror is asked",
         striped,
         {},
         {top},
         "Plugging disk detected.(Controller 2, Channel 1, Device 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog caseLog;
        RecordingHooks caseHooks;
        FailureEventHandler caseHandler(fake.driver(), caseLog, caseHooks);
        // No location is set on the record here, so the expected numbers follow the disk's status
        // plus one: 0, 1, 1 becomes Controller 1, Channel 2, Device 2.
        FailureEvent record = EventRecord(FailureEvent_DiskPlugged, c.disk, PLUG_NOTICE_PLUGGED, kToken);
        EXPECT_EQ(caseHandler.Handle(record), FailureEventPath::Notice);
        EXPECT_EQ(caseLog.entries(), (std::vector<std::pair<LogEntryKind, std::string>>{{LogEntryKind::Warning,
                                                                                        c.entry}}));
        EXPECT_EQ(caseHooks.offers, c.offers);
        EXPECT_EQ(caseHooks.questions, c.questions);
        EXPECT_TRUE(caseHooks.popups.empty());
        EXPECT_EQ(caseHooks.alarmStarts, 0);
        EXPECT_EQ(caseHooks.refreshes, 1);
    }
}

TEST_F(FailureEventsTest, AnObserverLogsWhatItSawAsSeenAndLeavesTheRestToTheOwner) {
    TempFolder locks;
    // Lock files in a temporary folder keep the test away from any monitor that runs on the same
    // machine.
    const AlertingLockPaths paths{locks.File("service"), locks.File("user"), "alerting-test", ::geteuid()};
    // Has to hold the role through the whole loop below, so that each second monitor on the same
    // paths finds it taken.
    AlertingOwnership owner(paths, false);
    owner.SetOwnLogFile([&] { return locks.File("owner.log"); });
    ASSERT_EQ(owner.Refresh(), AlertingRole::Owner);

    const std::string suffix = kObservedEventSuffix;
    struct Case {
        std::string observerLog;
        std::vector<std::pair<LogEntryKind, std::string>> entries;
    };
    // An observer with a log file of its own writes both events there as warnings with the suffix,
    // even the critical one. An observer that shares the owner's file writes nothing, or each
    // event would stand there twice.
    const Case cases[] = {
        {locks.File("observer.log"),
         {{LogEntryKind::Warning, "Disk at Controller1-Channel2-Device1 failed" + suffix},
          {LogEntryKind::Warning, "Plugging disk detected.(Controller 1, Channel 1, Device 1)" + suffix}}},
        {locks.File("owner.log"), {}},  // the owner's own entries are there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observerLog);
        AlertingOwnership observer(paths, false);
        observer.SetOwnLogFile([&] { return c.observerLog; });
        RecordingLog caseLog;
        RecordingHooks caseHooks;
        FailureEventHandler caseHandler(fake.driver(), caseLog, caseHooks);
        caseHandler.SetAlertingOwnership(&observer);
        // For a handler without an observer's role this record marks the disk and starts the
        // rebuild, and the plug record below offers the free disk. The empty lists at the end show
        // that an observer does none of it.
        FailureEvent failed = EventRecord(FailureEvent_DiskFailed, sparedFailed, 0, kToken);
        EXPECT_EQ(caseHandler.Handle(failed), FailureEventPath::Critical);
        FailureEvent plugged = EventRecord(FailureEvent_DiskPlugged, free, PLUG_NOTICE_PLUGGED, kToken);
        EXPECT_EQ(caseHandler.Handle(plugged), FailureEventPath::Notice);

        EXPECT_EQ(caseLog.entries(), c.entries);
        EXPECT_EQ(caseHooks.popups.size(), 1u) << "the alarm is seen";
        EXPECT_EQ(caseHooks.alarmStarts, 1);
        EXPECT_TRUE(caseHooks.marked.empty());
        EXPECT_TRUE(caseHooks.rebuilds.empty());
        EXPECT_TRUE(caseHooks.offers.empty());
    }
}

TEST_F(FailureEventsTest, PlugNoticeForAnUnreadableDiskIsLoggedAndOffersNothing) {
    fake.FailStatusOf(free);
    FailureEvent record = EventRecord(FailureEvent_DiskPlugged, free, PLUG_NOTICE_PLUGGED, kToken);
    // These supply the location in the text, because the status that normally gives it cannot be
    // read. Nor can the handler then tell whether the disk is free, so it makes no offer.
    record.controller = 1;
    record.channel = 1;
    record.device = 1;
    EXPECT_EQ(handler.Handle(record), FailureEventPath::Notice);
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Plugging disk detected.(Controller 1, Channel 1, Device 1) (its status could not be read)"});
    EXPECT_TRUE(hooks.offers.empty());
    EXPECT_TRUE(hooks.questions.empty());
    EXPECT_EQ(fake.ReleasedTokens(), std::vector<uint32_t>{kToken});
}

TEST_F(FailureEventsTest, RebuildQuestionStartsTheRebuildOnlyOnYes) {
    for (PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        ScriptedUser user;
        user.answers.push_back(answer);
        // The fixture's hooks serve both rounds, so requests from an earlier round must not count
        // in this one.
        hooks.rebuilds.clear();
        // Handle only passes the question on to a hook. This second half asks the user, and
        // returns true when the rebuild was started.
        EXPECT_EQ(handler.AskRebuild(spared, user), answer == PromptAnswer::Yes);
        ASSERT_EQ(user.prompts.size(), 1u);
        EXPECT_EQ(user.prompts[0].caption, "Warning");
        EXPECT_EQ(user.prompts[0].text,
                  "A disk is just added to the array.\nThe array need to be rebuilt.\nDo you want to start "
                  "rebuilding now?");
        EXPECT_EQ(user.prompts[0].buttons, PromptButtons::YesNo);
        EXPECT_EQ(hooks.rebuilds, answer == PromptAnswer::Yes ? std::vector<DeviceId>{spared}
                                                              : std::vector<DeviceId>{});
    }
}

}  // namespace
}  // namespace arvenza::testing
