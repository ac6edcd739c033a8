// Enumeration, status records and handles of the simulated adapter.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "util/format.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value,
// "+s.state", before a check binds a reference to them.

std::vector<std::string> TopLevelNames(const SimAdapterFixture& sim) {
    std::vector<std::string> names;
    for (DeviceEnumerator e(sim.driver(), DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        const DeviceStatus s = sim.Status(e.Current()->id);
        names.push_back(s.type == DeviceKind_HardDisk || s.type == DeviceKind_CdRom
                            ? Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1)
                            : FieldText(s.arrayName));
    }
    return names;
}

TEST(SimEnumeration, DemoShowsFreeDisksInLocationOrderAndTheCdRom) {
    SimAdapterFixture sim("demo");
    ASSERT_TRUE(sim.ok()) << sim.error();
    EXPECT_EQ((std::vector<std::string>{"1:1:1", "1:1:2", "1:2:1", "1:2:2", "2:1:1"}), TopLevelNames(sim));
    EXPECT_EQ(2, sim.driver()->RAIDController_GetNum());
    ControllerInfo info{};
    ASSERT_TRUE(sim.driver()->RAIDController_GetInfo(0, &info));
    EXPECT_EQ(2, info.channelCount);
    EXPECT_EQ(2, info.channels[0].deviceCount);
    const DeviceStatus small = sim.Status(info.channels[0].devices[0]);
    const DeviceStatus large = sim.Status(info.channels[0].devices[1]);
    EXPECT_LT(small.capacity, large.capacity);
    EXPECT_EQ(DeviceKind_HardDisk, small.type);
    EXPECT_EQ(DEVICE_ID_NONE, +small.parent);
    EXPECT_EQ(DeviceKind_CdRom, sim.Status(sim.FindByLocation("2:1:1")).type);
}

}  // namespace
}  // namespace arvenza::testing

namespace arvenza::testing {
namespace {

std::map<std::string, std::string> SerialsByLocation(const SimAdapterFixture& sim) {
    std::map<std::string, std::string> serials;
    for (const char* location : {"1:1:1", "1:1:2", "1:2:1", "1:2:2"})
        serials[location] = DiskSerialText(sim.Status(sim.FindByLocation(location)));
    return serials;
}

// Two disks of one model have two serials; a disk keeps its serial across
// restarts, in the adapter file, and an adapter file from before serials
// gets the ones the disks would have had and keeps them.
TEST(SimEnumeration, EveryDiskHasItsOwnSerialKeptAcrossRestarts) {
    SimAdapterFixture sim("demo");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const auto serials = SerialsByLocation(sim);
    std::set<std::string> distinct;
    for (const auto& [location, serial] : serials) {
        EXPECT_FALSE(serial.empty()) << location;
        EXPECT_LE(serial.size(), size_t{SERIAL_NUMBER_SIZE});
        distinct.insert(serial);
    }
    EXPECT_EQ(distinct.size(), serials.size());
    EXPECT_EQ(DiskSerialText(sim.Status(sim.FindByLocation("2:1:1"))), "") << "a CD-ROM drive shows none";
    EXPECT_EQ(SerialsByLocation(*SimAdapterFixture::SharingFolderOf(sim)), serials);

    // The adapter file says it in words; without the field the same serial comes back.
    const std::string file = sim.folder() + "/adapter.json";
    nlohmann::json state = nlohmann::json::parse(ReadWhole(file));
    for (auto& device : state["devices"]) {
        if (device["class"] != "disk") continue;
        EXPECT_EQ(device["serial"], serials.at(device["location"].get<std::string>()));
        device.erase("serial");
    }
    WriteWhole(file, state.dump(2));
    EXPECT_EQ(SerialsByLocation(*SimAdapterFixture::SharingFolderOf(sim)), serials);
}

}  // namespace
}  // namespace arvenza::testing
