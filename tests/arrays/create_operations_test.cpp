// The creation operations on the fake adapter: names, the texts of the
// log and the questions, what reaches the driver and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "arrays/array_name_rule.h"
#include "arrays/create_names.h"
#include "arrays/rename_rules.h"
#include "arrays/create_preconditions.h"
#include "create_test_support.h"
#include "driver/device_text.h"
#include "driver/record_text.h"

namespace arvenza::testing {
namespace {

constexpr const char* kConfirm = "All data on the selected disks will be deleted.\nAre you sure you want to continue?";
constexpr const char* kLoc111 = "Controller 1, Channel 1, Device 1.";
constexpr const char* kLoc112 = "Controller 1, Channel 1, Device 2.";
constexpr const char* kLoc121 = "Controller 1, Channel 2, Device 1.";

// Matches a whole entry, case and punctuation included, so a driver call must be given with its
// exact argument text.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// ---- names --------------------------------------------------------------

struct DefaultNameCase {
    int kind;
    std::vector<std::string> taken;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failing row then prints its kind and expected name instead of raw bytes.
void PrintTo(const DefaultNameCase& c, std::ostream* os) { *os << "kind " << c.kind << " -> " << c.expected; }

class DefaultNames : public ::testing::TestWithParam<DefaultNameCase> {};

TEST_P(DefaultNames, CountUpTheLastCharacterWhileTaken) {
    CreationBench b;
    // Names are placed on RAID 1 arrays whatever kind is under test: a name counts as taken by its
    // text alone, not by the kind of array that holds it.
    for (const auto& name : GetParam().taken) b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, name);
    EXPECT_EQ(DefaultArrayName(b.fake.driver(), GetParam().kind), GetParam().expected);
}

// Only the last character moves, with no carry: once RAID_0_0 to RAID_0_9 are taken, '9' steps to
// the next character code, ':'. Counting starts at 0, so RAID_0_1 alone leaves RAID_0_0 free. The
// lower-case jbod_0 does not block JBOD_0, and the kinds 4 and -1, which have no default name,
// give an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultNames,
    ::testing::Values(DefaultNameCase{1, {}, "RAID_1_0"}, DefaultNameCase{1, {"RAID_1_0", "RAID_1_1"}, "RAID_1_2"},
                      DefaultNameCase{0,
                                      {"RAID_0_0", "RAID_0_1", "RAID_0_2", "RAID_0_3", "RAID_0_4", "RAID_0_5",
                                       "RAID_0_6", "RAID_0_7", "RAID_0_8", "RAID_0_9"},
                                      "RAID_0_:"},
                      DefaultNameCase{0, {"RAID_0_1"}, "RAID_0_0"}, DefaultNameCase{2, {"RAID01_0"}, "RAID01_1"},
                      DefaultNameCase{3, {"jbod_0"}, "JBOD_0"}, DefaultNameCase{4, {}, ""},
                      DefaultNameCase{-1, {}, ""}));

TEST(ArrayNames, ExactComparisonAndUnreadableDevicesSkipped) {
    CreationBench b;
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "RAID_1_0");
    const DeviceId hidden = b.Array(DeviceKind_Raid0, 0, "Hidden");
    // The array exists, but its status can no longer be read, so its name cannot be compared. The
    // lookup must pass over it and go on instead of failing or reporting a match.
    b.fake.FailStatusOf(hidden);
    EXPECT_TRUE(ArrayNameExists(b.fake.driver(), "RAID_1_0"));
    EXPECT_FALSE(ArrayNameExists(b.fake.driver(), "raid_1_0"));
    EXPECT_FALSE(ArrayNameExists(b.fake.driver(), "RAID_1_"));
    EXPECT_FALSE(ArrayNameExists(b.fake.driver(), "Hidden"));
    // A lookup that stops early at a match has to close its device search just like one that runs
    // to the end. The four lookups above cover both ways out.
    EXPECT_EQ(b.fake.openSearchesNow(), 0);
}

// Two free disks of which one is bootable are refused for RAID 0 and JBOD but accepted for RAID 1,
// which is refused when both are bootable. A third free disk lets RAID 0 through. RAID 0/1 with
// four free disks is refused as soon as one of them is bootable.
TEST(CreatePreconditions, RefusalsByKind) {
    struct Case {
        CreateKind kind;
        int32_t free, bootable;
        bool refused;
    };
    for (const Case& c : {Case{CreateKind::Raid0, 2, 1, true}, Case{CreateKind::Raid0, 3, 1, false},
                          Case{CreateKind::Raid1, 2, 2, true}, Case{CreateKind::Raid1, 2, 1, false},
                          Case{CreateKind::Jbod, 2, 1, true}, Case{CreateKind::Raid01, 4, 1, true},
                          Case{CreateKind::Raid01, 4, 0, false}})
        EXPECT_EQ(CreatePreconditionText(c.kind, c.free, c.bootable).has_value(), c.refused)
            << int(c.kind) << " " << c.free << " " << c.bootable;
}

