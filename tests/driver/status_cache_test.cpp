// The status records of a pass: one driver read per device however often
// it is asked, unreadable devices remembered as such, and records that stay
// where they are while thousands more are added.
#include <gtest/gtest.h>

#include <vector>

#include "driver/status_cache.h"
#include "fake_driver.h"
#include "util/format.h"

using namespace arvenza;
using namespace arvenza::testing;

namespace {

TEST(StatusCache, ReadsEachDeviceOnceAndKeepsRecordsInPlaceAcrossGrowth) {
    FakeDriver fake;
    // Well past the first table and several record blocks.
    constexpr int kDevices = 3000;
    std::vector<DeviceId> ids;
    for (int i = 0; i < kDevices; ++i) ids.push_back(fake.Add(DiskStatus(Format("Disk %d", i), 1000u + i)));
    const DeviceId unreadable = ids[1234];
    fake.FailStatusOf(unreadable);

    StatusCache cache(fake.driver());
    const DeviceStatus* first = cache.Find(ids[0]);
    ASSERT_NE(first, nullptr);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kDevices; ++i) {
            const DeviceStatus* status = cache.Find(ids[i]);
            if (ids[i] == unreadable) {
                EXPECT_EQ(status, nullptr);
                continue;
            }
            ASSERT_NE(status, nullptr) << i;
            EXPECT_EQ(status->capacity, 1000u + i);
        }
    }
    EXPECT_EQ(cache.Find(ids[0]), first) << "a record never moves";
    EXPECT_EQ(first->capacity, 1000u);
    for (const DeviceId id : ids) EXPECT_EQ(fake.statusReads[id], 1) << "device " << id;

    DeviceStatus copy{};
    EXPECT_FALSE(cache.Read(unreadable, copy));
    EXPECT_TRUE(cache.Read(ids[7], copy));
    EXPECT_EQ(copy.capacity, 1007u);
}

TEST(FormatText, IsWholeAtEveryLength) {
    for (const size_t length : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(257), size_t(5000)}) {
        const std::string text(length, 'x');
        EXPECT_EQ(Format("%s", text.c_str()), text) << length;
        EXPECT_EQ(Format("<%s>%d", text.c_str(), 42), "<" + text + ">42") << length;
    }
}

}  // namespace
