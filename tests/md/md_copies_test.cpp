// Copies on a fake machine: what ends a rebuild as failed. md records a
// write error on the disk it copies onto as a bad block and goes on, so a
// copy that only compared with what md had recorded when it began reported
// success over an error md had met in its own recovery just before. A
// member md failed earlier is out of the mirror and fails nothing.
#include <gtest/gtest.h>

#include "fake_machine.h"
#include "md_adapter.h"

namespace arvenza::md::testing {
namespace {

struct CopyCase {
    const char* what;
    std::string targetState;      // the disk being recovered, when the copy begins
    std::string targetBadBlocks;  // its bad blocks, before the copy begins
    std::string sourceBadBlocks;  // the in-sync member's, before the copy begins
    bool ok;
    bool recovering = true;  // md still has to copy onto the target
};

TEST(MdCopies, AnErrorOnTheDiskCopiedOntoFailsTheCopyWhenEverMdMetIt) {
    const CopyCase table[] = {
        // md finished its recovery before the copy began: repair windows,
        // over halves that are not both whole.
        {"a finished recovery that left a bad block", "in_sync,write_error,want_replacement", "65536 256\n", "", false,
         false},
        {"a finished recovery beside the member that failed", "", "", "", true, false},
        {"a clean recovery", "", "", "", true},
        {"an old bad block on the source only", "", "", "4096 8\n", true},
        {"a bad block md recorded before the copy began", "write_error,want_replacement", "65536 128\n", "", false},
        {"a write error without a bad block", "write_error", "", "", false},
    };
    for (const CopyCase& c : table) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        machine.AddDisk({.block = "sda", .ata = 1});
        machine.AddDisk({.block = "sdb", .ata = 2});
        machine.AddDisk({.block = "sdc", .ata = 3});
        FakeArraySpec mirror{.block = "md0", .degraded = 1, .syncAction = "recover",
                             .syncCompleted = "1024 / 202752",
                             .members = {{"sda", "in_sync", "0"}, {"sdc", c.targetState, "1", "1024"},
                                         {"sdb", "faulty", "none"}}};
        if (!c.recovering) {
            mirror.degraded = 0;
            mirror.syncAction = "idle";
            mirror.syncCompleted = "none";
            mirror.members[1].recoveryStart = "none";
            if (c.targetState.empty()) mirror.members[1].state = "in_sync";
        }
        const auto put = [&] {  // the array's folder is made anew each time
            machine.AddArray(mirror);
            const std::string md = "sys/devices/virtual/block/md0/md/";
            machine.Write(md + "dev-sdc/bad_blocks", c.targetBadBlocks);
            machine.Write(md + "dev-sda/bad_blocks", c.sourceBadBlocks);
        };
        put();
        MdAdapter adapter(machine.Paths());
        adapter.Rescan();
        const DriverHandle copy = adapter.BeginCopy(ArrayIdOf(0));
        ASSERT_NE(copy, DRIVER_HANDLE_NONE) << adapter.lastRefusal();
        // md copies the whole disk; the target is in sync, its marks stay.
        mirror.degraded = 0;
        mirror.syncAction = "idle";
        mirror.syncCompleted = "none";
        if (c.recovering)
            mirror.members[1] = {"sdc", c.targetState.empty() ? "in_sync" : "in_sync," + c.targetState, "1"};
        put();
        // A repair window that runs needs a kernel; one refused at once does not.
        if (c.recovering || !c.ok) {
            EXPECT_EQ(adapter.CopyBlock(copy, 0, kCopyBlockSectors, MirrorOperation_Rebuild), c.ok);
        }
        EXPECT_EQ(adapter.ValidateMirror(copy), c.ok);
    }
}

}  // namespace
}  // namespace arvenza::md::testing
