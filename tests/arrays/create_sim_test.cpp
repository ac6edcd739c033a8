// The creations on the simulated adapter: what the driver builds, what
// lands in the disk images and in the log.
#include <gtest/gtest.h>

#include <cstring>

#include "create_test_support.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// Runs the real creator against the simulated driver, with the log, the user's answers and the
// hooks still recorded. The creator is built from the other four members, so it has to stay
// declared last: members are initialized in the order of declaration.
struct SimBench {
    SimAdapterFixture sim{"demo", "8M"};
    RecordingLog log;
    ScriptedUser user;
    RecordingCreationHooks hooks;
    ArrayCreator creator{sim.driver(), log, user, hooks};
    DeviceId At(const char* location) { return sim.FindByLocation(location); }
    // Handles change as arrays are made: members are compared by location
    // (disks) or by name (arrays).
    std::vector<std::string> Members(DeviceId array) {
        std::vector<std::string> out;
        for (const auto& m : sim.Members(array)) {
            const DeviceStatus s = sim.Status(m.id);
            // Status fields count controller, channel and device from 0, so one is added to each
            // to get the "1:2:2" form that At() takes. An array member is given by its stored name
            // instead.
            out.push_back(s.type == DeviceKind_HardDisk
                              ? std::to_string(s.controller + 1) + ":" + std::to_string(s.channel + 1) + ":" +
                                    std::to_string(s.device + 1)
                              : FieldText(s.arrayName));
        }
        return out;
    }
};

TEST(CreateOnSim, CreateOnlyMirrorWithSpareWipesSectorZeroInTheImagesAndIsNormal) {
    SimBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    // Fills the first sector of the three members with a pattern, so that the zeros expected later
    // can only come from the creation.
    for (const char* location : {"1:1:1", "1:1:2", "1:2:2"})
        ASSERT_TRUE(b.sim.WriteImage(location, 0, std::vector<uint8_t>(SECTOR_SIZE, 0x5A)));
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    const auto out = b.creator.CreateMirrorArray(b.At("1:1:1"), b.At("1:1:2"), true, b.At("1:2:2"),
                                                 MirrorCreateOption::CreateOnly, "Safe");
    ASSERT_EQ(out.result, CreationResult::Created);
    // Looked up by name instead of taken from the outcome, which also proves that the name reached
    // the simulated array.
    const DeviceId mirror = b.sim.FindArray("Safe");
    ASSERT_NE(mirror, DEVICE_ID_NONE);
    EXPECT_EQ(+b.sim.Status(mirror).state, DeviceState_Normal);
    EXPECT_EQ(b.sim.Members(mirror).size(), 3u);

    std::vector<uint8_t> expected(SECTOR_SIZE, 0);
    // The same value as 0x5FDE642F, spelled out byte by byte with the low byte first, so this
    // check does not depend on the byte order of the host.
    const uint8_t signature[] = {0x2F, 0x64, 0xDE, 0x5F};
    std::memcpy(&expected[440], signature, sizeof signature);
    for (const char* location : {"1:1:1", "1:1:2", "1:2:2"}) EXPECT_EQ(b.sim.ReadImage(location, 0, 1), expected);
    // This disk was not filled beforehand. Had it been treated as a member, the signature would
    // show up in its otherwise zero sector.
    EXPECT_EQ(b.sim.ReadImage("1:2:1", 0, 1), std::vector<uint8_t>(SECTOR_SIZE, 0)) << "a disk outside the mirror";
    EXPECT_EQ(b.log.texts().at(0),
              "Creating RAID 1 (Mirroring) Array 'Safe' succeeded. (Orignal disk:Controller 1, Channel 1, Device 1.,"
              "Mirror disk:Controller 1, Channel 1, Device 2.,Spare disk:Controller 1, Channel 2, Device 2.)");
}

