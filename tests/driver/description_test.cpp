/*
 * Checks how a device becomes what a list shows: its name, icon, list kind and the texts for type,
 * state, transfer mode, capacity and place. Devices are put into a FakeDriver, and an entry with
 * the device's id and kind goes to DescribeDevice, which reads the status through the driver and
 * fills a description, optionally with a copy of the status and a list of mirrors being copied.
 * The plain text functions are tested on bare values or on a status record made by hand. Those
 * that take the driver also depend on the device's members or on a status that can be read.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "driver/device_description.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "fake_driver.h"

using namespace arvenza;
using namespace arvenza::testing;

namespace {

// One row of the icon table. The kind is held as a plain number, so rows can also use kinds that
// get no icon, such as 8, and states outside the named ones, such as 9.
struct IconCase {
    const char* what;
    int32_t entryKind;
    uint16_t layout;
    int32_t state;
    bool locked;
    bool spare;    // mirror: has a spare; disk: entry says spare
    IconClass icon;
    ListKind list;
};

class DescribeIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(DescribeIcon, FollowsTheRules) {
    const IconCase& c = GetParam();
    FakeDriver fake;
    // Disks, tapes and CD-ROMs get a disk record, while every other kind gets an array record
    // whose type is the entry kind itself. In this table the status and the entry therefore agree,
    // and NamesFollowTheEntryKindNotTheStatusType covers the case where they don't.
    DeviceStatus s = c.entryKind == DeviceKind_HardDisk || c.entryKind == DeviceKind_Tape ||
                             c.entryKind == DeviceKind_CdRom
                         ? DiskStatus("Model", 1000000, c.state)
                         : ArrayStatus(static_cast<uint16_t>(c.entryKind), c.layout, "A", 1000000, c.state);
    if (c.locked) s.flags |= DeviceFlag_NotAvailable;
    // The spare mark travels two ways. For a hard disk it is part of the entry, passed on in the
    // next two statements; for any other kind it is the spare value in the status record.
    if (c.spare && c.entryKind != DeviceKind_HardDisk) s.spare = 1;
    const DeviceId id = fake.AddWithEntryKind(s, c.entryKind, DEVICE_ID_NONE, c.spare && c.entryKind == DeviceKind_HardDisk);
    DeviceEntry entry{id, c.entryKind, c.spare && c.entryKind == DeviceKind_HardDisk};
    DeviceDescription d;
    DuplicationList dups;
    DescribeDevice(fake.driver(), entry, d, nullptr, dups);
    EXPECT_EQ(d.iconClass, c.icon) << c.what;
    EXPECT_EQ(d.listKind, c.list) << c.what;
}

// Short state names keep the table rows on one line. Tests further down use them too, so renaming
// one reaches beyond the table.
constexpr int32_t N = DeviceState_Normal, C = DeviceState_Critical, D = DeviceState_Disabled,
                  S = DeviceState_Synchronizing, R = DeviceState_NeedsRebuild;

// Rows that combine conditions fix which one wins. A spare disk keeps its spare icon even when
// disabled. A lock changes the icon of a normal stripe, but a critical stripe shows as disabled,
// locked or not. A mirror shows its lock when normal or synchronizing, not when critical. A spare
// shows on a mirror that needs a rebuild but not on a critical one. Layout 1 leads to the Raid1
// icons and layouts 2, 6 and 7 to the Raid01 ones; unknown states 9 and 7 fall to the disabled
// icon.
INSTANTIATE_TEST_SUITE_P(
    Table, DescribeIcon,
    ::testing::Values(
        IconCase{"disk normal", 2, 0, N, false, false, IconClass::PhysicalDisk, ListKind::Disk},
        IconCase{"disk disabled", 2, 0, D, false, false, IconClass::DiskDisabled, ListKind::Disk},
        IconCase{"disk critical", 2, 0, C, false, false, IconClass::DiskDegraded, ListKind::Disk},
        IconCase{"disk rebuild", 2, 0, R, false, false, IconClass::DiskDegraded, ListKind::Disk},
        IconCase{"spare disk even disabled", 2, 0, D, false, true, IconClass::SpareDisk, ListKind::SpareDisk},
        IconCase{"raid0 normal", 3, 0, N, false, false, IconClass::Raid0, ListKind::Stripe},
        IconCase{"raid0 locked", 3, 0, N, true, false, IconClass::Raid0Locked, ListKind::Stripe},
        IconCase{"raid0 not normal beats lock", 3, 0, C, true, false, IconClass::Raid0Disabled, ListKind::Stripe},
        IconCase{"raid1 normal", 4, 1, N, false, false, IconClass::Raid1, ListKind::Mirror},
        IconCase{"raid1 normal spare", 4, 1, N, false, true, IconClass::Raid1Spare, ListKind::Mirror},
        IconCase{"raid1 locked", 4, 1, N, true, false, IconClass::Raid1Locked, ListKind::Mirror},
        IconCase{"raid1 locked spare", 4, 1, N, true, true, IconClass::Raid1SpareLocked, ListKind::Mirror},
        IconCase{"raid1 critical ignores spare", 4, 1, C, false, true, IconClass::Raid1Critical, ListKind::Mirror},
        IconCase{"raid1 critical locked", 4, 1, C, true, false, IconClass::Raid1Critical, ListKind::Mirror},
        IconCase{"raid1 rebuild spare", 4, 1, R, false, true, IconClass::Raid1SpareCritical, ListKind::Mirror},
        IconCase{"raid1 rebuild", 4, 1, R, false, false, IconClass::Raid1Critical, ListKind::Mirror},
        IconCase{"raid1 sync locked spare", 4, 1, S, true, true, IconClass::Raid1SpareLocked, ListKind::Mirror},
        IconCase{"raid1 sync locked", 4, 1, S, true, false, IconClass::Raid1Locked, ListKind::Mirror},
        IconCase{"raid1 disabled", 4, 1, D, false, true, IconClass::Raid1Disabled, ListKind::Mirror},
        IconCase{"raid1 odd state", 4, 1, 9, false, false, IconClass::Raid1Disabled, ListKind::Mirror},
        IconCase{"raid01 l2 normal", 4, 2, N, false, false, IconClass::Raid01, ListKind::Mirror},
        IconCase{"raid01 l6 locked", 4, 6, N, true, false, IconClass::Raid01Locked, ListKind::Mirror},
        IconCase{"raid01 l7 critical", 4, 7, C, true, false, IconClass::Raid01Critical, ListKind::Mirror},
        IconCase{"raid01 rebuild", 4, 2, R, false, false, IconClass::Raid01Critical, ListKind::Mirror},
        IconCase{"raid01 sync locked", 4, 6, S, true, false, IconClass::Raid01Locked, ListKind::Mirror},
        IconCase{"raid01 disabled", 4, 7, D, false, false, IconClass::Raid01Disabled, ListKind::Mirror},
        IconCase{"raid01 odd state", 4, 2, 7, false, false, IconClass::Raid01Disabled, ListKind::Mirror},
        IconCase{"tape", 11, 0, N, false, false, IconClass::Tape, ListKind::Tape},
        IconCase{"tape bad", 11, 0, C, false, false, IconClass::DiskDisabled, ListKind::Tape},
        IconCase{"cdrom", 12, 0, N, false, false, IconClass::CdRom, ListKind::CdRom},
        IconCase{"cdrom bad", 12, 0, D, false, false, IconClass::DiskDisabled, ListKind::CdRom},
        IconCase{"jbod", 129, 0, N, false, false, IconClass::Jbod, ListKind::Jbod},
        IconCase{"jbod locked", 129, 0, N, true, false, IconClass::JbodLocked, ListKind::Jbod},
        IconCase{"jbod bad", 129, 0, R, false, false, IconClass::JbodDisabled, ListKind::Jbod},
        IconCase{"raid5 unknown", 8, 0, N, false, false, IconClass::None, ListKind::None}),
    [](const ::testing::TestParamInfo<IconCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each name to be unique, so "raid01 l2 normal" becomes "raid01_l2_normal". Two rows whose
        // texts differ only in punctuation would collide.
        std::string name = info.param.what;
        // The cast to unsigned char matters because isalnum is undefined for negative values,
        // which a plain char may hold.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(DescribeDevice, NamesFollowTheEntryKindNotTheStatusType) {
    FakeDriver fake;
    // The status claims a mirror; the entry says a disk: the entry wins.
    DeviceStatus s = ArrayStatus(DeviceKind_Raid1, 1, "M", 100);
    // Both a model name and an array name are now set, so the expected text shows which one was
    // used: the model, followed by the spare mark taken from the entry.
    SetFieldText(s.modelName, "WD400");
    const DeviceId id = fake.AddWithEntryKind(s, DeviceKind_HardDisk, DEVICE_ID_NONE, true);
    DeviceDescription d;
    DuplicationList dups;
    DescribeDevice(fake.driver(), DeviceEntry{id, DeviceKind_HardDisk, 1}, d, nullptr, dups);
    EXPECT_EQ(d.name, "WD400 (Spare disk)");
    EXPECT_TRUE(dups.Empty());
}

TEST(DescribeDevice, FailedStatusLeavesNameAndIconAndCopy) {
    FakeDriver fake;
    const DeviceId id = fake.Add(DiskStatus("D", 100));
    fake.FailStatusOf(id);
    // The description and the copy start with values that a reset would wipe out. After the failed
    // read only the list kind has gone back to None, so a caller that reuses a description must
    // not take the old name and icon for fresh ones.
    DeviceDescription d{"before", ListKind::Disk, IconClass::Raid0};
    DeviceStatus copy{};
    copy.capacity = 77;
    DescribeDevice(fake.driver(), DeviceEntry{id, DeviceKind_HardDisk, 0}, d, &copy);
    EXPECT_EQ(d.name, "before");
    EXPECT_EQ(d.iconClass, IconClass::Raid0);
    EXPECT_EQ(d.listKind, ListKind::None);
    EXPECT_EQ(copy.capacity, 77u);
}

// The devices form a chain, a mirror holding a stripe holding a mirror, beside a separate
// top-level mirror. One duplication list is passed through all the calls, and its contents at the
// end depend on their order.
TEST(DescribeDevice, ArrayNamesAndDuplicationList) {
    FakeDriver fake;
    DuplicationList dups;
    const DeviceId mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, 2, "", 100, DeviceState_NeedsRebuild));
    fake.Status(mirror).arrayNumber = 3;
    // The name "ignored" never shows: an array inside another has an empty display name, so only
    // the type is left, as in " (RAID 1/0)".
    const DeviceId stripe = fake.Add(ArrayStatus(DeviceKind_Raid0, 2, "ignored", 100), mirror);
    const DeviceId inner = fake.Add(ArrayStatus(DeviceKind_Raid1, 1, "", 100, DeviceState_Synchronizing), stripe);
    const DeviceId named = fake.Add(ArrayStatus(DeviceKind_Raid1, 8, "", 100, DeviceState_Synchronizing));
    fake.Status(named).arrayNumber = 4;

    DeviceDescription d;
    DeviceStatus copy{};
    DescribeDevice(fake.driver(), DeviceEntry{mirror, DeviceKind_Raid1, 0}, d, &copy, dups);
    EXPECT_EQ(d.name, "Array #3 (RAID 0/1)");
    EXPECT_EQ(int32_t(copy.state), DeviceState_NeedsRebuild);
    // A stripe whose members are mirrors is a RAID 1/0, however its record reads.
    DescribeDevice(fake.driver(), DeviceEntry{stripe, DeviceKind_Raid0, 0}, d, nullptr, dups);
    EXPECT_EQ(d.name, " (RAID 1/0)");
    EXPECT_EQ(DeviceTypeText(fake.driver(), stripe, fake.Status(stripe)), "RAID 1/0");
    // This is the counterpart of the stripe above: its member is a disk, so the type stays "RAID
    // 0". TypeName gives "RAID 0" for kind 3 with layout 2 as well, so the "RAID 1/0" above comes
    // from looking at the members through the driver.
    const DeviceId plain = fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "Plain", 100));
    fake.Add(DiskStatus("MERIDAX MX-6100A", 100, DeviceState_Normal, 0, 0, 0), plain);
    DescribeDevice(fake.driver(), DeviceEntry{plain, DeviceKind_Raid0, 0}, d, nullptr, dups);
    EXPECT_EQ(d.name, "Plain (RAID 0)");
    EXPECT_EQ(DeviceTypeText(fake.driver(), plain, fake.Status(plain)), "RAID 0");
    EXPECT_EQ(DeviceTypeText(fake.driver(), mirror, fake.Status(mirror)), "RAID 0/1");
    DescribeDevice(fake.driver(), DeviceEntry{inner, DeviceKind_Raid1, 0}, d, nullptr, dups);
    EXPECT_EQ(d.name, " (RAID 1)");
    DescribeDevice(fake.driver(), DeviceEntry{named, DeviceKind_Raid1, 0}, d, nullptr, dups);
    EXPECT_EQ(d.name, "Mirror #4 (RAID 1)");
    // Describing the same mirror again adds it again, because the list does not filter out
    // duplicates. The inner mirror is synchronizing too but is left out, since it has a parent.
    DescribeDevice(fake.driver(), DeviceEntry{named, DeviceKind_Raid1, 0}, d, nullptr, dups);
    // Top-level mirrors being copied only, once per description.
    EXPECT_EQ(dups.Items(), (std::vector<DeviceId>{mirror, named, named}));
}

// TypeName works from kind and layout alone, without a driver, and kinds it has no name for give
// an empty string. The layout matters for a mirror: 1 gives "RAID 1" and 6 gives "RAID 0/1".
TEST(DeviceText, TypeNames) {
    EXPECT_EQ(TypeName(4, 1), "RAID 1");
    EXPECT_EQ(TypeName(4, 6), "RAID 0/1");
    EXPECT_EQ(TypeName(3, 2), "RAID 0");
    EXPECT_EQ(TypeName(10, 0), "Complex");
    EXPECT_EQ(TypeName(129, 0), "JBOD");
    EXPECT_EQ(TypeName(1, 0), "");
    EXPECT_EQ(TypeName(13, 0), "");
    EXPECT_EQ(TypeName(128, 0), "");
}

// A lock replaces the text only for states 0 and 4; states 1, 2 and 3 keep their own text even
// when locked. State 4 reads "Critical" once the lock is gone, and values outside the known range,
// such as -1 and 5, read "Unknown".
TEST(DeviceText, StatusTextOrder) {
    DeviceStatus s{};
    struct {
        int32_t state;
        bool locked;
        const char* text;
    } cases[] = {{3, true, "Unknown"},  {2, true, "Disabled"}, {1, true, "Critical"}, {0, true, "Not Available"},
                 {4, true, "Not Available"}, {0, false, "Normal"}, {4, false, "Critical"}, {5, false, "Unknown"},
                 {-1, false, "Unknown"}};
    for (const auto& c : cases) {
        s.state = c.state;
        // The flags are assigned, not combined, because the same record serves every case and a
        // lock left from the row before would change the next text.
        s.flags = c.locked ? DeviceFlag_NotAvailable : 0;
        EXPECT_EQ(StatusText(s), c.text) << c.state << " " << c.locked;
    }
}

// The first argument picks the class and the second the mode within it. Each class has its own
// last mode, 4, 2 and 5 for classes 0, 1 and 2; one step past it, a negative mode or another class
// gives an empty string.
TEST(DeviceText, TransferModeTableEdges) {
    EXPECT_EQ(TransferModeText(0, 0), "PIO Mode 0");
    EXPECT_EQ(TransferModeText(0, 4), "PIO Mode 4");
    EXPECT_EQ(TransferModeText(0, 5), "");
    EXPECT_EQ(TransferModeText(1, 2), "MW DMA Mode 2");
    EXPECT_EQ(TransferModeText(1, 3), "");
    EXPECT_EQ(TransferModeText(2, 0), "ATA/16");
    EXPECT_EQ(TransferModeText(2, 5), "ATA/100");
    EXPECT_EQ(TransferModeText(2, 6), "");
    EXPECT_EQ(TransferModeText(2, -1), "");
    EXPECT_EQ(TransferModeText(3, 0), "");
    EXPECT_EQ(TransferModeText(5, 0), "");  // a driver class code is not a class
}

// Capacities count sectors, 2048 * 1024 = 2097152 of them to a GB. So 78165360 / 2097152 is
// 37.272, shown as 37.27, and the largest 32-bit value falls just short of 2048 and rounds up to
// it. Controller, channel and device count from zero in the record but from one in the text.
TEST(DeviceText, CapacityAndLocation) {
    EXPECT_EQ(CapacityText(2047), "0.00 GB");
    EXPECT_EQ(CapacityText(2048), "0.00 GB");
    EXPECT_EQ(CapacityText(2048u * 1024), "1.00 GB");
    EXPECT_EQ(CapacityText(78165360), "37.27 GB");
    EXPECT_EQ(CapacityText(0xFFFFFFFFu), "2048.00 GB");
    EXPECT_EQ(LocationText(0, 1, 0), "Controller 1, Channel 2, Device 1.");
}

// The size is 20 times 2097152 sectors, hence 20.00 GB. When the status can't be read the result
// is no value at all, not an empty line, so callers must test for it.
TEST(DeviceText, CapacityLocationLine) {
    FakeDriver fake;
    const DeviceId id = fake.Add(DiskStatus("D", 2048u * 1024 * 20, N, 0, 1, 1));
    EXPECT_EQ(CapacityLocationLine(fake.driver(), id),
              "Capacity 20.00 GB       Location : Controller 1, Channel 2, Device 2");
    fake.FailStatusOf(id);
    EXPECT_EQ(CapacityLocationLine(fake.driver(), id), std::nullopt);
}

// Only members in the Normal state count: a and the disabled b make one, and adding c makes two.
// The mirror's own state, here needing a rebuild, does not prevent a true result.
TEST(DeviceText, HasTwoNormalMembers) {
    FakeDriver fake;
    const DeviceId mirror = fake.Add(ArrayStatus(4, 1, "M", 100, R));
    const DeviceId a = fake.Add(DiskStatus("a", 100), mirror);
    fake.Add(DiskStatus("b", 100, D), mirror);
    EXPECT_FALSE(HasTwoNormalMembers(fake.driver(), mirror));
    const DeviceId c = fake.Add(DiskStatus("c", 100), mirror, true);
    EXPECT_TRUE(HasTwoNormalMembers(fake.driver(), mirror));
    fake.FailStatusOf(a);  // an unreadable member ends the walk
    EXPECT_FALSE(HasTwoNormalMembers(fake.driver(), mirror));
    (void)c;
    // The walk may stop before the last member, and its search must be closed on that path too.
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

// The rules are tried by changing one record step by step. A parent comes first and empties the
// name even though "Data" is set; then a stored name wins; otherwise the number is used, after
// "Array" for layout 0 and "Mirror" for layout 9.
TEST(DeviceText, ArrayDisplayNameRules) {
    DeviceStatus s = ArrayStatus(3, 0, "", 1);
    s.arrayNumber = 2;
    EXPECT_EQ(ArrayDisplayName(s), "Array #2");
    s.layout = 9;
    EXPECT_EQ(ArrayDisplayName(s), "Mirror #2");
    SetFieldText(s.arrayName, "Data");
    EXPECT_EQ(ArrayDisplayName(s), "Data");
    s.parent = 5;
    EXPECT_EQ(ArrayDisplayName(s), "");
}

}  // namespace
