// Which monitor of an adapter does its alerting: the first to come, unless
// the service runs; handing over when the owner ends.
#include <gtest/gtest.h>

#include <memory>

#include "monitor/alerting_owner.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

class AlertingOwnerTest : public ::testing::Test {
protected:
    AlertingLockPaths Paths() const { return {folder.File("service.lock"), folder.File("first.lock")}; }
    std::unique_ptr<AlertingOwnership> Monitor(bool asService) {
        return std::make_unique<AlertingOwnership>(Paths(), asService);
    }
    TempFolder folder;
};

TEST_F(AlertingOwnerTest, FirstMonitorOwnsAndTheNextTakesOverWhenItEnds) {
    auto first = Monitor(false);
    auto second = Monitor(false);
    EXPECT_EQ(first->Refresh(), AlertingRole::Owner);
    EXPECT_EQ(second->Refresh(), AlertingRole::Observer);
    EXPECT_EQ(first->Refresh(), AlertingRole::Owner) << "the owner keeps its role";

    EXPECT_TRUE(second->TakeObserverNotice());
    EXPECT_FALSE(second->TakeObserverNotice()) << "said once";

    first.reset();
    EXPECT_EQ(second->Refresh(), AlertingRole::Owner);
}

TEST_F(AlertingOwnerTest, TheServiceTakesTheRoleFromAConsoleAndNoUserTakesItBack) {
    auto console = Monitor(false);
    ASSERT_EQ(console->Refresh(), AlertingRole::Owner);

    auto service = Monitor(true);
    EXPECT_EQ(service->Refresh(), AlertingRole::Service);
    EXPECT_EQ(console->Refresh(), AlertingRole::Observer);
    auto lateUser = Monitor(false);
    EXPECT_EQ(lateUser->Refresh(), AlertingRole::Observer);

    auto secondService = Monitor(true);
    EXPECT_EQ(secondService->Refresh(), AlertingRole::Observer) << "two services: the first owns it";

    service.reset();
    secondService.reset();
    EXPECT_EQ(console->Refresh(), AlertingRole::Owner) << "the console kept its place";
    EXPECT_EQ(lateUser->Refresh(), AlertingRole::Observer);
}

TEST_F(AlertingOwnerTest, AnObserverIsToldAgainAfterItOwnedTheRoleInBetween) {
    auto first = Monitor(false);
    auto second = Monitor(false);
    first->Refresh();
    second->Refresh();
    EXPECT_TRUE(second->TakeObserverNotice());
    first.reset();
    EXPECT_EQ(second->Refresh(), AlertingRole::Owner);
    EXPECT_FALSE(second->TakeObserverNotice());
}

TEST_F(AlertingOwnerTest, LockFilesAreNamedAfterTheAdapter) {
    const auto a = DefaultAlertingLockPaths("folder:/srv/a");
    const auto b = DefaultAlertingLockPaths("folder:/srv/b");
    EXPECT_NE(a.firstComeLock, b.firstComeLock);
    EXPECT_NE(a.serviceLock, b.serviceLock);
    EXPECT_EQ(a.firstComeLock, DefaultAlertingLockPaths("folder:/srv/a").firstComeLock);
}

}  // namespace
}  // namespace arvenza::testing
