// arvenza-sim: creates simulated adapters and injects faults into them.
// Wrong arguments print a usage line and exit 2; a refused operation says
// why and exits 1.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "fault_injection.h"
#include "presets.h"
#include "show_command.h"
#include "state_store.h"

namespace {

using namespace arvenza::sim;

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// Keyed by subcommand name, so a new subcommand needs an entry here. The parse error path falls
// back to a general line when one is missing, but init looks its own up with at(), which throws.
const std::map<std::string, std::string>& UsageLines() {
    static const std::map<std::string, std::string> lines{
        {"init", "init DIR --preset demo|mirror|degraded|raid01|large [--disk-size SIZE]"},
        {"show", "[--adapter DIR] show [--json]"},
        {"fail", "[--adapter DIR] fail DISK"},
        {"unplug", "[--adapter DIR] unplug DISK"},
        {"plug", "[--adapter DIR] plug DISK"},
        {"bad-sector", "[--adapter DIR] bad-sector DISK SECTOR [--clear]"},
        {"corrupt", "[--adapter DIR] corrupt DISK SECTOR"},
        {"slow", "[--adapter DIR] slow DISK MBPS   (0: full speed)"},
        {"set-state", "[--adapter DIR] set-state DISK|ARRAY normal|critical|disabled|synchronizing|needs-rebuild"},
        {"set-flag", "[--adapter DIR] set-flag DISK|ARRAY bootable|locked on|off"},
        {"set-transfer", "[--adapter DIR] set-transfer DISK pio|mwdma|udma MODE"},
    };
    return lines;
}

// Returns the exit code as well as printing, so that an action can end with `return
// Refused(error)`.
int Refused(const std::string& error) {
    std::fprintf(stderr, "arvenza-sim: %s\n", error.c_str());
    return kExitRefused;
}

// `error` must stay a reference: callers fill it inside the call that yields `ok`, in the same
// argument list. Passed by value, it could be copied while still empty, as the order of evaluating
// arguments is not fixed.
int Result(bool ok, const std::string& error) { return ok ? kExitOk : Refused(error); }

}  // namespace

