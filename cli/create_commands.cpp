// create raid1|raid0|jbod|raid01|raid10: the console's creations, driven
// through the same dialog rules and creation operations, so the checks,
// the texts and the event-log entries are the console's. Disks are named
// by their location as `list` prints it ("1:2:1"), mirrors by name.
//
// The confirmation is asked on a terminal (--yes answers it otherwise);
// the reboot offer is answered No unless --reboot. "--duplicate" runs the
// duplication that completes the mirror in this process with the progress
// line of the task commands. Exit 0 created, 1 refused or failed, 2 usage.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrays/array_name_rule.h"
#include "arrays/create_dialog_rules.h"
#include "arrays/create_operations.h"
#include "arrays/create_preconditions.h"
#include "cli_context.h"
#include "driver/device_text.h"
#include "monitor/event_log.h"
#include "terminal_user.h"

// Turns one `create` subcommand into an array. Registration binds the typed options and stores an
// action; the action, run after parsing, opens the driver, tests the named disks and the
// creation's preconditions, and only then builds the user, log, hooks and creator. The two-disk
// mirror and the member-list arrays go through their dialog rule objects, while RAID 0/1 goes
// straight to the creator. Questions raised on the way reach one preset function, which shares a
// flag with the action for the final message. A duplication asked for during creation is only
// recorded by the hooks and runs once the creation has succeeded.
extern char** environ;

