// The information panel's lines for every kind of node, from driver records.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/running_tasks.h"
#include "driver/record_text.h"
#include "fake_driver.h"
#include "views/property_lines.h"

using namespace arvenza;
using namespace arvenza::console;
using namespace arvenza::testing;

namespace {

// Sizes are counted in 512-byte sectors, 2048 to the megabyte: 40 * 1024 * 2048 = 83,886,080,
// which the panel shows as "40.00 GB". A disk of 2047 sectors is therefore just short of one
// megabyte.
constexpr uint32_t k40GB = 40u * 1024 * 2048;

std::vector<std::string> Texts(const PropertyLines& lines) { return lines.texts(); }

// Returns a copy, so the entry does not follow later changes in the fake driver. An id that was
// never added makes at() throw. Calls may nest Add in the argument, since the lookup runs after
// the arguments are evaluated.
DeviceEntry EntryOf(FakeDriver& fake, DeviceId id) { return fake.devices_.at(id).entry; }

// Stands in for the running tasks with two maps that a test fills directly. An id missing from
// mirrorTasks reports kind 0, meaning no task. For verifyTasks the presence of the key counts, not
// the stored bool. The abort calls report success but leave both maps as they are.
class TaskTable final : public RunningTasks {
public:
    std::map<DeviceId, int> mirrorTasks;
    std::map<DeviceId, bool> verifyTasks;
    int MirrorTaskKind(DeviceId id) const override {
        const auto found = mirrorTasks.find(id);
        return found == mirrorTasks.end() ? 0 : found->second;
    }
    bool HasVerifyTask(DeviceId id) const override { return verifyTasks.count(id) != 0; }
    bool AnyMirrorTasks() const override { return !mirrorTasks.empty(); }
    bool AnyVerifyTasks() const override { return !verifyTasks.empty(); }
    bool AbortAllMirrorTasks() override { return true; }
    bool AbortAllVerifyTasks() override { return true; }
};

TEST(PropertyLines, SingleDiskListsEveryLineInOrder) {
    FakeDriver fake;
    // The last three arguments are zero-based positions while the panel counts from 1, so 0, 1, 0
    // must read "Controller 1, Channel 2, Device 1".
    DeviceStatus disk = DiskStatus("WDC WD400BB-00CAA0", k40GB, DeviceState_Normal, 0, 1, 0);
    const DeviceId id = fake.Add(disk);
    const PropertyLines lines = BuildPropertyLines(fake.driver(), ListKind::Disk, EntryOf(fake, id));
    // The list is flat: first the kind and the title, then label and value in turn. "Single Drive
    // " keeps its trailing blank, because a boot flag or a state may be appended to it.
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{
                                "Device", "Device Information",              //
                                "Model Name", "WDC WD400BB-00CAA0",          //
                                "Location", "Controller 1, Channel 2, Device 1",  //
                                "Device Type", "Hard Disk",                  //
                                "Capacity", "40.00 GB",                      //
                                "Timing Mode", "ATA/100",                    //
                                "Status", "Single Drive "}));
}

TEST(PropertyLines, TopLevelMirrorListsEveryLineInOrder) {
    FakeDriver fake;
    DeviceStatus mirror = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", k40GB);
    // The block size is set on purpose although no such line is expected: a plain mirror must not
    // show it even when the record has one.
    mirror.blockSize = 64;
    const DeviceId id = fake.Add(mirror);
    const PropertyLines lines = BuildPropertyLines(fake.driver(), ListKind::Mirror, EntryOf(fake, id));
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Array", "Array Information", "Name", "Data", "RAID Type",
                                                      "RAID 1", "Capacity", "40.00 GB", "Status", "Normal"}));
}