// Parsing and doing are kept apart: a subcommand's callback only stores a closure in `action`, and
// the last line runs it once the whole command line has been accepted. The closures refer to
// main's local variables, which therefore have to be declared at this level and not inside a
// callback.
int main(int argc, char** argv) {
    CLI::App app{"Creates simulated disk adapters and injects faults into them.\n"
                 "A disk is named by its location, 1-based: 1:2:1 is Controller 1, Channel 2, Device 1."};
    // Exactly one subcommand is required, so a bare `arvenza-sim` is a parse error and exits 2.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("arvenza-sim ") + ARVENZA_VERSION_TEXT);
    std::string adapter;
    app.add_option("--adapter", adapter, "adapter folder (default: $ARVENZA_ADAPTER or the user's data folder)");

    std::function<int()> action;
    // A function rather than a value, because `adapter` is still empty while the commands are
    // being set up. It is called when the action runs; an empty --adapter also selects the default
    // folder.
    auto folder = [&adapter] { return adapter.empty() ? DefaultAdapterFolder() : adapter; };

    std::string initDir, preset, diskSize = "64M";
    // init takes its folder from DIR and does not look at --adapter.
    auto* init = app.add_subcommand("init", "create an adapter folder from a preset");
    init->add_option("DIR", initDir, "folder to create")->required();
    init->add_option("--preset", preset, "demo, mirror, degraded, raid01 or large")
        ->required()
        ->check(CLI::IsMember(PresetNames()));
    init->add_option("--disk-size", diskSize, "size of a disk, like 64M or 1G (images are sparse)");
    init->callback([&] {
        action = [&] {
            // A result of 0 is treated as text that could not be read as a size.
            const uint64_t bytes = ParseDiskSize(diskSize);
            std::string error;
            if (bytes == 0) error = "'" + diskSize + "' is no size (write it like 64M or 1G)";
            // When the text was unreadable, the `||` skips CheckDiskSize and its message stands.
            // Either way a bad size counts as a wrong argument, with usage line and exit 2,
            // whereas a refusal by InitAdapter exits 1.
            if (!error.empty() || !CheckDiskSize(bytes, error)) {
                std::fprintf(stderr, "arvenza-sim: %s\nusage: arvenza-sim %s\n", error.c_str(),
                             UsageLines().at("init").c_str());
                return kExitUsage;
            }
            if (!InitAdapter(initDir, preset, bytes, error)) return Refused(error);
            std::printf("created the '%s' adapter in %s: %s\n", preset.c_str(), initDir.c_str(),
                        PresetDescription(preset).c_str());
            return kExitOk;
        };
    });

    bool json = false;
    auto* show = app.add_subcommand("show", "show the whole adapter with every disk's image path");
    show->add_flag("--json", json, "print JSON");
    show->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            AdapterState state;
            std::string error;
            if (!injector.Load(state, error)) return Refused(error);
            PrintAdapter(state, injector.store().folder(), json);
            return kExitOk;
        };
    });

    // Shared by all commands that take a DISK. Only one subcommand is accepted per run, so they
    // cannot overwrite each other's value.
    std::string disk;
    // Registers a command whose sole argument is a disk, with the FaultInjector method to call as
    // a member pointer. Commands with further arguments are written out below.
    auto diskCommand = [&](const char* name, const char* help, bool (FaultInjector::*operation)(const std::string&, std::string&)) {
        auto* command = app.add_subcommand(name, help);
        command->add_option("DISK", disk, "disk location, like 1:2:1")->required();
        // `operation` is captured by copy here and in the inner closure, since the parameter is
        // gone once diskCommand returns, long before the action runs.
        command->callback([&, operation] {
            action = [&, operation] {
                FaultInjector injector(folder());
                std::string error;
                return Result((injector.*operation)(disk, error), error);
            };
        });
    };
    diskCommand("fail", "make a disk fail (its arrays degrade; monitors get the event)", &FaultInjector::Fail);
    diskCommand("unplug", "pull a disk out (monitors get the event)", &FaultInjector::Unplug);
    diskCommand("plug", "plug a pulled disk in again (monitors get the event)", &FaultInjector::Plug);

    // Used by bad-sector and corrupt. Text that is no number, or a number above 4294967295,
    // already fails in parsing and exits 2; whether the disk has such a sector is left to the
    // injector.
    uint32_t sector = 0;
    bool clear = false;
    auto* badSector = app.add_subcommand("bad-sector", "make reads of a sector fail");
    badSector->add_option("DISK", disk, "disk location")->required();
    badSector->add_option("SECTOR", sector, "sector number")->required();
    badSector->add_flag("--clear", clear, "make the sector readable again");
    badSector->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            std::string error;
            // The flag is inverted, since the method's argument says whether the sector is to be
            // bad: without --clear it gets true, with --clear false.
            return Result(injector.SetBadSector(disk, sector, !clear, error), error);
        };
    });

    auto* corrupt = app.add_subcommand("corrupt", "flip every byte of a sector in the disk's image");
    corrupt->add_option("DISK", disk, "disk location")->required();
    corrupt->add_option("SECTOR", sector, "sector number")->required();
    corrupt->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            std::string error;
            return Result(injector.Corrupt(disk, sector, error), error);
        };
    });

    uint32_t mbps = 0;
    auto* slow = app.add_subcommand("slow", "limit a disk's reads and writes to MBPS megabytes a second");
    slow->add_option("DISK", disk, "disk location")->required();
    // Being required, the option leaves no room for the initial 0 to apply by omission: full speed
    // has to be asked for by writing 0.
    slow->add_option("MBPS", mbps, "megabytes per second, 0 for full speed")->required();
    slow->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            std::string error;
            return Result(injector.SetSlow(disk, mbps, error), error);
        };
    });

    std::string target, stateName;
    auto* setState = app.add_subcommand("set-state", "set the state of a disk or array directly (nothing follows)");
    // The target is passed on as plain text, so an unknown disk or array is a refusal with exit 1,
    // while a misspelt state is caught in parsing and exits 2.
    setState->add_option("TARGET", target, "disk location or array name")->required();
    // The match is exact, so "Normal" is rejected. The list of states also stands in the usage
    // line and the help text, and the three have to be changed together.
    setState->add_option("STATE", stateName, "normal, critical, disabled, synchronizing or needs-rebuild")
        ->required()
        ->check(CLI::IsMember({"normal", "critical", "disabled", "synchronizing", "needs-rebuild"}));
    setState->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            std::string error;
            return Result(injector.SetState(target, stateName, error), error);
        };
    });

    std::string flag, onOff;
    auto* setFlag = app.add_subcommand("set-flag", "set the bootable flag of a disk or array, or lock an array");
    setFlag->add_option("TARGET", target, "disk location or array name")->required();
    setFlag->add_option("FLAG", flag, "bootable or locked")->required()->check(CLI::IsMember({"bootable", "locked"}));
    setFlag->add_option("VALUE", onOff, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    setFlag->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            std::string error;
            // The check on VALUE lets only "on" and "off" through, so whatever is not "on" here is
            // "off".
            return Result(injector.SetFlag(target, flag, onOff == "on", error), error);
        };
    });

    std::string transferClass;
    int32_t mode = 0;
    auto* setTransfer = app.add_subcommand("set-transfer", "set a disk's transfer mode (within its maxima)");
    setTransfer->add_option("DISK", disk, "disk location")->required();
    setTransfer->add_option("CLASS", transferClass, "pio, mwdma or udma")
        ->required()
        ->check(CLI::IsMember({"pio", "mwdma", "udma"}));
    // Only the number's form is checked here, as the allowed range depends on the class and the
    // disk. `set-transfer 1:2:1 udma 5` hands "udma" and 5 to the injector, whose refusal exits 1.
    setTransfer->add_option("MODE", mode, "mode number within the class")->required();
    setTransfer->callback([&] {
        action = [&] {
            FaultInjector injector(folder());
            std::string error;
            return Result(injector.SetTransfer(disk, transferClass, mode, error), error);
        };
    });

    // Only parsing lies inside the try; the action runs after it, so its errors are not reported
    // as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions with exit code 0; app.exit prints their
        // text and returns 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "arvenza-sim: %s\n", e.what());
        std::string usage = "COMMAND ...   (commands: init show fail unplug plug bad-sector corrupt slow set-state "
                            "set-flag set-transfer; --help for more)";
        // Holds the subcommands recognised before the error: `slow 1:2:1` without MBPS prints the
        // line for slow, while an unknown command keeps the general text.
        for (const auto* sub : app.get_subcommands())
            if (auto it = UsageLines().find(sub->get_name()); it != UsageLines().end()) usage = it->second;
        std::fprintf(stderr, "usage: arvenza-sim %s\n", usage.c_str());
        return kExitUsage;
    }
    // Calling an empty std::function would throw, so a run that stored no action exits 2 instead.
    return action ? action() : kExitUsage;
}
