// Noticing another program's change: by the driver's count where it keeps
// one (the simulated adapter, changed by a second instance as by another
// program), else by a signature of the enumeration, which every status
// change moves and nothing else does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "driver/configuration_watch.h"
#include "fake_driver.h"
#include "sim_fixture.h"

using namespace arvenza;
using namespace arvenza::testing;

namespace {

// A fake without a change count leaves the watch only what it can read through the driver, so each
// look compares the devices as they now stand with those of the look before.
TEST(ConfigurationWatch, ADriverWithoutCountIsComparedByItsEnumeration) {
    FakeDriver fake;
    const DeviceId mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Fast", 1000));
    const DeviceId member = fake.Add(DiskStatus("DISK A", 1000), mirror);
    fake.Add(DiskStatus("DISK B", 1000), mirror);
    ConfigurationWatch watch(fake.driver());
    ASSERT_FALSE(watch.counted());
    EXPECT_FALSE(watch.Changed()) << "the first look only takes the configuration as seen";

    // The steps share one fake and one watch and run in table order. Each expectation therefore
    // depends on the steps before it: the last row still says "nothing" although one member's
    // status has stayed unreadable since the row above.
    struct Step {
        const char* what;
        bool changes;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"nothing", false, [] {}},
        {"a rename", true, [&] { std::strcpy(fake.Status(mirror).arrayName, "Slow"); }},
        {"a member's state", true, [&] { fake.Status(member).state = DeviceState_Disabled; }},
        {"a stored copy position", false, [&] { fake.SetRebuiltSectorEx(mirror, 500); }},
        {"a new free disk", true, [&] { fake.Add(DiskStatus("DISK C", 1000)); }},
        {"a status that cannot be read", true, [&] { fake.FailStatusOf(member); }},
        {"nothing again", false, [] {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(step.changes, watch.Changed());
        // The second look, with nothing done between, shows that the first one stored the new
        // state. Without that, the rename would still be reported at a later step that expects no
        // change.
        EXPECT_FALSE(watch.Changed()) << "a change is told once";
    }
    EXPECT_EQ(0, fake.openSearchesNow()) << "every search is closed";
}

TEST(ConfigurationWatch, TheSimulatedAdaptersCountShowsAnotherProgramsDeletion) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ConfigurationWatch watch(sim.driver());
    ASSERT_TRUE(watch.counted());
    EXPECT_FALSE(watch.Changed());
    EXPECT_FALSE(watch.Changed());

    // The second instance works on the same folder and looks up the mirror's id through its own
    // driver. The deletion thus reaches the watch only through what the two instances share.
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    const DeviceId mirror = other->FindArray("RAID_1_0");
    ASSERT_NE(DEVICE_ID_NONE, mirror);
    ASSERT_TRUE(other->driver()->DiskArray_RemoveMirror(mirror, RemoveMirror_Delete));
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
    EXPECT_EQ(DEVICE_ID_NONE, sim.FindArray("RAID_1_0"));
}

}  // namespace