// ---- RAID 1 -------------------------------------------------------------

TEST(CreateMirror, CreateOnlyWithSpareClearsEveryBootSectorThenValidates) {
    CreationBench b;
    // The numbers after the name are controller, channel and device, counted from 1. The driver
    // log counts from 0, so the spare at 1:2:1 shows up below as Write(0,1,0,...).
    const DeviceId source = b.Disk("A", 1, 1, 1), target = b.Disk("B", 1, 1, 2), spare = b.Disk("C", 1, 2, 1);
    // Without this call the fake driver refuses creations, which is what the refusal tests rely
    // on.
    b.CreationsSucceed();
    // Answers are used up in the order of the questions: Yes to deleting the data, then No to the
    // reboot offer.
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};

    const CreationOutcome out =
        b.creator.CreateMirrorArray(source, target, true, spare, MirrorCreateOption::CreateOnly, "");
    ASSERT_EQ(out.result, CreationResult::Created);
    ASSERT_EQ(b.fake.createCalls.size(), 1u);
    // The spare travels in the same list as the mirror's disks and has to come last, since its
    // place is what tells the roles apart.
    EXPECT_EQ(b.fake.createCalls[0].members, (std::vector<DeviceId>{source, target, spare}));
    EXPECT_EQ(b.fake.createCalls[0].name, "RAID_1_0");

    // The sector each member must end up with: zero everywhere, partition table and boot mark
    // included, except the four signature bytes at 440 to 443. In memory they read 2F 64 DE 5F,
    // low byte first.
    std::vector<uint8_t> expected(SECTOR_SIZE, 0);
    const uint32_t signature = 0x5FDE642F;
    std::memcpy(&expected[440], &signature, 4);  // little-endian host
    for (auto& [location, image] : b.fake.disks) {
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
        EXPECT_EQ(image[SECTOR_SIZE], 0xAB) << "only sector 0 is written";
    }
    // The three writes, in member order, come before the validation.
    std::vector<std::string> order;
    // rfind with position 0 is a test for a prefix. Other driver calls, such as status reads, are
    // left out, so only the order of the writes and the validation is fixed here.
    for (const auto& call : b.fake.calls)
        if (call.rfind("Write", 0) == 0 || call.rfind("DiskArray_ValidateMirror", 0) == 0) order.push_back(call);
    EXPECT_EQ(order, (std::vector<std::string>{"Write(0,0,0,0,1)", "Write(0,0,1,0,1)", "Write(0,1,0,0,1)",
                                               "DiskArray_ValidateMirror(7)"}));

    ASSERT_EQ(b.log.entries().size(), 1u);
    EXPECT_EQ(b.log.entries()[0].first, LogEntryKind::Information);
    EXPECT_EQ(b.log.texts()[0], std::string("Creating RAID 1 (Mirroring) Array 'RAID_1_0' succeeded. (Orignal disk:") +
                                    kLoc111 + ",Mirror disk:" + kLoc112 + ",Spare disk:" + kLoc121 + ")");
    EXPECT_EQ(b.user.prompts.back().text,
              "'RAID_1_0' (RAID 1 array) has been created.\nThe array capacity is 39.06 GB.\nThe array will not be "
              "available until you reboot the system.\nDo you want to reboot the system now?");
    EXPECT_EQ(b.user.prompts.back().caption, "Confirmation");
    EXPECT_EQ(b.hooks.restarts, 0);
    EXPECT_EQ(b.hooks.refreshes, 1);
}

