// The built library through the front end: arvenzactl lists a fake
// machine's md arrays, and says in one sentence that md is missing where
// the kernel has none.
#include <gtest/gtest.h>

#include "fake_machine.h"

namespace arvenza::md::testing {
namespace {

using arvenza::testing::RunArvenzactl;

const std::string kLibrary = std::string(ARVENZA_BIN_DIR) + "/libarvenza_md.so";

TEST(MdLibrary, WithoutMdEveryCommandStopsWithOneSentence) {
    TempFolder empty;  // a root with no /proc/mdstat: a kernel without md
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"controllers"}, {"status"}, {"monitor"}}) {
        std::vector<std::string> all = {"--driver", kLibrary};
        all.insert(all.end(), args.begin(), args.end());
        const auto run = RunArvenzactl(empty, all, {std::string(kRootVariable) + "=" + empty.path()});
        SCOPED_TRACE(args.front());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("Linux md is not available on this machine"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(MdLibrary, ListsTheArraysOfAFakeMachine) {
    FakeMachine machine;
    machine.AddDisk({.block = "sda", .ata = 1});
    machine.AddDisk({.block = "sdb", .ata = 2});
    machine.AddDisk({.block = "sdc", .ata = 3, .model = "FREE DISK"});
    machine.AddArray({.block = "md0", .name = "vm:Data", .members = {{"sda", "in_sync", "0"}, {"sdb", "in_sync", "1"}}});
    auto environment = machine.Environment();
    environment.push_back(std::string("ARVENZA_DRIVER=") + kLibrary);
    const auto run = RunArvenzactl(machine.folder(), {"list"}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Data"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("FREE DISK"), std::string::npos) << run.out;
    // The superblock name was read through mdadm, with an argument vector.
    EXPECT_NE(ReadWhole(machine.stubLog()).find("--detail\n--export\n" + machine.root() + "/dev/md0\n"),
              std::string::npos);
}

}  // namespace
}  // namespace arvenza::md::testing
