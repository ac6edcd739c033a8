// The add-disk rules over the fake driver: which arrays and disks are
// offered, the capacity checks of both dialogs, what follows an addition,
// and the configuration-sector step.
#include <gtest/gtest.h>

#include <cstring>

#include "../tasks/task_test_support.h"
#include "arrays/add_disk_rules.h"
#include "fake_driver.h"

namespace arvenza::testing {
namespace {

constexpr uint32_t kMegabyte = 2048;  // sectors
// The images are this short whatever capacity a disk reports, so CONFIG_SECTOR has to lie below 16
// for Config to stay inside them.
constexpr size_t kImageSectors = 16;

// Notes the requests and carries out none, so a mirror keeps the state that the test gave it.
struct RecordingOwner : AddDiskOwner {
    void StartRebuild(DeviceId mirror) override { rebuilds.push_back(mirror); }
    void RefreshTrees() override { ++refreshes; }
    std::vector<DeviceId> rebuilds;
    int refreshes = 0;
};

// googletest builds a new fixture for each TEST_F, but the cases of a table inside one test share
// it and have to clear what the previous case left.
class AddDiskRulesTest : public ::testing::Test {
protected:
    DeviceId Disk(uint32_t capacity, int channel, int device, DeviceId parent = DEVICE_ID_NONE,
                  int32_t state = DeviceState_Normal) {
        // The disk gets a zeroed image under its location before it is added. Adding a disk at a
        // location used before replaces the old image, and pointers from Config into that one are
        // then no longer valid.
        fake.disks[{0, channel, device}] = std::vector<uint8_t>(kImageSectors * SECTOR_SIZE, 0);
        return fake.Add(DiskStatus("D", capacity, state, 0, channel, device), parent);
    }
    uint8_t* Config(int channel, int device) {
        // at() throws when no disk was made at this location, so Disk has to come first.
        return fake.disks.at({0, channel, device}).data() + CONFIG_SECTOR * SECTOR_SIZE;
    }
    // Reads four bytes, lowest first: 05 01 00 00 gives 5 + 256 = 261. The top byte is widened
    // before the shift because 0x80 or more shifted by 24 does not fit a signed int.
    static uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
    // The driver's addition: the disk takes the place below `into` and the
    // mirror reads `after`.
    void AddingMovesInto(DeviceId into, DeviceId mirror, int32_t after) {
        // The handles are captured by value because the function runs after this call has
        // returned. The parent is kept both in the device entry and in its status, and the two are
        // set together to agree. Returning 1 reports success, where the failing test returns 0.
        fake.addMirrorDisk = [this, into, mirror, after](DeviceId, DeviceId disk) -> int32_t {
            fake.devices_.at(disk).parent = into;
            fake.Status(disk).parent = into;
            fake.Status(mirror).state = after;
            return 1;
        };
    }
    std::vector<std::string> Texts() const { return user.texts(); }

    FakeDriver fake;
    ScriptedUser user;
    RecordingOwner owner;
};

TEST_F(AddDiskRulesTest, SelectArrayOffersOnlyCriticalTopLevelMirrors) {
    const DeviceId critical = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "C", 100 * kMegabyte,
                                                   DeviceState_Critical));
    // Each of these two misses one condition: N is a mirror but Normal, S is Critical but a
    // stripe.
    fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "N", 100 * kMegabyte));
    fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "S", 100 * kMegabyte, DeviceState_Critical));
    const DeviceId disk = Disk(100 * kMegabyte, 2, 0);
    SelectArrayRules rules(fake.driver(), user, owner, disk);
    ASSERT_TRUE(rules.Fill());
    ASSERT_EQ(rules.rows().size(), 1u);
    EXPECT_EQ(rules.rows()[0].entry.id, critical);
    // With no row selected, Ok leaves the dialog open.
    EXPECT_EQ(rules.Ok(std::nullopt), AddDiskStep::Stay);

    fake.Status(critical).state = DeviceState_Normal;
    EXPECT_FALSE(rules.Fill());
    // Every device search has to be closed again, also when Fill finds nothing to offer.
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