TEST(CreateMirror, DuplicateAndCreateWritesNothingAndHandsTheMirrorToATask) {
    CreationBench b;
    const DeviceId source = b.Disk("A", 1, 1, 1), target = b.Disk("B", 1, 1, 2);
    b.CreationsSucceed();
    // One answer is enough, because this path asks no reboot question of its own.
    b.user.answers = {PromptAnswer::Yes};
    const CreationOutcome out =
        b.creator.CreateMirrorArray(source, target, false, std::nullopt, MirrorCreateOption::DuplicateAndCreate, "Data");
    ASSERT_EQ(out.result, CreationResult::Created);
    EXPECT_EQ(b.hooks.duplications, std::vector<DeviceId>{out.array});
    // The question is about one disk only: the source keeps its data, and the target is named with
    // its capacity and location so the user can tell which one is overwritten.
    EXPECT_EQ(b.user.prompts.at(0).text,
              "All data on the Source disk will be duplicated to the Target disk.\nThe data on the Target disk (B   " +
                  CapacityText(kDiskSectors) + "   1:1:2) is overwritten.\nAre you sure you want to continue?");
    EXPECT_EQ(b.user.prompts.size(), 1u) << "the task offers the reboot when it ends";
    // A success entry now would be premature, since the copying has only been handed over.
    EXPECT_TRUE(b.log.entries().empty());
    // Clearing sector 0 here would wipe the partition table of the very source disk whose data is
    // to be copied, so the boot sector step belongs to CreateOnly alone.
    for (const auto& call : b.fake.calls) EXPECT_NE(call.rfind("Write", 0), 0u) << call;
    EXPECT_EQ(b.fake.createCalls.at(0).name, "Data");
}

TEST(CreateMirror, DriverRefusalLogsAWarningWithEachDiskInItsPlace) {
    for (bool withSpare : {false, true}) {
        CreationBench b;
        // The target sits on channel 2 and the spare on channel 1, so sorting by location would
        // swap them. The text expected below therefore shows that each disk is logged by its role.
        const DeviceId source = b.Disk("A", 1, 1, 1), target = b.Disk("B", 1, 2, 1), spare = b.Disk("C", 1, 1, 2);
        b.user.answers = {PromptAnswer::Yes};
        // The spare's id is passed in both rounds. With the flag off it must be ignored, so the
        // first round expects no spare in the log entry.
        const CreationOutcome out = b.creator.CreateMirrorArray(
            source, target, withSpare, spare, MirrorCreateOption::CreateOnly, "");
        EXPECT_EQ(out.result, CreationResult::Failed);
        // A driver refusal ends the dialog, unlike a Refused result, where the user can correct
        // the input and try again.
        EXPECT_TRUE(out.DialogCloses());
        ASSERT_EQ(b.log.entries().size(), 1u);
        EXPECT_EQ(b.log.entries()[0].first, LogEntryKind::Warning);
        const std::string expected = std::string("Creating RAID 1 (Mirroring) Array failed. (Orignal disk:") + kLoc111 +
                                     ",Mirror disk:" + kLoc121 + (withSpare ? std::string(",Spare disk:") + kLoc112 : "") +
                                     ")";
        EXPECT_EQ(b.log.texts()[0], expected);
        EXPECT_EQ(b.user.prompts.back().text, "Fail to create a RAID 1 (Mirroring) Array!");
        EXPECT_EQ(b.user.prompts.back().caption, "Failure");
        EXPECT_EQ(b.hooks.refreshes, 1);
        // The boot sectors may be cleared only once the driver has accepted the array. A refused
        // creation has to leave the data on the disks as it was.
        for (const auto& call : b.fake.calls) EXPECT_NE(call.rfind("Write", 0), 0u) << call;
    }
}