namespace arvenza::cli {

namespace {

// Picks the options a subcommand gets, the preconditions tested and the creation route; a new
// value needs a case in each of those switches.
enum class Kind { Raid1, Raid0, Jbod, Raid01, Raid10 };

// One struct serves every kind, and an option that a kind does not register keeps its default
// here. `devices` holds disk locations, except for raid10, where it holds mirror names, and for
// raid01, where it stays empty.
struct CreateOptions {
    std::vector<std::string> devices;
    std::string spare;
    bool duplicate = false;
    std::string name;
    std::string block = "64K";
    bool yes = false;
    bool reboot = false;
};

// The block sizes as typed, in the order of the dialogs' list.
const std::vector<std::string> kBlockWords{"64K", "32K", "16K"};

int32_t BlockCode(const std::string& word) {
    for (size_t i = 0; i < kBlockWords.size(); ++i)
        if (kBlockWords[i] == word) return BlockSizeCodeOfLine(static_cast<int>(i));
    return BlockSizeCodeOfLine(0);
}

// StartCreateDuplicate only notes the mirror; RunCreate looks at `duplicate` after the creation
// returns and runs the task then.
struct CliCreationHooks : CreationHooks {
    void StartCreateDuplicate(DeviceId mirror) override { duplicate = mirror; }
    // The qualifier is needed: the member hides the free function of the same name, and an
    // unqualified call would call itself without end.
    bool RestartComputer() override { return cli::RestartComputer(); }
    std::optional<DeviceId> duplicate;
};

// --yes answers the confirmation, --reboot the reboot offer (else No).
// `unconfirmed` is set when a confirmation went unanswered for want of a
// terminal.
std::function<std::optional<PromptAnswer>(const Prompt&)> Answers(const CreateOptions& options, bool terminal,
                                                                 std::shared_ptr<bool> unconfirmed) {
    // The options are copied into the function, so it does not depend on their lifetime; the flag
    // is shared because the caller reads it later.
    return [yes = options.yes, reboot = options.reboot, terminal,
            unconfirmed](const Prompt& prompt) -> std::optional<PromptAnswer> {
        // The caption alone tells the questions apart: the reboot offer is captioned
        // "Confirmation", the question that --yes answers "Warning". The reboot offer always gets
        // an answer here, so it is never left to the terminal.
        if (prompt.caption == "Confirmation") return reboot ? PromptAnswer::Yes : PromptAnswer::No;
        if (prompt.caption == "Warning") {
            if (yes) return PromptAnswer::Yes;
            if (!terminal) *unconfirmed = true;
        }
        // No value means no preset answer, which leaves the question to the user object.
        return std::nullopt;
    };
}

// The driver counts from zero and the printed form from one: controller 0, channel 1, device 0
// gives "1:2:1".
std::string LocationWord(const DeviceStatus& s) {
    return std::to_string(s.controller + 1) + ":" + std::to_string(s.channel + 1) + ":" + std::to_string(s.device + 1);
}

// Declared ahead because RowNamed needs it to choose its error text.
std::optional<DeviceId> DeviceAt(const Driver& driver, const std::string& word);

// The row of `rows` the command-line word names (a disk's location, or a
// mirror's name); -1 with the reason printed.
int RowNamed(const Driver& driver, const std::vector<DeviceRow>& rows, const std::string& word, bool mirrors,
             const std::vector<std::string>& used) {
    // Tested before the search, so that a repeated word gets this reason and not the one for a
    // missing disk.
    for (const auto& earlier : used)
        if (earlier == word) {
            std::fprintf(stderr, "arvenzactl: %s is given twice\n", word.c_str());
            return -1;
        }
    for (size_t i = 0; i < rows.size(); ++i)
        if (mirrors ? ArrayDisplayName(rows[i].status) == word : LocationWord(rows[i].status) == word)
            return static_cast<int>(i);
    // The search has failed, and three texts tell why: no such mirror, a disk that is there but
    // not free (WhyNotFreeDisk gives the cause), or no usable disk at that place.
    if (mirrors)
        std::fprintf(stderr, "arvenzactl: no RAID 1 array \"%s\" that is Normal or waiting for a rebuild (see "
                     "`arvenzactl list`)\n", word.c_str());
    else if (const auto device = DeviceAt(driver, word); device && !WhyNotFreeDisk(driver, *device).empty())
        std::fprintf(stderr, "arvenzactl: %s (a member must be a free disk: a Normal hard disk in no array)\n",
                     WhyNotFreeDisk(driver, *device).c_str());
    else
        std::fprintf(stderr, "arvenzactl: no free disk at %s (a Normal disk in no array; see `arvenzactl list`)\n",
                     word.c_str());
    return -1;
}

// The device the controllers have at `word` ("C:CH:D"), free or not.
std::optional<DeviceId> DeviceAt(const Driver& driver, const std::string& word) {
    // The parsed numbers are zero-based, so they compare directly with the driver's indexes and
    // with `status.device`.
    const auto location = ParseDiskLocation(word);
    if (!location) return std::nullopt;
    const auto [controller, channel, device] = *location;
    ControllerInfo info{};
    if (controller >= static_cast<uint32_t>(driver->RAIDController_GetNum()) ||
        !driver->RAIDController_GetInfo(static_cast<int32_t>(controller), &info))
        return std::nullopt;
    // The reported count is capped at MAX_CHANNELS so that the index below stays inside
    // `channels`; the device loop caps its count in the same way.
    if (channel >= static_cast<uint32_t>(std::min<int32_t>(info.channelCount, MAX_CHANNELS))) return std::nullopt;
    const ChannelInfo& slots = info.channels[channel];
    for (int32_t i = 0; i < std::min<int32_t>(slots.deviceCount, MAX_DEVICES_PER_CHANNEL); ++i) {
        DeviceStatus status{};
        // The match is on the device number in the status, not on the slot's position in the list.
        // An entry whose status cannot be read is passed over.
        if (driver->DiskArray_GetStatus(slots.devices[i], &status) && status.device == device) return slots.devices[i];
    }
    return std::nullopt;
}

bool DiskAt(const Driver& driver, const std::string& word) { return DeviceAt(driver, word).has_value(); }

// Disks named where there is none are told before the counts of free disks
// are: the count would blame the wrong thing.
bool DisksNamedExist(const Driver& driver, Kind kind, const CreateOptions& options) {
    // RAID 1/0 is given mirror names and RAID 0/1 takes no disks, so neither has locations to look
    // up.
    if (kind == Kind::Raid10 || kind == Kind::Raid01) return true;
    std::vector<std::string> words = options.devices;
    if (!options.spare.empty()) words.push_back(options.spare);
    for (const std::string& word : words)
        if (!DiskAt(driver, word)) {
            std::fprintf(stderr, "arvenzactl: there is no disk at %s (see `arvenzactl controllers`)\n", word.c_str());
            return false;
        }
    return true;
}

// What the console's command checks before its dialog opens.
bool CommandAllows(const Driver& driver, Kind kind) {
    // The counts cover the whole system, not the disks named on the command line; those are
    // matched later, when the rules list their rows.
    const CreationCandidates counts = CountCreationCandidates(driver);
    std::optional<const char*> refusal;
    switch (kind) {
        case Kind::Raid1: refusal = CreatePreconditionText(CreateKind::Raid1, counts.freeDisks, counts.bootableDisks); break;
        case Kind::Raid0: refusal = CreatePreconditionText(CreateKind::Raid0, counts.freeDisks, counts.bootableDisks); break;
        case Kind::Jbod: refusal = CreatePreconditionText(CreateKind::Jbod, counts.freeDisks, counts.bootableDisks); break;
        case Kind::Raid01:
            // More free disks refuse as well as fewer: with five free, the command stops here
            // although four would be enough. The command line names no disks for this kind, so the
            // user cannot choose among them.
            if (counts.freeDisks != kRaid01FreeDisks) {
                std::fprintf(stderr,
                             "arvenzactl: a RAID 0/1 is built from exactly four free disks, the first two of "
                             "channels 1 and 2 of controller 1; %d disks are free\n",
                             counts.freeDisks);
                return false;
            }
            refusal = CreatePreconditionText(CreateKind::Raid01, counts.freeDisks, counts.bootableDisks);
            break;
        case Kind::Raid10:
            // Only a lower limit: with more mirrors than needed, the names on the command line
            // choose.
            if (counts.raid10Mirrors < kRaid10Mirrors) refusal = kRaid10NotEnoughText;
            break;
    }
    if (refusal) std::fprintf(stderr, "%s\n", *refusal);
    return !refusal;
}

// Relies on `devices` holding exactly two words, which the option's expected(2) ensures. Any step
// that fails returns the untouched default outcome, its reason already given by the step.
CreationOutcome CreateMirror(const Driver& driver, TerminalUser& user, ArrayCreator& creator,
                             const CreateOptions& options) {
    CreationOutcome refused;
    MirrorDialogRules rules(driver, user);
    if (!rules.Load()) return refused;
    std::vector<std::string> words{options.devices[0], options.devices[1]};
    if (!options.spare.empty()) {
        // Switched on before the disks are added, since the spare goes through the same Add calls
        // as the others.
        rules.SetSpareWanted(true);
        words.push_back(options.spare);
    }
    std::vector<std::string> used;
    for (const auto& word : words) {
        // The list is fetched again for each word, because a row number is valid only for the list
        // as it stands at that moment. Add is given no role, so the order source, target, spare
        // carries it.
        const int row = RowNamed(driver, rules.rows(MirrorList::Available), word, false, used);
        if (row < 0 || !rules.Add(row).into) return refused;
        used.push_back(word);
    }
    if (options.duplicate) rules.SetOption(MirrorCreateOption::DuplicateAndCreate);
    // Tells the user that a duplication will follow though --duplicate was not given, because
    // creating without one is not open for this source.
    if (!rules.createOnlyEnabled() && !options.duplicate)
        std::printf("The source disk is bootable: it is duplicated onto the target so that it keeps its data.\n");
    return rules.Create(creator, options.name);
}

// Serves RAID 0, JBOD and RAID 1/0; members are added in the order typed. Only for RAID 1/0 are
// the words compared with mirror names.
CreationOutcome CreateFromMembers(const Driver& driver, TerminalUser& user, ArrayCreator& creator, Kind kind,
                                  const CreateOptions& options) {
    CreationOutcome refused;
    const MemberPageKind page = kind == Kind::Jbod ? MemberPageKind::Jbod
                                : kind == Kind::Raid10 ? MemberPageKind::Raid10
                                                       : MemberPageKind::Raid0;
    MemberPageRules rules(driver, user, page);
    rules.Load();
    std::vector<std::string> used;
    for (const auto& word : options.devices) {
        const int row = RowNamed(driver, rules.available(), word, kind == Kind::Raid10, used);
        if (row < 0 || !rules.Add(row)) return refused;
        used.push_back(word);
    }
    if (!rules.CheckNext()) return refused;
    // For JBOD, --block is not registered, so the code passed here is that of the default 64K.
    return CreateFromMemberPage(creator, rules, BlockCode(options.block), options.name);
}

// Returns the exit code. The driver belongs to the context, so the pointer is not freed here.
int RunCreate(CliContext& context, Kind kind, const CreateOptions& options) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    if ((*driver)->RAIDController_GetNum() < 1) {
        std::fprintf(stderr, "There is no Controller detected!\n");
        return kExitFailure;
    }
    // The order matters: a mistyped location is reported as such before the free-disk counts can
    // refuse.
    if (!DisksNamedExist(*driver, kind, options) || !CommandAllows(*driver, kind)) return kExitFailure;

    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    TerminalUser user(terminal);
    // Set inside the preset function during creation and read below, to add the hint about --yes
    // to the refusal.
    auto unconfirmed = std::make_shared<bool>(false);
    user.preset = Answers(options, terminal, unconfirmed);
    EventLog log;
    ApplyLogSettings(context, log);
    // Declared before the creator, which is given the hooks, log and user, so they outlive it.
    CliCreationHooks hooks;
    ArrayCreator creator(*driver, log, user, hooks);

