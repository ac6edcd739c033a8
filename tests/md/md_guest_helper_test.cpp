// The VM cases' own helper that names a port's disk: the kernel's sdX order
// follows probe order, not ports, so a case that took sdb for port 2 failed
// whichever disk probed second.
#include <gtest/gtest.h>

#include "fake_machine.h"
#include "program_runner.h"

namespace arvenza::md::testing {
namespace {

std::string BlockOnPort(const FakeMachine& machine, const std::string& port) {
    const std::string script = std::string(". '") + ARVENZA_MD_TEST_DIR + "/vm/guest/lib.sh'; blk " + port;
    const ProgramResult run =
        RunProgram({"/usr/bin/env", std::string(kRootVariable) + "=" + machine.root(), "sh", "-c", script});
    return run.Ok() ? run.output : "(none)";
}

TEST(MdGuestHelper, APortNamesItsOwnDiskWhateverOrderTheKernelNamedThem) {
    FakeMachine machine;
    machine.AddDisk({.block = "sda", .ata = 3});
    machine.AddDisk({.block = "sdb", .ata = 1});
    machine.AddDisk({.block = "sdc", .ata = 2, .target = 1});
    machine.AddDisk({.block = "sdd", .ata = 12});
    machine.AddPort(4);
    const struct {
        const char* port;
        const char* block;
    } table[] = {{"1", "sdb\n"}, {"3", "sda\n"}, {"2 1", "sdc\n"}, {"2", "(none)"}, {"12", "sdd\n"}, {"4", "(none)"}};
    for (const auto& row : table) EXPECT_EQ(BlockOnPort(machine, row.port), row.block) << "port " << row.port;
}

}  // namespace
}  // namespace arvenza::md::testing