TEST(CreateMirror, RefusalsKeepTheDialogOpenAndReachNoDriver) {
    struct Case {
        const char* what;
        // source, target and spare tell whether an id is passed at all, while spareWanted is the
        // user's choice. Wanting a spare without picking one is the third row.
        bool source, target, spareWanted, spare;
        std::deque<PromptAnswer> answers;
        std::string name;
        std::string lastText;
    };
    // The first three rows need no answer, because the missing selection stops them. The rows with
    // a bad name queue a Yes so that the data question cannot be what ends them. In the last row
    // eight characters of four bytes each make 32 bytes, so a limit on characters alone would let
    // it pass. The \xe9 row ends in a lead byte without its continuation bytes, which is not valid
    // UTF-8.
    const std::vector<Case> cases{
        {"no source", false, true, false, false, {}, "", "You must select a Source disk and a Target disk."},
        {"no target", true, false, false, false, {}, "", "You must select a Source disk and a Target disk."},
        {"no spare", true, true, true, false, {}, "", "Please select a Spare disk."},
        {"confirmation No", true, true, false, false, {PromptAnswer::No}, "", kConfirm},
        {"name taken", true, true, false, false, {PromptAnswer::Yes}, "Taken",
         "Array Name already exists.\nPlease specify a different name."},
        {"line break in the name", true, true, false, false, {PromptAnswer::Yes}, "Ok\r\nE\t",
         "An array name cannot hold a line break, a TAB or another control character."},
        {"bytes that are not UTF-8", true, true, false, false, {PromptAnswer::Yes}, "ab\xe9", kNameNotTextText},
        // A RAID 0 named so would later be offered for deletion as a leftover.
        {"a name kept for the halves of a RAID 0/1", true, true, false, false, {PromptAnswer::Yes}, "Array 2",
         "The names \"Array 1\" and \"Array 2\" are kept for the halves of a RAID 0/1 while it is created.\nPlease "
         "specify a different name."},
        {"eight characters in more bytes than the field holds", true, true, false, false, {PromptAnswer::Yes},
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         NameFaultText(NameFault::TooLong)},
    };
    for (const Case& c : cases) {
        CreationBench b;
        b.Array(DeviceKind_Raid0, 0, "Taken");
        const DeviceId source = b.Disk("A", 1, 1, 1), target = b.Disk("B", 1, 1, 2), spare = b.Disk("C", 1, 2, 1);
        // The driver would accept, so a Refused result can only come from the creator's own
        // checks. The empty createCalls confirms it, as the fake also records calls it turns down.
        b.CreationsSucceed();
        b.user.answers = c.answers;
        const auto out = b.creator.CreateMirrorArray(c.source ? std::optional(source) : std::nullopt,
                                                     c.target ? std::optional(target) : std::nullopt, c.spareWanted,
                                                     c.spare ? std::optional(spare) : std::nullopt,
                                                     MirrorCreateOption::CreateOnly, c.name);
        EXPECT_EQ(out.result, CreationResult::Refused) << c.what;
        EXPECT_TRUE(b.fake.createCalls.empty()) << c.what;
        // The last prompt is the reason for the refusal. After a No there is no further message,
        // so there it is the confirmation itself.
        EXPECT_EQ(b.user.prompts.back().text, c.lastText) << c.what;
        EXPECT_TRUE(b.log.entries().empty()) << c.what;
        // Nothing changed on the adapter, so the device view is not reloaded. A driver refusal, by
        // contrast, does cause one refresh.
        EXPECT_EQ(b.hooks.refreshes, 0) << c.what;
    }
}

TEST(CreateMirror, ANameDifferingOnlyInCaseIsAccepted) {
    CreationBench b;
    b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "RAID_1_0");
    const DeviceId source = b.Disk("A", 1, 1, 1), target = b.Disk("B", 1, 1, 2);
    b.CreationsSucceed();
    // The name check compares exactly, as ArrayNameExists does, so raid_1_0 beside RAID_1_0 gets
    // past it to both questions and is handed on unchanged.
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    const auto out =
        b.creator.CreateMirrorArray(source, target, false, std::nullopt, MirrorCreateOption::CreateOnly, "raid_1_0");
    EXPECT_EQ(out.result, CreationResult::Created);
    EXPECT_EQ(b.fake.createCalls.at(0).name, "raid_1_0");
}

TEST(CreateMirror, YesToTheRebootOfferRestarts) {
    CreationBench b;
    const DeviceId source = b.Disk("A", 1, 1, 1), target = b.Disk("B", 1, 1, 2);
    b.CreationsSucceed();
    // The second Yes answers the reboot offer, and it alone decides whether the restart hook runs.
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    b.creator.CreateMirrorArray(source, target, false, std::nullopt, MirrorCreateOption::CreateOnly, "");
    EXPECT_EQ(b.hooks.restarts, 1);
}

// ---- RAID 0, RAID 1/0 ---------------------------------------------------

TEST(CreateStripe, MembersReachTheDriverInListOrderAndTheLogListsThem) {
    CreationBench b;
    const DeviceId a = b.Disk("A", 1, 1, 1), bb = b.Disk("B", 1, 1, 2), c = b.Disk("C", 1, 2, 1);
    b.CreationsSucceed();
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    // The reverse of the order in which the disks were added. Member order sets the layout of a
    // stripe, so any sorting on the way to the driver would build a different array and has to
    // show up below.
    const auto out = b.creator.CreateStripeArray({c, bb, a}, BLOCK_SIZE_CODE_32K, "");
    ASSERT_EQ(out.result, CreationResult::Created);
    ASSERT_EQ(b.fake.createCalls.size(), 1u);
    EXPECT_EQ(b.fake.createCalls[0].operation, "Stripe");
    EXPECT_EQ(b.fake.createCalls[0].members, (std::vector<DeviceId>{c, bb, a}));
    EXPECT_EQ(b.fake.createCalls[0].blockSizeCode, 6);
    EXPECT_EQ(b.log.texts(), std::vector<std::string>{std::string("Creating RAID 0 (Striping) Array 'RAID_0_0' "
                                                                  "succeeded. Disk 1: ") +
                                                      kLoc121 + " Disk 2: " + kLoc112 + " Disk 3: " + kLoc111});
    // The first 41 characters end just before the last letter of "created". The comparison covers
    // the name and kind and leaves the capacity and reboot text to other tests.
    EXPECT_EQ(b.user.prompts.back().text.substr(0, 41), "'RAID_0_0' (RAID 0 array) has been create");
}