    CreationOutcome outcome;
    switch (kind) {
        case Kind::Raid1: outcome = CreateMirror(*driver, user, creator, options); break;
        case Kind::Raid01: outcome = creator.CreateMirroredStripeArray(BlockCode(options.block), options.name); break;
        default: outcome = CreateFromMembers(*driver, user, creator, kind, options); break;
    }
    switch (outcome.result) {
        case CreationResult::Refused:
            std::fprintf(stderr, *unconfirmed ? "arvenzactl: nothing created; without a terminal confirm with --yes\n"
                                              : "arvenzactl: nothing created\n");
            return kExitFailure;
        case CreationResult::Failed:
            // The RAID 1/0 refusal is silent in the console; say it here.
            std::fprintf(stderr, "arvenzactl: the adapter refused to create the array\n");
            return kExitFailure;
        case CreationResult::Created: break;
    }
    // Set only if the creation called StartCreateDuplicate. The mirror already exists at this
    // point, so a failure exit code from the task does not mean that nothing was created.
    if (hooks.duplicate) {
        std::printf("Duplicating the source disk onto the target to complete '%s'...\n", outcome.name.c_str());
        // Pushes the line out before the task starts writing its progress, also when stdout is a
        // buffered pipe.
        std::fflush(stdout);
        TaskRun run;
        // The same answers apply during the task, so --yes and --reboot need not be given again.
        run.preset = user.preset;
        run.restart = [] { return RestartComputer(); };
        return RunCreateDuplicateTask(context, *hooks.duplicate, outcome.name, run);
    }
    return kExitOk;
}

void AddCreateCommand(CLI::App& create, CliContext& context, const char* word, const char* help, Kind kind) {
    auto* command = create.add_subcommand(word, help);
    // Shared, because the parser writes into these fields and the action reads them long after
    // this function has returned; the callback and the action each hold a reference.
    auto options = std::make_shared<CreateOptions>();
    switch (kind) {
        case Kind::Raid1:
            command->add_option("DISKS", options->devices, "source and target disk, as C:CH:D")
                ->expected(2)
                ->required();
            command->add_option("--spare", options->spare, "a spare disk, as C:CH:D");
            command->add_flag("--duplicate", options->duplicate,
                              "copy the source onto the target (keeps the source's data)");
            break;
        case Kind::Raid0:
        case Kind::Jbod:
            // No count is set, so a single disk passes the parser and is left to the rules that
            // run later.
            command->add_option("DISK", options->devices, "member disks in order, as C:CH:D")->required();
            break;
        case Kind::Raid10:
            command->add_option("MIRROR", options->devices, "two RAID 1 arrays by name")->expected(2)->required();
            break;
        case Kind::Raid01: break;
    }
    if (kind == Kind::Raid0 || kind == Kind::Raid01 || kind == Kind::Raid10)
        command->add_option("--block", options->block, "stripe block size (default 64K)")
            ->check(CLI::IsMember(kBlockWords));
    command->add_option("--name", options->name, "array name (at most 8 characters; default RAID_..._N)")
        ->check(CLI::Validator(
            [](const std::string& name) {
                // Empty: the default name.
                return name.empty() ? std::string() : NameFaultText(ArrayNameFault(name));
            },
            "NAME"));
    command->add_flag("--yes", options->yes, "confirm that all data on the disks is deleted");
    command->add_flag("--reboot", options->reboot, "answer Yes to the reboot offer");
    // Parsing only stores the action. `context` is held by reference and must outlive both the
    // parse and the run.
    command->callback([&context, options, kind] {
        context.action = [&context, options, kind] { return RunCreate(context, kind, *options); };
    });
}

}  // namespace

void RegisterCreateCommands(CLI::App& app, CliContext& context) {
    auto* create = app.add_subcommand("create", "create an array");
    // Exactly one kind must be given; a bare `create` is a usage error.
    create->require_subcommand(1);
    AddCreateCommand(*create, context, "raid0", "RAID 0 (striping) of two or more disks", Kind::Raid0);
    AddCreateCommand(*create, context, "raid1", "RAID 1 (mirroring) of SOURCE and TARGET", Kind::Raid1);
    AddCreateCommand(*create, context, "raid01",
                     "RAID 0/1 of the first two disks of channels 1 and 2 of controller 1", Kind::Raid01);
    AddCreateCommand(*create, context, "raid10", "RAID 1/0: a stripe over two mirrors", Kind::Raid10);
    AddCreateCommand(*create, context, "jbod", "JBOD (volume) of two or more disks; the volume starts on the first", Kind::Jbod);
}

}  // namespace arvenza::cli