TEST(CreateOnSim, EveryKindBuildsItsArrayWithTheMembersInOrder) {
    struct Case {
        const char* kind;
        std::vector<const char*> members;
        uint16_t type;
    };
    // Both lists run against the order of the locations, so a driver or creator that sorted its
    // members would fail the comparison below.
    for (const Case& c : {Case{"raid0", {"1:2:2", "1:1:2", "1:1:1"}, DeviceKind_Raid0},
                          Case{"jbod", {"1:1:2", "1:1:1"}, DeviceKind_Jbod}}) {
        // A fresh adapter for each kind, because the first array would otherwise still hold disks
        // the second one needs.
        SimBench b;
        ASSERT_TRUE(b.sim.ok()) << b.sim.error();
        std::vector<DeviceId> ids;
        for (const char* location : c.members) ids.push_back(b.At(location));
        b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
        const CreationOutcome out =
            std::string(c.kind) == "raid0"
                ? b.creator.CreateStripeArray({ids.begin(), ids.end()}, BLOCK_SIZE_CODE_32K, "")
                : b.creator.CreateSpanArray(ids, "");
        ASSERT_EQ(out.result, CreationResult::Created) << c.kind;
        const DeviceStatus status = b.sim.Status(out.array);
        EXPECT_EQ(status.type, c.type) << c.kind;
        // No name was given, so this checks that the default name in the outcome is the one the
        // array really stores.
        EXPECT_EQ(FieldText(status.arrayName), out.name) << c.kind;
        EXPECT_EQ(b.Members(out.array), std::vector<std::string>(c.members.begin(), c.members.end())) << c.kind;
        EXPECT_EQ(b.hooks.refreshes, 1);
        EXPECT_EQ(b.log.entries().size(), 1u);
    }
}

TEST(CreateOnSim, MirroredStripeOnTheDemoAdapterNamesItsStripes) {
    SimBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
    const auto out = b.creator.CreateMirroredStripeArray(BLOCK_SIZE_CODE_64K, "Both");
    ASSERT_EQ(out.result, CreationResult::Created);
    const DeviceStatus mirror = b.sim.Status(out.array);
    // The type alone does not tell a RAID 0/1 from a plain mirror; the layout has to be passed
    // along with it.
    EXPECT_EQ(TypeName(mirror.type, mirror.layout), "RAID 0/1");
    EXPECT_EQ(mirror.state, DeviceState_Normal);
    const auto stripes = b.sim.Members(out.array);
    // Has to be an ASSERT, because stripes[0] is read below and an empty list would be accessed
    // out of range.
    ASSERT_EQ(stripes.size(), 2u);
    // Equal stripes: channel 0's, built first, is "Array 1".
    EXPECT_EQ(b.Members(out.array), (std::vector<std::string>{"Array 1", "Array 2"}));
    EXPECT_EQ(b.Members(stripes[0].id), (std::vector<std::string>{"1:1:1", "1:1:2"}));
    EXPECT_EQ(b.log.texts(), std::vector<std::string>{"Creating RAID 0/1 (Mirrored Striping) Array 'Both' succeeded"});
}

// Arrays that come with a preset must carry the same stripe names as those the creator builds, in
// the same member order.
TEST(CreateOnSim, PresetsNameTheirRaid01StripesAsTheConsoleDoes) {
    for (const auto& [preset, array] : {std::pair<const char*, const char*>{"raid01", "RAID01_0"},
                                        std::pair<const char*, const char*>{"large", "C1R01_0"}}) {
        SimAdapterFixture sim(preset, "1M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        std::vector<std::string> names;
        for (const auto& m : sim.Members(sim.FindArray(array))) names.push_back(FieldText(sim.Status(m.id).arrayName));
        EXPECT_EQ(names, (std::vector<std::string>{"Array 1", "Array 2"})) << preset;
    }
}

TEST(CreateOnSim, Raid10OverTwoMirrors) {
    SimBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    // Three creations with two questions each: Yes to deleting the data, No to the reboot, for
    // both mirrors and then for the stripe over them.
    b.user.answers = {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Yes, PromptAnswer::No,
                      PromptAnswer::Yes, PromptAnswer::No};
    const auto m1 = b.creator.CreateMirrorArray(b.At("1:1:1"), b.At("1:1:2"), false, std::nullopt,
                                                MirrorCreateOption::CreateOnly, "");
    const auto m2 = b.creator.CreateMirrorArray(b.At("1:2:1"), b.At("1:2:2"), false, std::nullopt,
                                                MirrorCreateOption::CreateOnly, "");
    // The first mirror took RAID_1_0, so the default name moves on by one. The member check below
    // depends on these two names.
    ASSERT_EQ(m2.name, "RAID_1_1");
    const auto out = b.creator.CreateStripeArray({m2.array, m1.array}, BLOCK_SIZE_CODE_64K, "Fast10", true);
    ASSERT_EQ(out.result, CreationResult::Created);
    // The adapter reports a RAID 1/0 as a RAID 0; what sets it apart is that its members are
    // mirrors instead of disks.
    EXPECT_EQ(+b.sim.Status(b.sim.FindArray("Fast10")).type, DeviceKind_Raid0);
    EXPECT_EQ(b.Members(b.sim.FindArray("Fast10")), (std::vector<std::string>{"RAID_1_1", "RAID_1_0"}));
    EXPECT_EQ(b.log.entries().size(), 2u) << "the two mirrors only";
}

}  // namespace
}  // namespace arvenza::testing
