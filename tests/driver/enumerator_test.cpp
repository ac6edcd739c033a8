/*
 * Checks that walking a driver's devices opens and closes its searches in pairs, and that a driver
 * is bound only when complete. The enumerator opens a search when constructed, is stepped with
 * IsValid, Current and Next, and closes the search when it is destroyed or closed by hand. The
 * FakeDriver counts openings and closings, which is how a leaked or doubly closed search would
 * show. The binding tests make loading fail and look for the cause in the error text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "driver/device_enumerator.h"
#include "fake_driver.h"

using namespace arvenza;
using namespace arvenza::testing;

namespace {

// The free disk is added between the two members, so a walk that ignored the parent would mix the
// lists. Each walk must keep the order of adding.
TEST(DeviceEnumerator, WalksTopLevelAndMembersInOrder) {
    FakeDriver fake;
    const DeviceId m = fake.Add(ArrayStatus(4, 1, "M", 100));
    const DeviceId a = fake.Add(DiskStatus("a", 100), m);
    const DeviceId free1 = fake.Add(DiskStatus("f", 100));
    const DeviceId b = fake.Add(DiskStatus("b", 100), m);
    std::vector<DeviceId> top, members;
    for (DeviceEnumerator e(fake.driver(), DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) top.push_back(e.Current()->id);
    for (DeviceEnumerator e(fake.driver(), m); e.IsValid(); e.Next()) members.push_back(e.Current()->id);
    EXPECT_EQ(top, (std::vector<DeviceId>{m, free1}));
    EXPECT_EQ(members, (std::vector<DeviceId>{a, b}));
    EXPECT_EQ(fake.openSearches, 2);
    EXPECT_EQ(fake.closedSearches, 2);
}

// Leaves a walk by break, by return, by an exception and by an explicit Close, one search each,
// hence the four expected below.
TEST(DeviceEnumerator, EarlyExitsCloseExactlyOnce) {
    FakeDriver fake;
    const DeviceId m = fake.Add(ArrayStatus(4, 1, "M", 100));
    fake.Add(DiskStatus("a", 100), m);
    fake.Add(DiskStatus("b", 100), m);

    for (DeviceEnumerator e(fake.driver(), m); e.IsValid(); e.Next()) break;
    auto returnsEarly = [&] {
        for (DeviceEnumerator e(fake.driver(), m); e.IsValid(); e.Next()) return e.Current()->id;
        return DEVICE_ID_NONE;
    };
    returnsEarly();
    try {
        DeviceEnumerator e(fake.driver(), m);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    {
        DeviceEnumerator e(fake.driver(), m);
        e.Close();  // closed by hand: the destructor must not close again
    }
    EXPECT_EQ(fake.openSearches, 4);
    EXPECT_EQ(fake.closedSearches, 4);
    int closes = 0;
    // Searching backwards from position 0 can match only at the start, so this counts the logged
    // calls whose text begins with that function name.
    for (const auto& call : fake.calls) closes += call.rfind("DiskArray_FindClose", 0) == 0;
    EXPECT_EQ(closes, 4);
}

// A disk has no members, so the enumerator starts out invalid, and Next on it must do nothing.
TEST(DeviceEnumerator, EmptyParentOpensNothing) {
    FakeDriver fake;
    const DeviceId disk = fake.Add(DiskStatus("a", 100));
    DeviceEnumerator e(fake.driver(), disk);
    EXPECT_FALSE(e.IsValid());
    e.Next();
    EXPECT_FALSE(e.IsValid());
    EXPECT_EQ(fake.openSearches, 0);
    EXPECT_TRUE(fake.calls.empty());  // FindClose is never called with -1
}

TEST(DriverBinding, MissingLibraryNamesThePath) {
    std::string error;
    EXPECT_EQ(Driver::Load("/nonexistent/libnothing.so", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/libnothing.so"), std::string::npos) << error;
}

// The C library loads but has none of the driver's functions, so binding fails at the symbol
// lookup, and the error must name both symbol and library.
TEST(DriverBinding, MissingSymbolNamesTheSymbol) {
    std::string error;
    EXPECT_EQ(Driver::Load("libc.so.6", error), nullptr);
    EXPECT_NE(error.find("'RAIDController_GetNum'"), std::string::npos) << error;
    EXPECT_NE(error.find("libc.so.6"), std::string::npos) << error;
}

// A table with no functions filled in yields no driver, only an error naming a function it lacks.
TEST(DriverBinding, IncompleteTableIsRefused) {
    DriverFunctions table;
    std::string error;
    EXPECT_EQ(Driver::FromTable(table, error), nullptr);
    EXPECT_NE(error.find("RAIDController_GetNum"), std::string::npos);
}

// The order is explicit path, then environment variable, then the bundled name. The variable
// belongs to the whole process, so it has to be removed before the last lookup and must not stay
// behind for other tests.
TEST(DriverBinding, ExplicitPathWinsOverEnvironment) {
    setenv(kDriverPathVariable, "/from/env.so", 1);
    EXPECT_EQ(Driver::ResolvePath(std::string("/explicit.so")), "/explicit.so");
    EXPECT_EQ(Driver::ResolvePath(std::nullopt), "/from/env.so");
    unsetenv(kDriverPathVariable);
    EXPECT_NE(Driver::ResolvePath(std::nullopt).find(kBundledDriverName), std::string::npos);
}

}  // namespace
