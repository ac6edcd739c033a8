// What an owning monitor does at its start with a mirror it finds without
// redundancy, on the fake driver: the entry (always an error entry, so it
// is mailed), whether a rebuild starts, and from where, for what the
// driver says of an interrupted copy or, lacking the query, for what its
// stored position shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "fake_mirror.h"
#include "tasks/redundancy_at_start.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

constexpr uint32_t kCapacity = 10 + 8 * 64;
constexpr uint32_t kResumeAt = 10 + 4 * 64;  // half of the data: "50%"

// The interrupted copy the driver reports; none: the mirror has none.
std::optional<InterruptedCopy> reported;
int32_t QueryInterrupted(DeviceId, InterruptedCopy* copy) {
    if (!reported) return 0;
    *copy = *reported;
    return 1;
}

struct NoTaskHooks : TaskOwnerHooks {};

TEST(RedundancyAtStart, EachMirrorWithoutRedundancyIsAnErrorEntrySayingWhatIsDone) {
    struct Case {
        const char* name;
        int32_t state;
        bool driverAnswers;                  // the driver exports the query
        std::optional<InterruptedCopy> copy;  // its answer
        uint32_t storedPosition;             // DiskArray_GetRebuiltSectorEx
        bool rebuildWaiting;                 // the owner's policy
        const char* tail;                    // nullptr: no entry
        std::optional<uint32_t> firstBlock;  // where the rebuild's data copy began; none: no rebuild
    };
    const char* left = "left (policy).";
    const Case cases[] = {
        {"normal", DeviceState_Normal, true, std::nullopt, 0, true, nullptr, std::nullopt},
        {"critical", DeviceState_Critical, true, std::nullopt, 0, true, "it needs a disk to rebuild onto.",
         std::nullopt},
        {"disabled", DeviceState_Disabled, true, std::nullopt, 0, true, "no member holds its whole data.",
         std::nullopt},
        {"goes on", DeviceState_NeedsRebuild, true, InterruptedCopy{kResumeAt, InterruptedCopy_Resumable}, 0, false,
         "its interrupted rebuild goes on from 50%.", kResumeAt},
        {"written", DeviceState_NeedsRebuild, true, InterruptedCopy{0, InterruptedCopy_Written}, kResumeAt, false,
         "its interrupted rebuild starts again from the beginning (a disk of the mirror was written meanwhile).",
         DATA_FIRST_SECTOR},
        {"other disks", DeviceState_NeedsRebuild, true, InterruptedCopy{0, InterruptedCopy_OtherDisks}, 0, false,
         "its interrupted rebuild starts again from the beginning (a half is not the disk it was copying).",
         DATA_FIRST_SECTOR},
        {"no copy, left", DeviceState_NeedsRebuild, true, std::nullopt, 0, false, left, std::nullopt},
        {"no copy, rebuilt", DeviceState_NeedsRebuild, true, std::nullopt, 0, true, "its rebuild starts.",
         DATA_FIRST_SECTOR},
        {"cannot tell", DeviceState_NeedsRebuild, false, std::nullopt, kResumeAt, false,
         "its interrupted rebuild starts again from the beginning (the adapter cannot tell whether its disks were "
         "written meanwhile).",
         DATA_FIRST_SECTOR},
        {"cannot tell, no position", DeviceState_NeedsRebuild, false, std::nullopt, 0, false, left, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMirror m(kCapacity);
        m.fake.Status(m.mirror).state = c.state;
        m.fake.SetRebuiltSectorEx(m.mirror, c.storedPosition);
        reported = c.copy;
        DriverFunctions table = m.fake.driver().functions();
        table.DiskArray_QueryInterruptedCopy = c.driverAnswers ? QueryInterrupted : nullptr;
        std::string error;
        const auto driver = Driver::FromTable(table, error);
        ASSERT_TRUE(driver) << error;
        ScriptedUser user;
        NoTaskHooks hooks;
        TaskList tasks(*driver, m.log, user, hooks, m.clock);

        const auto found = TakeUpMirrorsAtStart(*driver, m.log, tasks, {c.rebuildWaiting, left});
        if (!c.tail) {
            EXPECT_TRUE(found.empty());
            EXPECT_TRUE(m.log.entries().empty());
            continue;
        }
        const std::string text = std::string("Array 'Data' has no redundancy at start (") +
                                 (c.state == DeviceState_Critical   ? "Critical"
                                  : c.state == DeviceState_Disabled ? "Disabled"
                                                                    : "NeedsRebuild") +
                                 "): " + c.tail;
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].text, text);
        EXPECT_EQ(found[0].rebuildStarted, c.firstBlock.has_value());
        ASSERT_FALSE(m.log.entries().empty());
        EXPECT_EQ(m.log.entries()[0], std::make_pair(LogEntryKind::Error, text));
        MirrorTask* task = tasks.FindMirrorTask(m.mirror);
        EXPECT_EQ(task != nullptr, c.firstBlock.has_value());
        if (!task) continue;
        EXPECT_EQ(task->kind(), MirrorKind::Rebuild);
        ASSERT_TRUE(task->WaitForEnd(kWaitBound));
        // The first data block the copy asked the driver for (sector 0 comes first, always).
        std::optional<uint32_t> first;
        for (const std::string& call : m.fake.Calls()) {
            unsigned handle = 0, sector = 0;
            if (std::sscanf(call.c_str(), "DiskArray_RebuildMirrorBlock(%u,%u,", &handle, &sector) == 2 &&
                sector != 0) {
                first = sector;
                break;
            }
        }
        EXPECT_EQ(first, c.firstBlock);
        // Starting again from the beginning forgets the stored position first.
        if (*c.firstBlock == DATA_FIRST_SECTOR && c.storedPosition != 0) {
            const std::vector<std::string> calls = m.fake.Calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), Format("DiskArray_SetRebuiltSectorEx(%u,0)", m.mirror)),
                      calls.end());
        }
    }
    reported.reset();
}

}  // namespace
}  // namespace arvenza::testing