TEST(CreateStripe, AnUnnamedStripeStoresItsDisplayName) {
    CreationBench b;
    const DeviceId a = b.Disk("A", 1, 1, 1), c = b.Disk("C", 1, 2, 1);
    // Stands in for a driver that ignores the requested name: the new array has an empty name
    // field and the number 3. The name in the outcome therefore has to be read back from the
    // array, as the requested one was never stored.
    b.fake.onCreate = [&](const FakeDriver::CreateCall&) {
        DeviceStatus s = ArrayStatus(DeviceKind_Raid0, 0, "", kDiskSectors * 2);
        s.arrayNumber = 3;
        return b.fake.Add(s);
    };
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    const auto out = b.creator.CreateStripeArray({a, c}, BLOCK_SIZE_CODE_64K, "");
    EXPECT_EQ(out.name, "Array #3");
    // Reporting the display name is not enough. It is also written to the array, so that later
    // reads of the name field find the same text.
    EXPECT_EQ(FieldText(b.fake.Status(out.array).arrayName), "Array #3");
}

TEST(CreateStripe, DriverRefusalLogsAWarningEntryAndTellsTheError) {
    CreationBench b;
    const DeviceId a = b.Disk("A", 1, 1, 1), c = b.Disk("C", 1, 2, 1);
    b.user.answers = {PromptAnswer::Yes};
    const auto out = b.creator.CreateStripeArray({a, c}, BLOCK_SIZE_CODE_64K, "Fast");
    EXPECT_EQ(out.result, CreationResult::Failed);
    ASSERT_EQ(b.log.entries().size(), 1u);
    EXPECT_EQ(b.log.entries()[0].first, LogEntryKind::Warning);
    // A failed entry lists the disks but leaves out the array name, even though "Fast" was given,
    // because no array of that name exists.
    EXPECT_EQ(b.log.texts()[0],
              std::string("Creating RAID 0 (Striping) Array failed. Disk 1: ") + kLoc111 + " Disk 2: " + kLoc121);
    EXPECT_EQ(b.user.prompts.back().text, "Failed to create RAID 0 (Striping) Array!");
    EXPECT_EQ(b.hooks.refreshes, 1);
}

TEST(CreateStripe, RefusalsKeepTheWizardOpen) {
    // Round 0 declines the question, round 1 has an empty member slot and round 2 asks for a name
    // in use. Each must stop before the driver is called.
    for (int which = 0; which < 3; ++which) {
        CreationBench b;
        b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Taken");
        const DeviceId a = b.Disk("A", 1, 1, 1), c = b.Disk("C", 1, 2, 1);
        b.CreationsSucceed();
        std::vector<std::optional<DeviceId>> members{a, c};
        std::string name;
        if (which == 0) b.user.answers = {PromptAnswer::No};
        // The comma keeps both actions in the one statement governed by the if. Split by a
        // semicolon, the reset would run in each round and hide what the other two test.
        if (which == 1) b.user.answers = {PromptAnswer::Yes}, members[1].reset();
        if (which == 2) b.user.answers = {PromptAnswer::Yes}, name = "Taken";
        const auto out = b.creator.CreateStripeArray(members, BLOCK_SIZE_CODE_64K, name);
        EXPECT_EQ(out.result, CreationResult::Refused) << which;
        EXPECT_TRUE(b.fake.createCalls.empty()) << which;
    }
}