TEST_F(AddDiskRulesTest, SelectArrayComparesWholeMegabytesAndSkipsRaid01) {
    struct Case {
        const char* name;
        uint16_t layout;
        uint32_t mirror, disk;
        bool accepted;
    };
    // Sizes are compared after division by 2048: 204809 and 204801 sectors are both 100 whole
    // megabytes and pass, while 99 megabytes against 100 do not. The last two layouts accept even
    // a disk of one megabyte.
    const Case cases[] = {
        {"same size", ArrayLayout_PlainMirror, 100 * kMegabyte, 100 * kMegabyte, true},
        {"a few sectors smaller in the same megabyte", ArrayLayout_PlainMirror, 100 * kMegabyte + 9,
         100 * kMegabyte + 1, true},
        {"a megabyte smaller", ArrayLayout_PlainMirror, 100 * kMegabyte, 99 * kMegabyte, false},
        {"RAID 0/1 is not checked", ArrayLayout_Raid01, 100 * kMegabyte, kMegabyte, true},
        {"layout 8 is not checked", ArrayLayout_NamedMirror8, 100 * kMegabyte, kMegabyte, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the mirrors and disks of earlier cases would still be offered, and row 0
        // might not be this case's mirror.
        fake.devices_.clear();
        fake.order_.clear();
        fake.calls.clear();
        user.prompts.clear();
        const DeviceId mirror =
            fake.Add(ArrayStatus(DeviceKind_Raid1, c.layout, "M", c.mirror, DeviceState_Critical));
        const DeviceId disk = Disk(c.disk, 2, 0);
        // The addition would succeed in every case, so a refusal comes from the capacity check and
        // not from the driver.
        AddingMovesInto(mirror, mirror, DeviceState_NeedsRebuild);
        SelectArrayRules rules(fake.driver(), user, owner, disk);
        ASSERT_TRUE(rules.Fill());
        owner.rebuilds.clear();
        const AddDiskStep step = rules.Ok(0);
        if (c.accepted) {
            EXPECT_EQ(step, AddDiskStep::Close);
            EXPECT_EQ(Texts(), std::vector<std::string>{kChangingMirrorSucceededText});
            // The mirror reads NeedsRebuild after the addition, and that leads to exactly one
            // rebuild request.
            EXPECT_EQ(owner.rebuilds, std::vector<DeviceId>{mirror});
        } else {
            EXPECT_EQ(step, AddDiskStep::Stay);
            EXPECT_EQ(Texts(), std::vector<std::string>{kSourceCapacityText});
            EXPECT_TRUE(owner.rebuilds.empty());
        }
    }
}

TEST_F(AddDiskRulesTest, SelectArrayClosesAfterAFailedAddition) {
    const DeviceId mirror = fake.Add(
        ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", kMegabyte, DeviceState_Critical));
    const DeviceId disk = Disk(kMegabyte, 2, 0);
    // Zero is the driver's answer for a failed addition.
    fake.addMirrorDisk = [](DeviceId, DeviceId) { return 0; };
    SelectArrayRules rules(fake.driver(), user, owner, disk);
    ASSERT_TRUE(rules.Fill());
    // The dialog closes even though the addition failed; the trees are refreshed once and no
    // rebuild is asked for.
    EXPECT_EQ(rules.Ok(0), AddDiskStep::Close);
    EXPECT_EQ(Texts(), std::vector<std::string>{kChangingMirrorFailedText});
    EXPECT_EQ(user.prompts[0].caption, "Error");
    EXPECT_EQ(owner.refreshes, 1);
    EXPECT_TRUE(owner.rebuilds.empty());
    (void)mirror;
}

TEST_F(AddDiskRulesTest, AddDiskOffersFreeNormalDisksThatDoNotBoot) {
    const DeviceId mirror = fake.Add(
        ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", kMegabyte, DeviceState_Critical));
    // Of the disks made here only one qualifies. The others each fail on a single point: one has a
    // parent, one is bootable and one is Disabled.
    Disk(kMegabyte, 0, 0, mirror);                                   // a member
    const DeviceId good = Disk(kMegabyte, 1, 0);
    const DeviceId bootable = Disk(kMegabyte, 1, 1);
    fake.Status(bootable).flags = DeviceFlag_Bootable;
    Disk(kMegabyte, 2, 0, DEVICE_ID_NONE, DeviceState_Disabled);
    AddDiskRules rules(fake.driver(), user, owner, mirror);
    ASSERT_TRUE(rules.Fill());
    ASSERT_EQ(rules.rows().size(), 1u);
    EXPECT_EQ(rules.rows()[0].entry.id, good);
    EXPECT_EQ(rules.prompt(), "Please select a physical &disk to add to Data");
    // rfind with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(rules.DetailLine(0).rfind("Capacity ", 0), 0u);
    EXPECT_EQ(rules.DetailLine(std::nullopt), "");

    // A mirror that is not Critical, or a disk whose status fails: no rows.
    fake.FailStatusOf(bootable);
    // One disk that cannot be read empties the whole offer, although the good disk would still
    // qualify.
    EXPECT_FALSE(rules.Fill());
    // The failure is lifted first, so that the next refusal can only be due to the mirror's state.
    fake.failingStatus_.clear();
    fake.Status(mirror).state = DeviceState_Normal;
    EXPECT_FALSE(rules.Fill());
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

TEST_F(AddDiskRulesTest, AddDiskComparesSectors) {
    struct Case {
        const char* name;
        uint16_t layout;
        uint32_t mirror, disk;
        bool emptySecondHalf;
        const char* text;
    };
    // This dialog compares exact sectors, not megabytes: 4999 against 5000 is refused. For a RAID
    // 0/1 the limit is half the mirror, 5000 / 2 = 2500, so 2500 passes and 2499 does not.
    const Case cases[] = {
        {"exactly as large", ArrayLayout_PlainMirror, 5000, 5000, false, kChangingMirrorSucceededText},
        {"one sector less", ArrayLayout_PlainMirror, 5000, 4999, false, kAddedDiskTooSmallText},
        {"RAID 0/1: half the mirror", ArrayLayout_Raid01, 5000, 2500, false, kChangingMirrorSucceededText},
        {"RAID 0/1: less than half", ArrayLayout_Raid01, 5000, 2499, false, kAddedDiskTooSmallText},
        {"RAID 0/1 whose second half has no disks", ArrayLayout_Raid01, 5000, 5000, true,
         kChangingMirrorFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.devices_.clear();
        fake.order_.clear();
        user.prompts.clear();
        const DeviceId mirror =
            fake.Add(ArrayStatus(DeviceKind_Raid1, c.layout, "M", c.mirror, DeviceState_Critical));
        if (c.layout == ArrayLayout_Raid01) {
            const DeviceId s1 = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", c.mirror), mirror);
            const DeviceId s2 = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", c.mirror), mirror);
            Disk(c.mirror, 0, 0, s1);
            // In the last case the second stripe exists but has no member.
            if (!c.emptySecondHalf) Disk(c.mirror, 0, 1, s2);
        } else {
            Disk(c.mirror, 0, 0, mirror);
            Disk(c.mirror, 0, 1, mirror);
        }
        // The only free disk, so it is row 0 below.
        Disk(c.disk, 1, 0);
        AddingMovesInto(mirror, mirror, DeviceState_NeedsRebuild);
        AddDiskRules rules(fake.driver(), user, owner, mirror);
        ASSERT_TRUE(rules.Fill());
        // This compares addresses, not characters. It holds because the table stores the constants
        // themselves; a literal with the same wording need not compare equal.
        const bool accepted = c.text == kChangingMirrorSucceededText;
        // A failure found here keeps the dialog open, unlike a failed driver call in the array
        // selection dialog, which closes it.
        EXPECT_EQ(rules.Ok(0), accepted ? AddDiskStep::Close : AddDiskStep::Stay);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        if (c.text == kAddedDiskTooSmallText) {
            EXPECT_EQ(user.prompts[0].caption, "Warning");
            EXPECT_EQ(user.prompts[0].icon, PromptIcon::Error);
        }
    }
}

TEST_F(AddDiskRulesTest, Raid01StillCriticalGetsItsSectorsAndAsksForTheNextDisk) {
    // A RAID 0/1 whose second stripe lost a disk.
    const DeviceId top =
        fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "R", 4000, DeviceState_Critical));
    // The first stripe is whole, with two disks. The second has only a Disabled disk left, and the
    // two free disks further down are there to fill it.
    const DeviceId s1 = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", 2000), top);
    const DeviceId s2 = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", 2000, DeviceState_Disabled),
                                 top);
    Disk(2000, 0, 0, s1);
    Disk(2000, 0, 1, s1);
    Disk(2000, 2, 0, s2, DeviceState_Disabled);
    Disk(2000, 3, 0);
    Disk(2000, 3, 1);
    // The first member's sector: a counter, a name, flags clear.
    uint8_t* d1 = Config(0, 0);
    // The other counter bytes are zero, so the little-endian value is 5.
    d1[CONFIG_COUNTER_OFFSET] = 5;
    std::memset(d1 + CONFIG_NAME_AREA_OFFSET, 'n', CONFIG_NAME_AREA_SIZE);
    // The top array stays Critical after the first addition, which is what makes the rules ask for
    // another disk instead of starting a rebuild.
    AddingMovesInto(s2, top, DeviceState_Critical);

    AddDiskRules rules(fake.driver(), user, owner, top);
    ASSERT_TRUE(rules.Fill());
    ASSERT_EQ(rules.rows().size(), 2u);
    EXPECT_EQ(rules.Ok(0), AddDiskStep::Stay);
    EXPECT_EQ(Texts(), std::vector<std::string>{kAddAnotherDiskText});
    // The added disk now has a parent, so the refilled list shrinks from two rows to one.
    EXPECT_EQ(rules.rows().size(), 1u);
    EXPECT_EQ(owner.refreshes, 1);

    // The healthy halves' first disks are marked; the newcomer gets the
    // first disk's sector with the counter up, no name and no healthy mark.
    for (const uint8_t* marked : {Config(0, 0), Config(0, 1)}) {
        EXPECT_EQ(marked[CONFIG_MEMBER_FLAGS_OFFSET] & 1, 1);
        EXPECT_EQ(Le32(marked + CONFIG_ARRAY_FLAGS_OFFSET) & 1, 1u);
    }
    const uint8_t* added = Config(3, 0);
    // The newcomer's counter is the first disk's plus one: 5 + 1 = 6.
    EXPECT_EQ(Le32(added + CONFIG_COUNTER_OFFSET), 6u);
    EXPECT_EQ(added[CONFIG_MEMBER_FLAGS_OFFSET] & 1, 1);
    EXPECT_EQ(Le32(added + CONFIG_ARRAY_FLAGS_OFFSET) & 1, 0u);
    for (int i = 0; i < CONFIG_NAME_AREA_SIZE; ++i) ASSERT_EQ(added[CONFIG_NAME_AREA_OFFSET + i], 0) << i;
    // Only the copy is counted up; the sector it was taken from keeps its 5.
    EXPECT_EQ(Le32(Config(0, 0) + CONFIG_COUNTER_OFFSET), 5u);

    // The last free disk makes the array whole: a rebuild, then the end.
    user.prompts.clear();
    // This time the array reads NeedsRebuild after the addition, so the same dialog object can
    // finish.
    AddingMovesInto(s2, top, DeviceState_NeedsRebuild);
    EXPECT_EQ(rules.Ok(0), AddDiskStep::Close);
    // The rebuild is asked for the top array and not for the stripe that took the disk. The list
    // holds one entry, so the first addition asked for none.
    EXPECT_EQ(owner.rebuilds, std::vector<DeviceId>{top});
    EXPECT_EQ(Texts(), std::vector<std::string>{kChangingMirrorSucceededText});
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

}  // namespace
}  // namespace arvenza::testing