TEST(PropertyLines, ControllerAndChannelComeFromTheControllerRecord) {
    ControllerInfo info{};
    SetFieldText(info.name, kControllerProductName);
    SetFieldText(info.manufacturer, kControllerManufacturer);
    info.interruptLevel = 11;
    info.channelCount = 2;
    // Both kinds are built from the same record but pick different fields: the channel count shows
    // up only for the controller, the interrupt level only for the channel.
    EXPECT_EQ(Texts(BuildPropertyLines(ListKind::Controller, info)),
              (std::vector<std::string>{"Controller", "Controller Information", "Name",
                                        "Vantrel ATA RAID K740 Controller", "Manufacturer", "Vantrel, Inc.",
                                        "Number of Channel", "2"}));
    EXPECT_EQ(Texts(BuildPropertyLines(ListKind::Channel, info)),
              (std::vector<std::string>{"channel", "Channel Information", "Bus Type", "ATA/100", "Interrupt Level",
                                        "11"}));
    // A kind that a controller record cannot describe yields an empty kind and the title
    // "Unknown", with no lines after them.
    EXPECT_EQ(Texts(BuildPropertyLines(ListKind::Disk, info)), (std::vector<std::string>{"", "Unknown"}));
}

// One node of a small configuration and what one of its lines must read.
struct LineCase {
    const char* what;
    // Builds the configuration in the driver it is given and returns the entry of the node to
    // describe.
    std::function<DeviceEntry(FakeDriver&)> setUp;
    ListKind listKind;
    const char* label;                 // the line looked at
    std::optional<std::string> value;  // nullopt: the label stands without a value
    // The default lets a case leave the title out, and the title is then not checked.
    std::optional<std::string> title = std::nullopt;
};

DeviceId AddMirror(FakeDriver& fake, const std::string& name, uint16_t layout = ArrayLayout_PlainMirror) {
    return fake.Add(ArrayStatus(DeviceKind_Raid1, layout, name, k40GB));
}

// Builds a mirror named "Both" with two unnamed stripes below it. The mirror's id is returned and
// the first stripe's comes back through the pointer. stripeLayout changes the stripes only; the
// mirror keeps ArrayLayout_Raid01.
DeviceId AddRaid01(FakeDriver& fake, DeviceId* firstStripe, uint16_t stripeLayout = ArrayLayout_Raid01) {
    const DeviceId mirror = AddMirror(fake, "Both", ArrayLayout_Raid01);
    DeviceStatus stripe = ArrayStatus(DeviceKind_Raid0, stripeLayout, "", k40GB);
    *firstStripe = fake.Add(stripe, mirror);
    fake.Add(stripe, mirror);
    return mirror;
}