TEST(CreateStripe, OverMirrorsCallsTheRaid10OperationAndLogsNothing) {
    for (bool succeed : {true, false}) {
        CreationBench b;
        const DeviceId m1 = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M1");
        const DeviceId m2 = b.Array(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M2");
        if (succeed) b.CreationsSucceed();
        b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
        // The final true says that the members are mirrors instead of disks, which selects the
        // RAID10 driver operation. Order counts here as well: m2 goes first.
        const auto out = b.creator.CreateStripeArray({m2, m1}, BLOCK_SIZE_CODE_16K, "Both", true);
        EXPECT_EQ(out.result, succeed ? CreationResult::Created : CreationResult::Failed);
        ASSERT_EQ(b.fake.createCalls.size(), 1u);
        EXPECT_EQ(b.fake.createCalls[0].operation, "RAID10");
        EXPECT_EQ(b.fake.createCalls[0].members, (std::vector<DeviceId>{m2, m1}));
        EXPECT_EQ(b.fake.createCalls[0].blockSizeCode, 5);
        // Neither outcome is logged for this kind. Together with the prompt count below, a failure
        // is told only through the returned result, so a caller has to look at it.
        EXPECT_TRUE(b.log.entries().empty());
        // Confirmation, then the reboot offer only after a success.
        EXPECT_EQ(b.user.prompts.size(), succeed ? 2u : 1u);
    }
}

// ---- JBOD ---------------------------------------------------------------

TEST(CreateSpan, OrderKeptAndTheOfferSumsTheMembersLessNineSectors) {
    CreationBench b;
    // Worked numbers: 2048 * 1024 = 2097152 sectors make 1 GB. The members add up to 4194313
    // sectors, and taking off nine leaves 4194304, which is exactly the 2.00 GB in the offer.
    const DeviceId a = b.Disk("A", 1, 1, 1, 2048 * 1024), bb = b.Disk("B", 1, 1, 2, 2048 * 1024 + 9);
    b.CreationsSucceed();
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    const auto out = b.creator.CreateSpanArray({bb, a}, "Vol");
    ASSERT_EQ(out.result, CreationResult::Created);
    EXPECT_EQ(b.fake.createCalls.at(0).members, (std::vector<DeviceId>{bb, a}));
    EXPECT_EQ(b.log.texts(), std::vector<std::string>{std::string("Creating JBOD (Volume) Array 'Vol' succeeded. "
                                                                  "Disk 1: ") +
                                                      kLoc112 + " Disk 2: " + kLoc111});
    EXPECT_NE(b.user.prompts.back().text.find("'Vol' (JBOD array) has been created.\nThe array capacity is 2.00 GB."),
              std::string::npos)
        << b.user.prompts.back().text;
}

TEST(CreateSpan, DriverRefusalIsAWarning) {
    CreationBench b;
    const DeviceId a = b.Disk("A", 1, 1, 1), bb = b.Disk("B", 1, 1, 2);
    b.user.answers = {PromptAnswer::Yes};
    EXPECT_EQ(b.creator.CreateSpanArray({a, bb}, "").result, CreationResult::Failed);
    ASSERT_EQ(b.log.entries().size(), 1u);
    EXPECT_EQ(b.log.entries()[0].first, LogEntryKind::Warning);
    EXPECT_EQ(b.log.texts()[0],
              std::string("Creating JBOD (Volume) Array failed. Disk 1: ") + kLoc111 + " Disk 2: " + kLoc112);
    EXPECT_EQ(b.user.prompts.back().text, "Fail to create a JBOD (Volume) Array!");
    // Refused calls are recorded too, so the default name can be checked although no array came
    // into being.
    EXPECT_EQ(b.fake.createCalls.at(0).name, "JBOD_0");
}

// ---- RAID 0/1 -------------------------------------------------------------

struct Raid01Bench : CreationBench {
    // Two disks on each of two channels, entered in the controller's table as well, because
    // CreateMirroredStripeArray gets no disk list and has to find its members there. The sizes are
    // set per channel, so a test can make one stripe smaller than the other.
    Raid01Bench(uint32_t channel0Size = kDiskSectors, uint32_t channel1Size = kDiskSectors) {
        d[0] = Disk("A", 1, 1, 1, channel0Size);
        d[1] = Disk("B", 1, 1, 2, channel0Size);
        d[2] = Disk("C", 1, 2, 1, channel1Size);
        d[3] = Disk("D", 1, 2, 2, channel1Size);
        ControllerInfo info{};
        info.channelCount = 2;
        info.channels[0].deviceCount = 2;
        info.channels[0].devices[0] = d[0];
        info.channels[0].devices[1] = d[1];
        info.channels[1].deviceCount = 2;
        info.channels[1].devices[0] = d[2];
        info.channels[1].devices[1] = d[3];
        fake.AddController(info);
    }
    // d[0] and d[1] are on the first channel, d[2] and d[3] on the second. Each pair becomes one
    // stripe.
    DeviceId d[4];
};

TEST(Creations, ANameAnotherProgramTookMeanwhileIsReportedAsTakenAndKeepsTheDialogOpen) {
    // The driver refuses because the name became another array's between the
    // name step and the creation.
    for (const std::string kind : {"RAID 1", "JBOD", "RAID 0/1"}) {
        SCOPED_TRACE(kind);
        Raid01Bench b;
        b.CreationsSucceed();
        // The copy has to be taken before onCreate is replaced. The new function passes the
        // stripes on to it and would otherwise call itself.
        auto succeed = b.fake.onCreate;
        b.fake.onCreate = [&](const FakeDriver::CreateCall& call) {
            if (call.name.empty()) return succeed(call);  // a RAID 0/1's stripes
            // The rival array appears during the create call, when the name check has already
            // passed. Only a second lookup after the driver's refusal can tell this case from an
            // ordinary failure.
            b.Array(DeviceKind_Raid0, 0, call.name.c_str());
            return DEVICE_ID_NONE;
        };
        b.user.answers = {PromptAnswer::Yes};
        CreationOutcome out;
        if (kind == "RAID 1")
            out = b.creator.CreateMirrorArray(b.d[0], b.d[2], false, std::nullopt, MirrorCreateOption::CreateOnly, "Same");
        else if (kind == "JBOD")
            out = b.creator.CreateSpanArray({b.d[0], b.d[2]}, "Same");
        else
            out = b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "Same");
        // Refused instead of Failed lets the user choose another name. An ordinary driver refusal
        // would have closed the dialog and logged a warning.
        EXPECT_EQ(out.result, CreationResult::Refused);
        EXPECT_EQ(b.user.prompts.back().text, kNameExistsText);
        EXPECT_TRUE(b.log.entries().empty()) << "nothing was created, nothing failed";
        if (kind == "RAID 0/1") {
            EXPECT_EQ(b.fake.removedStripes.size(), 2u) << "both stripes are taken down";
        }
    }
}

