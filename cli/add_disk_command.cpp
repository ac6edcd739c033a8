// add-disk: puts a free disk into a Critical top-level mirror (RAID 1 or
// RAID 0/1) as the console's "Add physical disk to an array" dialog does,
// through the same rules, then rebuilds the mirror in this process with the
// progress line and exit codes of `arvenzactl rebuild`.
//
// MIRROR is named as the task commands name mirrors (the name `list`
// shows, or a member's location); DISK is a free disk's location as `list`
// prints it ("1:2:1"). The addition overwrites the disk, so it is asked on
// a terminal and answered No otherwise, unless --yes.
//
// Exit codes: 0 added (and rebuilt), 1 refused or failed (the reason on
// stderr), 2 wrong arguments; during the rebuild those of `rebuild`.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "arrays/add_disk_rules.h"
#include "cli_context.h"
#include "driver/device_text.h"
#include "terminal_user.h"
#include "util/format.h"

namespace arvenza::cli {

namespace {

constexpr const char* kConfirmFormat =
    "Add the disk at %s to '%s'?\n%s\nEverything on the disk is overwritten by the mirror's rebuild.";

struct AddDiskOptions {
    std::string mirror;
    std::string disk;
    bool yes = false;
    bool noRebuild = false;
};

// Records the rebuild the rules hand over; there are no trees to refresh.
struct RebuildRequest : AddDiskOwner {
    void StartRebuild(DeviceId mirror) override { target = mirror; }
    std::optional<DeviceId> target;
};

// The terminal user that remembers whether a message said something failed.
class AddDiskUser : public TerminalUser {
public:
    using TerminalUser::TerminalUser;
    PromptAnswer Ask(const Prompt& prompt) override {
        if (prompt.buttons == PromptButtons::Ok &&
            (prompt.icon == PromptIcon::Error || prompt.icon == PromptIcon::Warning))
            refused = true;
        return TerminalUser::Ask(prompt);
    }
    bool refused = false;
};

std::string LocationWord(const DeviceStatus& s) {
    return Format("%u:%u:%u", unsigned(s.controller) + 1, unsigned(s.channel) + 1, unsigned(s.device) + 1);
}

// The row of the free disk at `location`, or none with the reason printed.
std::optional<size_t> FreeDiskRow(const AddDiskRules& rules, const std::array<uint32_t, 3>& location,
                                  const std::string& word) {
    std::string free;
    for (size_t i = 0; i < rules.rows().size(); ++i) {
        const DeviceStatus& s = rules.rows()[i].status;
        if (s.controller == location[0] && s.channel == location[1] && s.device == location[2]) return i;
        free += (free.empty() ? "" : ", ") + LocationWord(s);
    }
    std::fprintf(stderr,
                 "arvenzactl: no free disk at %s (a free disk is Normal, not bootable and in no array); "
                 "free disks: %s\n",
                 word.c_str(), free.empty() ? "none" : free.c_str());
    return std::nullopt;
}

int AddDisk(CliContext& context, const AddDiskOptions& options) {
    const std::optional<std::array<uint32_t, 3>> location = ParseDiskLocation(options.disk);
    if (!location) {
        std::fprintf(stderr, "arvenzactl: DISK is a location C:CH:D as `arvenzactl list` prints it, not \"%s\"\n",
                     options.disk.c_str());
        return kExitUsage;
    }
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const std::optional<DeviceId> mirror = FindMirrorByName(*driver, options.mirror);
    if (!mirror) return kExitFailure;

    DeviceStatus status{};
    if (!(*driver)->DiskArray_GetStatus(*mirror, &status)) {
        std::fprintf(stderr, "arvenzactl: the status of \"%s\" cannot be read\n", options.mirror.c_str());
        return kExitFailure;
    }
    if (status.parent != DEVICE_ID_NONE) {
        std::fprintf(stderr, "arvenzactl: \"%s\" is part of another array; only a top-level mirror takes a disk\n",
                     options.mirror.c_str());
        return kExitFailure;
    }
    if (status.state == DeviceState_NeedsRebuild) {
        // Shown as Critical, but both members are there: what it lacks is a copy.
        const std::string name = ArrayDisplayName(status);
        std::fprintf(stderr,
                     "arvenzactl: \"%s\" needs a rebuild: it has both its members, so it takes no disk; rebuild it "
                     "(`arvenzactl rebuild %s`)\n",
                     options.mirror.c_str(), name.c_str());
        return kExitFailure;
    }
    if (status.state != DeviceState_Critical) {
        std::fprintf(stderr, "arvenzactl: \"%s\" is %s, not Critical; only a mirror that lacks a member takes a disk\n",
                     options.mirror.c_str(), StatusText(status).c_str());
        return kExitFailure;
    }
    const std::string name = ArrayDisplayName(status);

    AddDiskUser user(::isatty(STDIN_FILENO) != 0);
    if (options.yes) user.preset = [](const Prompt&) -> std::optional<PromptAnswer> { return PromptAnswer::Yes; };
    RebuildRequest owner;
    AddDiskRules rules(*driver, user, owner, *mirror);
    if (!rules.Fill()) {
        std::fprintf(stderr, "arvenzactl: no free disk to add to '%s' (a free disk is Normal, not bootable and in "
                             "no array)\n", name.c_str());
        return kExitFailure;
    }
    const std::optional<size_t> row = FreeDiskRow(rules, *location, options.disk);
    if (!row) return kExitFailure;

    const Prompt confirm{kAddDiskCaption,
                         Format(kConfirmFormat, options.disk.c_str(), name.c_str(), rules.DetailLine(row).c_str()),
                         PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No};
    if (user.Ask(confirm) != PromptAnswer::Yes) {
        const bool asked = ::isatty(STDIN_FILENO) != 0;
        std::fprintf(stderr, "arvenzactl: nothing was changed%s\n",
                     options.yes || asked ? "" : "; without a terminal confirm with --yes");
        return kExitFailure;
    }

    const AddDiskStep step = rules.Ok(row);
    if (user.refused) return kExitFailure;
    if (step == AddDiskStep::Stay) {
        // A RAID 0/1 that still lacks a disk: the rules asked for the next one.
        std::printf("Add the next disk with `arvenzactl add-disk %s DISK`.\n", options.mirror.c_str());
        return kExitOk;
    }
    if (!owner.target) return kExitOk;

    DeviceStatus target{};
    const std::string targetName =
        (*driver)->DiskArray_GetStatus(*owner.target, &target) ? ArrayDisplayName(target) : name;
    if (options.noRebuild) {
        std::printf("'%s' needs a rebuild: `arvenzactl rebuild %s`.\n", targetName.c_str(), targetName.c_str());
        return kExitOk;
    }
    std::printf("Rebuilding '%s'.\n", targetName.c_str());
    std::fflush(stdout);
    return RunRebuildTask(context, *owner.target, targetName, TaskRun{});
}

}  // namespace

void RegisterAddDiskCommand(CLI::App& app, CliContext& context) {
    auto* command = app.add_subcommand("add-disk", "add a free disk to a Critical mirror and rebuild it");
    auto options = std::make_shared<AddDiskOptions>();
    command->add_option("MIRROR", options->mirror, "the Critical mirror: its name as `list` shows it, or a member's "
                                                   "location C:CH:D")
        ->required();
    command->add_option("DISK", options->disk, "the free disk's location C:CH:D as `list` prints it")->required();
    command->add_flag("--yes", options->yes, "confirm that the disk is overwritten");
    command->add_flag("--no-rebuild", options->noRebuild, "only add the disk; rebuild later with `rebuild`");
    command->callback([&context, options] {
        context.action = [&context, options] { return AddDisk(context, *options); };
    });
}

}  // namespace arvenza::cli