const std::vector<LineCase>& Cases() {
    // Built once, on the first call. The lambdas capture nothing, so whatever a case needs lives
    // in the driver passed to it and cases cannot influence one another.
    static const std::vector<LineCase> cases = {
        {"single bootable disk: one blank between the words",
         [](FakeDriver& f) {
             DeviceStatus s = DiskStatus("Boot", k40GB);
             // "Single Drive " already ends in a blank, so the suffix must be added without
             // another one.
             s.flags = DeviceFlag_Bootable;
             return EntryOf(f, f.Add(s));
         },
         ListKind::Disk, "Status", "Single Drive (Bootable)"},
        {"single disk not normal: comma right after the blank",
         [](FakeDriver& f) { return EntryOf(f, f.Add(DiskStatus("Bad", k40GB, DeviceState_Disabled))); },
         ListKind::Disk, "Status", "Single Drive ,Disabled"},
        {"single bootable disk not normal shows the state, not the boot flag",
         [](FakeDriver& f) {
             DeviceStatus s = DiskStatus("Boot", k40GB, DeviceState_Critical);
             // Flag and state compete for the same place after "Single Drive ", and a state other
             // than normal wins.
             s.flags = DeviceFlag_Bootable;
             return EntryOf(f, f.Add(s));
         },
         ListKind::Disk, "Status", "Single Drive ,Critical"},
        {"spare of a mirror: title, type and status",
         [](FakeDriver& f) {
             const DeviceId mirror = AddMirror(f, "Data");
             f.Add(DiskStatus("A", k40GB), mirror);
             DeviceStatus s = DiskStatus("S", k40GB);
             // The spare is marked twice, in the status record and in the last argument of Add, so
             // that record and entry agree.
             s.spare = 1;
             return EntryOf(f, f.Add(s, mirror, true));
         },
         ListKind::SpareDisk, "Status", "Spare of Data (RAID 1)", "Spare Disk Information"},
        {"spare disk's device type",
         [](FakeDriver& f) {
             DeviceStatus s = DiskStatus("S", k40GB);
             s.spare = 1;
             return EntryOf(f, f.Add(s, AddMirror(f, "Data"), true));
         },
         ListKind::SpareDisk, "Device Type", "Hard Disk (Spare disk)"},
        {"disk of a stripe inside a RAID 0/1 names the RAID 0/1",
         [](FakeDriver& f) {
             DeviceId stripe = 0;
             AddRaid01(f, &stripe);
             // The disk hangs under the stripe, whose name is empty. To get "Both" the status has
             // to look one level further up, at the mirror.
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), stripe));
         },
         ListKind::Disk, "Status", "Member of Both (RAID 0/1)"},
        {"stripe layout 7 counts as inside a RAID 0/1 too",
         [](FakeDriver& f) {
             DeviceId stripe = 0;
             AddRaid01(f, &stripe, ArrayLayout_Raid01Alt7);
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), stripe));
         },
         ListKind::Disk, "Status", "Member of Both (RAID 0/1)"},
        {"unreadable RAID 0/1 above the stripe leaves the stripe's empty name",
         [](FakeDriver& f) {
             DeviceId stripe = 0;
             // Only the outer mirror becomes unreadable. The stripe's own layout still gives the
             // suffix "(RAID 0/1)", but the name stays the stripe's empty one, which leaves two
             // blanks after "of".
             f.FailStatusOf(AddRaid01(f, &stripe));
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), stripe));
         },
         ListKind::Disk, "Status", "Member of  (RAID 0/1)"},
        {"disk of a plain stripe",
         [](FakeDriver& f) {
             const DeviceId stripe = f.Add(ArrayStatus(DeviceKind_Raid0, 0, "Fast", k40GB));
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), stripe));
         },
         ListKind::Disk, "Status", "Member of Fast (RAID 0)"},
        {"disk of a JBOD",
         [](FakeDriver& f) {
             const DeviceId jbod = f.Add(ArrayStatus(DeviceKind_Jbod, 0, "Big", k40GB));
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), jbod));
         },
         ListKind::Disk, "Status", "Member of Big (JBOD)"},
        {"mirror with a RAID 0/1 layout",
         [](FakeDriver& f) {
             // The layout decides the suffix, not the device kind alone: this parent is a
             // DeviceKind_Raid1 record with the disk directly below it, yet it reads as RAID 0/1.
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), AddMirror(f, "M", ArrayLayout_Raid01Alt6)));
         },
         ListKind::Disk, "Status", "Member of M (RAID 0/1)"},
        {"mirror of layout 8 without a name: no type suffix",
         [](FakeDriver& f) {
             DeviceStatus mirror = ArrayStatus(DeviceKind_Raid1, ArrayLayout_NamedMirror8, "", k40GB);
             // With no name to show, the text is made from the array number, so 3 gives "Mirror
             // #3".
             mirror.arrayNumber = 3;
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), f.Add(mirror)));
         },
         ListKind::Disk, "Status", "Member of Mirror #3"},
        {"member not normal: blank before the comma",
         [](FakeDriver& f) {
             // "Single Drive " brings its own blank before the comma, but a member's text ends in
             // a bracket, so here the blank has to be added along with the comma.
             return EntryOf(f, f.Add(DiskStatus("D", k40GB, DeviceState_Disabled), AddMirror(f, "Data")));
         },
         ListKind::Disk, "Status", "Member of Data (RAID 1) ,Disabled"},
        {"parent of a type outside the table",
         [](FakeDriver& f) {
             // The fallback text replaces name and suffix together: "R5" must not appear.
             const DeviceId odd = f.Add(ArrayStatus(DeviceKind_Raid5, 0, "R5", k40GB));
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), odd));
         },
         ListKind::Disk, "Status", "Member of Unknown array type"},
        {"unreadable parent: the status label stands alone",
         [](FakeDriver& f) {
             const DeviceId mirror = AddMirror(f, "Data");
             // Makes the parent unreadable after it was added; the disk itself can still be read,
             // so its other lines are built. The expected nullopt stands for a label with nothing
             // after it.
             f.FailStatusOf(mirror);
             return EntryOf(f, f.Add(DiskStatus("D", k40GB), mirror));
         },
         ListKind::Disk, "Status", std::nullopt},
        {"capacity below one megabyte",
         [](FakeDriver& f) { return EntryOf(f, f.Add(DiskStatus("Tiny", 2047))); }, ListKind::Disk, "Capacity",
         "0.00 GB"},
        {"timing mode outside the table is empty",
         [](FakeDriver& f) {
             DeviceStatus s = DiskStatus("Odd", k40GB);
             // Class and mode are looked up as a pair, and this pair has no entry. The value is
             // then an empty string, which is not the same as the missing value of the case
             // before.
             s.transferClass = TransferClass_MultiwordDma;
             s.transferMode = 3;
             return EntryOf(f, f.Add(s));
         },
         ListKind::Disk, "Timing Mode", ""},
        {"RAID 0 block size in kilobytes",
         [](FakeDriver& f) {
             DeviceStatus s = ArrayStatus(DeviceKind_Raid0, 0, "Fast", k40GB);
             // The record counts sectors of 512 bytes, so 64 of them make 32 KB.
             s.blockSize = 64;
             return EntryOf(f, f.Add(s));
         },
         ListKind::Stripe, "Block Size", "32 KB"},
        {"RAID 0/1 type name",
         [](FakeDriver& f) { return EntryOf(f, AddMirror(f, "Both", ArrayLayout_Raid01)); }, ListKind::Mirror,
         "RAID Type", "RAID 0/1"},
        {"unnamed JBOD takes its number",
         [](FakeDriver& f) {
             DeviceStatus s = ArrayStatus(DeviceKind_Jbod, 0, "", k40GB);
             // An unnamed JBOD is numbered as "Array", where the unnamed mirror of layout 8 is
             // numbered as "Mirror".
             s.arrayNumber = 2;
             return EntryOf(f, f.Add(s));
         },
         ListKind::Jbod, "Name", "Array #2"},
        {"locked mirror", [](FakeDriver& f) {
             const DeviceId id = AddMirror(f, "Data");
             // Status hands out the stored record itself, so the flag can be set after the mirror
             // was added. The flag's text then takes the place of the state's.
             f.Status(id).flags = DeviceFlag_NotAvailable;
             return EntryOf(f, id);
         },
         ListKind::Mirror, "Status", "Not Available"},
    };
    return cases;
}