TEST(CreateMirroredStripe, StripesNamedBySizeThenMirrored) {
    // Channel 1's disks are smaller: its stripe is "Array 1", the source.
    Raid01Bench b(kDiskSectors, kDiskSectors - 2048);
    b.CreationsSucceed();
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    const auto out = b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "");
    ASSERT_EQ(out.result, CreationResult::Created);
    ASSERT_EQ(b.fake.createCalls.size(), 3u);
    // A disk's parent is the stripe it belongs to, not the mirror above it. The handles are read
    // back here because the stripes were built inside the call.
    const DeviceId first = b.fake.Status(b.d[0]).parent;
    const DeviceId second = b.fake.Status(b.d[2]).parent;
    EXPECT_EQ(b.fake.createCalls[0].members, (std::vector<DeviceId>{b.d[0], b.d[1]}));
    // Stripes are requested without a name and get theirs afterwards, since which one is "Array 1"
    // depends on comparing the two finished sizes.
    EXPECT_EQ(b.fake.createCalls[0].name, "");
    EXPECT_EQ(b.fake.createCalls[1].members, (std::vector<DeviceId>{b.d[2], b.d[3]}));
    EXPECT_EQ(FieldText(b.fake.Status(second).arrayName), "Array 1");
    EXPECT_EQ(FieldText(b.fake.Status(first).arrayName), "Array 2");
    EXPECT_EQ(b.fake.createCalls[2].operation, "Mirror");
    // The build order follows the channels, the mirror order follows the size. With the smaller
    // stripe as source, the other has room for everything it holds.
    EXPECT_EQ(b.fake.createCalls[2].members, (std::vector<DeviceId>{second, first}));
    EXPECT_EQ(b.fake.createCalls[2].name, "RAID01_0");
    EXPECT_EQ(b.log.texts(), std::vector<std::string>{"Creating RAID 0/1 (Mirrored Striping) Array 'RAID01_0' succeeded"});
    EXPECT_TRUE(Has(b.fake.calls, "DiskArray_ValidateMirror(7)"));
    // The confirmation names the four disks whose data goes.
    const std::string big = CapacityText(kDiskSectors), small = CapacityText(kDiskSectors - 2048);
    EXPECT_EQ(b.user.prompts.at(0).text, "All data on the selected disks will be deleted.\nA   " + big +
                                             "   1:1:1\nB   " + big + "   1:1:2\nC   " + small + "   1:2:1\nD   " +
                                             small + "   1:2:2\nAre you sure you want to continue?");
    // The offer shows the capacity of the stripe of channel 1's disks.
    EXPECT_NE(b.user.prompts.back().text.find("(RAID 0/1 array) has been created.\nThe array capacity is 78.12 GB."),
              std::string::npos)
        << b.user.prompts.back().text;
}

TEST(CreateMirroredStripe, OnlyOneStripeBuiltIsRemovedAndReported) {
    Raid01Bench b;
    int stripes = 0;
    b.CreationsSucceed();
    auto succeed = b.fake.onCreate;
    b.fake.onCreate = [&](const FakeDriver::CreateCall& call) {
        // The counter moves only for stripe requests, thanks to the short-circuit. The first
        // brings it to 1 and succeeds, the second brings it to 2 and is refused.
        return call.operation == "Stripe" && ++stripes == 2 ? DEVICE_ID_NONE : succeed(call);
    };
    b.user.answers = {PromptAnswer::Yes};
    const auto out = b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "");
    EXPECT_EQ(out.result, CreationResult::Failed);
    ASSERT_EQ(b.fake.removedStripes.size(), 1u);
    // The surviving stripe has to be removed, or its two disks would stay tied up in an array
    // nobody asked for. The fake leaves the parent field in place, so it still gives the handle to
    // compare with.
    EXPECT_EQ(b.fake.removedStripes[0], +b.fake.Status(b.d[0]).parent);
    EXPECT_EQ(b.log.entries(), (std::vector<std::pair<LogEntryKind, std::string>>{
                                   {LogEntryKind::Warning, "Creating RAID 0/1 (Mirrored Striping) Array failed"}}));
    EXPECT_EQ(b.user.prompts.back().text, "Cannot create RAID 0/1(Mirrored Striping) Array!");
}

TEST(CreateMirroredStripe, ATakenNameIsRefusedBeforeTheQuestionAndBuildsNothing) {
    Raid01Bench b;
    b.Array(DeviceKind_Raid0, 0, "Busy");
    b.CreationsSucceed();
    b.user.answers = {PromptAnswer::Yes};
    const auto out = b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "Busy");
    EXPECT_EQ(out.result, CreationResult::Refused);
    EXPECT_TRUE(b.fake.createCalls.empty());
    EXPECT_TRUE(b.fake.removedStripes.empty());
    EXPECT_TRUE(b.log.entries().empty());
    // The single prompt is the name message. Checking first spares the user a question about
    // deleting data for an array that could not be made under that name.
    ASSERT_EQ(b.user.prompts.size(), 1u) << "the data question is not asked";
    EXPECT_EQ(b.user.prompts.back().text, "Array Name already exists.\nPlease specify a different name.");
}

TEST(CreateMirroredStripe, ANameTakenWhileTheQuestionWasOpenRemovesBothStripes) {
    Raid01Bench b;
    b.CreationsSucceed();
    // Another program takes the name while the user reads the question.
    b.user.onAsk = [&b](const Prompt& prompt) {
        if (prompt.text.find("All data") != std::string::npos) b.Array(DeviceKind_Raid0, 0, "Busy");
    };
    b.user.answers = {PromptAnswer::Yes};
    const auto out = b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "Busy");
    EXPECT_EQ(out.result, CreationResult::Refused);
    EXPECT_EQ(b.fake.removedStripes.size(), 2u);
    // The two calls are the stripes. Here the creator's own second check stops the mirror, while
    // in the test with the three kinds the driver turns it down.
    EXPECT_EQ(b.fake.createCalls.size(), 2u) << "no mirror asked for";
    EXPECT_EQ(b.user.prompts.back().text, "Array Name already exists.\nPlease specify a different name.");
}

TEST(CreateMirroredStripe, NoControllerOrAMissingSlot) {
    {
        CreationBench b;
        EXPECT_EQ(b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "").result, CreationResult::Refused);
        EXPECT_EQ(b.user.prompts.back().text, "There is no Controller detected!");
    }
    {
        Raid01Bench b;
        // The id stays in the table, so the count alone must decide which slots are in use. All
        // four slots have to be looked at before the first stripe is built, hence the empty
        // createCalls below.
        b.fake.controllers_[0].channels[1].deviceCount = 1;  // slot 1 of channel 1 is empty
        b.CreationsSucceed();
        b.user.answers = {PromptAnswer::Yes};
        EXPECT_EQ(b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "").result, CreationResult::Failed);
        EXPECT_TRUE(b.fake.createCalls.empty());
        EXPECT_EQ(b.user.prompts.back().text, "Cannot create RAID 0/1(Mirrored Striping) Array!");
    }
}

TEST(BlockSizes, CodeIsSevenLessTheLine) {
    EXPECT_EQ(BlockSizeCodeOfLine(0), BLOCK_SIZE_CODE_64K);
    EXPECT_EQ(BlockSizeCodeOfLine(1), BLOCK_SIZE_CODE_32K);
    EXPECT_EQ(BlockSizeCodeOfLine(2), BLOCK_SIZE_CODE_16K);
}

}  // namespace
}  // namespace arvenza::testing