TEST(PropertyLines, EdgeCasesOfTheLines) {
    for (const LineCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // A new driver for each case keeps devices and simulated read failures from leaking into
        // the next one.
        FakeDriver fake;
        const DeviceEntry entry = c.setUp(fake);
        const PropertyLines lines = BuildPropertyLines(fake.driver(), c.listKind, entry);
        // Must come before the comparison: with the label known to be there, an expected nullopt
        // can only mean that its value is missing.
        ASSERT_TRUE(lines.HasLabel(c.label)) << c.label;
        EXPECT_EQ(lines.ValueOf(c.label), c.value);
        if (c.title) {
            EXPECT_EQ(lines.Title(), *c.title);
        }
    }
}

TEST(PropertyLines, UnreadableParentEndsTheListWithTheStatusLabel) {
    FakeDriver fake;
    const DeviceId mirror = AddMirror(fake, "Data");
    fake.FailStatusOf(mirror);
    const PropertyLines lines =
        BuildPropertyLines(fake.driver(), ListKind::Disk, EntryOf(fake, fake.Add(DiskStatus("D", k40GB), mirror)));
    EXPECT_EQ(lines.texts().back(), "Status");
    // Kind and title make a pair, and so do each label and its value, so a complete list has an
    // even size. The lone "Status" at the end makes it odd, and code that walks the list in pairs
    // has to allow for that.
    EXPECT_EQ(lines.size() % 2, 1u);
}

TEST(PropertyLines, LinesThatOnlySomeKindsHave) {
    FakeDriver fake;
    DeviceStatus cd = DiskStatus("CD-540E", 0);
    // DiskStatus describes a hard disk, so the type is overwritten to get the other kinds of
    // device.
    cd.type = DeviceKind_CdRom;
    DeviceStatus tape = DiskStatus("Streamer", 0);
    tape.type = DeviceKind_Tape;
    const PropertyLines cdLines = BuildPropertyLines(fake.driver(), ListKind::CdRom, EntryOf(fake, fake.Add(cd)));
    const PropertyLines tapeLines = BuildPropertyLines(fake.driver(), ListKind::Tape, EntryOf(fake, fake.Add(tape)));
    EXPECT_FALSE(cdLines.HasLabel("Capacity"));
    EXPECT_EQ(cdLines.ValueOf("Device Type"), "CD-ROM");
    EXPECT_FALSE(tapeLines.HasLabel("Capacity"));

    const PropertyLines mirror =
        BuildPropertyLines(fake.driver(), ListKind::Mirror, EntryOf(fake, AddMirror(fake, "M")));
    EXPECT_FALSE(mirror.HasLabel("Block Size"));

    DeviceId stripe = 0;
    AddRaid01(fake, &stripe);
    // The stripe is described as a member of the RAID 0/1, not as an array of its own: it loses
    // the name line but keeps its block size.
    const PropertyLines member = BuildPropertyLines(fake.driver(), ListKind::Stripe, EntryOf(fake, stripe));
    EXPECT_FALSE(member.HasLabel("Name")) << "an array inside another has no name line";
    EXPECT_TRUE(member.HasLabel("Block Size"));
    EXPECT_EQ(member.Kind(), "Array");
}

TEST(PropertyLines, NodesThatCannotBeDescribed) {
    FakeDriver fake;
    const DeviceId disk = fake.Add(DiskStatus("D", k40GB));
    EXPECT_EQ(Texts(BuildPropertyLines(fake.driver(), ListKind::None, EntryOf(fake, disk))),
              (std::vector<std::string>{"", "Unknown"}));

    // The record and the entry both carry a kind the panel has no lines for. Unlike
    // ListKind::None, which gives "Unknown", this ends in the title "ERROR".
    const DeviceId odd = fake.AddWithEntryKind(ArrayStatus(DeviceKind_Raid5, 0, "R5", k40GB), DeviceKind_Raid5,
                                               DEVICE_ID_NONE);
    EXPECT_EQ(Texts(BuildPropertyLines(fake.driver(), ListKind::Mirror, EntryOf(fake, odd))),
              (std::vector<std::string>{"", "ERROR"}));

    // When the device's own record cannot be read the list is completely empty, without even a
    // title, so callers must not expect the first two texts to be there.
    fake.FailStatusOf(disk);
    EXPECT_TRUE(BuildPropertyLines(fake.driver(), ListKind::Disk, EntryOf(fake, disk)).empty());
}

TEST(PropertyLines, MirrorStatusNamesItsRunningTask) {
    FakeDriver fake;
    const DeviceId mirror = AddMirror(fake, "Data");
    const DeviceId stripe = fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "Fast", k40GB));
    // The synchronizing state has no text of its own, so the wording has to come from the task
    // table, and without a task it is "Unknown".
    fake.Status(mirror).state = DeviceState_Synchronizing;
    TaskTable tasks;
    // Builds the lines anew on each call and captures the table by reference, so a change to the
    // tasks shows in the next status asked for.
    const auto status = [&](DeviceId id, ListKind kind) {
        return BuildPropertyLines(fake.driver(), kind, EntryOf(fake, id), &tasks).ValueOf("Status");
    };
    EXPECT_EQ(status(mirror, ListKind::Mirror), "Unknown") << "no task: the state's text";
    const std::pair<int, const char*> kinds[] = {{MirrorOperation_Initialize, "Initializing"},
                                                 {MirrorOperation_Rebuild, "Rebuilding"},
                                                 {MirrorOperation_CreateDuplicate, "Duplicating"},
                                                 {MirrorOperation_Duplicate, "Duplicating"},
                                                 {3, "Unknown"}};
    // Both ways of duplicating share one word, and the unlisted kind 3 falls back to "Unknown"
    // even though a verification is entered as well.
    for (const auto& [kind, text] : kinds) {
        tasks.mirrorTasks[mirror] = kind;
        tasks.verifyTasks[mirror] = true;  // a mirror task wins over a verification
        EXPECT_EQ(status(mirror, ListKind::Mirror), text) << kind;
    }
    // Removes the mirror tasks only. The verification entered in the loop is still there and now
    // decides the text.
    tasks.mirrorTasks.clear();
    EXPECT_EQ(status(mirror, ListKind::Mirror), "Verifying");
    // The stripe has a rebuild entered under its own id, yet its status must still come from its
    // state.
    tasks.mirrorTasks[stripe] = MirrorOperation_Rebuild;
    EXPECT_EQ(status(stripe, ListKind::Stripe), "Normal") << "only mirrors have tasks";
}

}  // namespace
