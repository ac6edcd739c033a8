// delete, rename, rescan and check: the console's maintenance commands and
// its start-up check, run through the same core code (ArrayMaintenance,
// RenameRules), so the questions, texts and event-log entries are the
// console's. NAME is a top-level array's name as `arvenzactl list` shows it
// without the type ("Data", "Mirror #1").
//
// Questions are asked on a terminal and answered No without one, unless
// --yes; a reboot offer is answered Yes only with --reboot. The synchronize
// command (`sync`) runs its copy and lives with the task commands.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrays/array_choice.h"
#include "arrays/array_maintenance.h"
#include "arrays/rename_rules.h"
#include "cli_context.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "monitor/event_log.h"
#include "monitor/failed_member_marker.h"
#include "monitor/failure_monitor_health.h"
#include "terminal_user.h"
#include "util/utf8_text.h"
#include "util/json_schema.h"

namespace arvenza::cli {

namespace {

struct ArrayOptions {
    std::string name;
    std::string newName;
    bool yes = false;
    bool reboot = false;
    bool deleteUnavailable = false;
    bool json = false;
};

// What the maintenance leaves to a command-line run: the restart, and the
// start-up check's marking; there are no trees and no tasks here.
struct CliMaintenanceHooks : MaintenanceHooks {
    bool RestartComputer() override { return cli::RestartComputer(); }
    void MarkFailedMembers(DeviceId array) override { arvenza::MarkFailedMembers(driver, array); }
    explicit CliMaintenanceHooks(const Driver& d) : driver(d) {}
    const Driver& driver;
};

std::string KindText(const DeviceStatus& status) {
    const std::string type = TypeName(status.type, status.layout);
    return type.empty() ? "Unknown" : type;
}

struct TopArray {
    DeviceId id = DEVICE_ID_NONE;
    DeviceStatus status{};
    std::vector<std::string> disks;  // member locations as `list` prints them, spares included
};

std::string LocationWord(const DeviceStatus& s) {
    return std::to_string(s.controller + 1) + ":" + std::to_string(s.channel + 1) + ":" + std::to_string(s.device + 1);
}

void CollectDisks(const Driver& driver, DeviceId parent, int depth, std::vector<std::string>& out) {
    constexpr int kMaxDepth = 4;  // arrays nest at most stripe > mirror > stripe > disk
    if (depth > kMaxDepth) return;
    for (DeviceEnumerator e(driver, parent); e.IsValid(); e.Next()) {
        DeviceStatus status{};
        if (!driver->DiskArray_GetStatus(e.Current()->id, &status)) continue;
        if (e.Current()->kind == DeviceKind_HardDisk)
            out.push_back(LocationWord(status));
        else
            CollectDisks(driver, e.Current()->id, depth + 1, out);
    }
}

std::vector<TopArray> TopArrays(const Driver& driver) {
    std::vector<TopArray> arrays;
    for (DeviceEnumerator top(driver, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        TopArray a;
        a.id = top.Current()->id;
        if (top.Current()->kind == DeviceKind_HardDisk || !driver->DiskArray_GetStatus(a.id, &a.status)) continue;
        arrays.push_back(std::move(a));
    }
    for (TopArray& a : arrays) CollectDisks(driver, a.id, 0, a.disks);
    return arrays;
}

std::string DisksText(const TopArray& a) {
    std::string text;
    for (const std::string& disk : a.disks) text += (text.empty() ? "" : ", ") + disk;
    return text;
}

// The top-level array WORD stands for: its name as `list` shows it; where
// a name is ambiguous (or not known), a member disk's location ("1:2:1")
// or the array's id (`list --json`). None with the reason printed.
std::optional<DeviceId> ResolveArray(const Driver& driver, const std::string& word) {
    const std::vector<TopArray> arrays = TopArrays(driver);
    std::vector<const TopArray*> named;
    for (const TopArray& a : arrays)
        if (ArrayDisplayName(a.status) == word) named.push_back(&a);
    if (named.size() == 1) return named.front()->id;
    const std::string shown = ValidUtf8(word);
    if (named.size() > 1) {
        std::fprintf(stderr, "arvenzactl: \"%s\" names more than one array; give one by its id or a member's location:\n",
                     shown.c_str());
        for (const TopArray* a : named)
            std::fprintf(stderr, "  id %d: %s of %s\n", a->id, KindText(a->status).c_str(), DisksText(*a).c_str());
        return std::nullopt;
    }
    if (ParseDiskLocation(word))
        for (const TopArray& a : arrays)
            if (std::find(a.disks.begin(), a.disks.end(), word) != a.disks.end()) return a.id;
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos)
        for (const TopArray& a : arrays)
            if (std::to_string(a.id) == word) return a.id;
    if (ParseDiskLocation(word))
        std::fprintf(stderr, "arvenzactl: no array has a disk at %s (see `arvenzactl list`)\n", shown.c_str());
    else
        std::fprintf(stderr, "arvenzactl: no array \"%s\" (see `arvenzactl list`)\n", shown.c_str());
    return std::nullopt;
}

bool IsRebootQuestion(const Prompt& prompt) {
    static const std::string kEnd = "Do you want to reboot now?";
    return prompt.text.size() >= kEnd.size() && prompt.text.compare(prompt.text.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// The user of one command: --yes and --reboot answer what they name.
std::unique_ptr<TerminalUser> MakeUser(const ArrayOptions& options) {
    auto user = std::make_unique<TerminalUser>(::isatty(STDIN_FILENO) != 0);
    user->preset = [yes = options.yes, reboot = options.reboot](const Prompt& prompt) -> std::optional<PromptAnswer> {
        if (IsRebootQuestion(prompt)) return reboot ? PromptAnswer::Yes : PromptAnswer::No;
        if (yes) return PromptAnswer::Yes;
        return std::nullopt;
    };
    return user;
}

int Delete(CliContext& context, const ArrayOptions& options) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const std::optional<DeviceId> array = ResolveArray(*driver, options.name);
    if (!array) return kExitFailure;
    EventLog log;
    ApplyLogSettings(context, log);
    const auto user = MakeUser(options);
    CliMaintenanceHooks hooks(*driver);
    switch (ArrayMaintenance(*driver, log, *user, hooks).DeleteArray(*array)) {
        case DeleteOutcome::Deleted: return kExitOk;
        case DeleteOutcome::Declined:
            std::fprintf(stderr, "arvenzactl: not deleted%s\n", ::isatty(STDIN_FILENO) ? "" : " (confirm with --yes)");
            return kExitFailure;
        case DeleteOutcome::NotArray:
            std::fprintf(stderr, "arvenzactl: \"%s\" cannot be deleted\n", options.name.c_str());
            return kExitFailure;
        case DeleteOutcome::Busy:
        case DeleteOutcome::Failed:
        case DeleteOutcome::Refused: return kExitFailure;
    }
    return kExitFailure;
}

int Rename(CliContext& context, const ArrayOptions& options) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const std::optional<DeviceId> array = ResolveArray(*driver, options.name);
    if (!array) return kExitFailure;
    const auto user = MakeUser(options);
    // NAME may be a location or an id: the rules compare with the array's name.
    DeviceStatus status{};
    if (!(*driver)->DiskArray_GetStatus(*array, &status)) return kExitFailure;
    const RenameRules rules(*driver, ArrayDisplayName(status));
    switch (rules.CheckAndTell(options.newName, *user)) {
        case RenameVerdict::Unchanged:
            std::printf("The array is already named \"%s\".\n", rules.oldName().c_str());
            return kExitOk;
        case RenameVerdict::Exists: return kExitFailure;
        case RenameVerdict::Empty:
        case RenameVerdict::NotText:
        case RenameVerdict::TooLong:
        case RenameVerdict::ControlCharacter:
        case RenameVerdict::Reserved: return kExitUsage;  // told on stderr
        case RenameVerdict::Accepted: break;
    }
    EventLog log;
    ApplyLogSettings(context, log);
    switch (RenameArray(*driver, *array, options.newName, *user, log)) {
        case RenameResult::Renamed: return kExitOk;
        case RenameResult::Taken: return kExitFailure;  // told on stderr
        case RenameResult::Refused:
            std::fprintf(stderr, "arvenzactl: the adapter refused the name \"%s\"\n", options.newName.c_str());
            return kExitFailure;
    }
    return kExitFailure;
}

int Rescan(CliContext& context) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    EventLog log;
    ApplyLogSettings(context, log);
    TerminalUser user(false);
    CliMaintenanceHooks hooks(*driver);
    if (!ArrayMaintenance(*driver, log, user, hooks).Rescan()) return kExitFailure;
    std::printf("Rescan Succeeded!\n");
    return kExitOk;
}

// What `check --json` says of an array it found.
nlohmann::json CheckedArray(const DeviceStatus& status) {
    return {{json_key::kArrayName, ArrayDisplayName(status)},
            {json_key::kType, KindText(status)},
            {json_key::kState, StateWord(status.state)},
            {json_key::kStateCode, int32_t{status.state}}};
}

std::string LineOf(const ArrayRow& row) {
    const bool disabled = row.status.state == DeviceState_Disabled;
    return std::string(disabled ? "unavailable: " : "left by an unfinished creation: ") +
           ArrayDisplayName(row.status) + " (" + KindText(row.status) + ")";
}

// --delete-unavailable deletes what the user confirms, as `delete` asks:
// on a terminal, else only with --yes.
std::vector<DeviceId> ConfirmedDeletions(const std::vector<ArrayRow>& offered, TerminalUser& user, FILE* out) {
    std::vector<DeviceId> ids;
    for (const ArrayRow& row : offered) {
        std::fprintf(out, "%s:\n", ArrayDisplayName(row.status).c_str());
        const Prompt warning{"Warning", kDeleteWarning, PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No};
        if (user.Ask(warning) == PromptAnswer::Yes) ids.push_back(row.entry.id);
    }
    return ids;
}

// The start-up check: lists the unavailable arrays and the stripes an
// unfinished creation left (deleting them with --delete-unavailable, asked
// as `delete` asks), the mirrors the console offers to duplicate, and
// reports the broken ones as the console does (log entry, members marked).
// Exit 0 when nothing is left to report.
int Check(CliContext& context, const ArrayOptions& options) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    nlohmann::json document = JsonDocument();
    // An adapter that cannot be read has no arrays to check: that is no
    // "all available".
    if (!AdapterReadable(*driver)) {
        std::fprintf(stderr, "arvenzactl: %s\n", kAdapterUnavailableText);
        if (options.json) {
            // As `status --json` says it: a document a script can still read.
            document[json_key::kAvailable] = false;
            document[json_key::kUnavailable] = nlohmann::json::array();
            document[json_key::kNeedsDuplication] = nlohmann::json::array();
            document[json_key::kBroken] = nlohmann::json::array();
            document[json_key::kClean] = false;
            std::cout << JsonDocumentText(document);
        }
        return kExitFailure;
    }
    document[json_key::kAvailable] = true;
    EventLog log;
    ApplyLogSettings(context, log);
    const auto user = MakeUser(options);
    if (options.json) user->messages = stderr;
    CliMaintenanceHooks hooks(*driver);
    ArrayMaintenance maintenance(*driver, log, *user, hooks);

    const std::vector<ArrayRow> offered = ArraysOfferedForDeletion(*driver);
    if (!options.json)
        for (const ArrayRow& row : offered) std::printf("%s\n", LineOf(row).c_str());
    bool left = !offered.empty();
    auto stillThere = [&driver] {
        std::vector<DeviceId> ids;
        for (const ArrayRow& row : ArraysOfferedForDeletion(*driver)) ids.push_back(row.entry.id);
        return ids;
    };
    std::vector<DeviceId> remaining;
    for (const ArrayRow& row : offered) remaining.push_back(row.entry.id);
    if (!offered.empty() && options.deleteUnavailable) {
        const std::vector<DeviceId> ids = ConfirmedDeletions(offered, *user, options.json ? stderr : stdout);
        if (ids.size() < offered.size())
            std::fprintf(stderr, "arvenzactl: not deleted%s\n", ::isatty(STDIN_FILENO) ? "" : " (confirm with --yes)");
        maintenance.DeleteUnavailableArrays(ids);
        remaining = stillThere();
        left = !remaining.empty();
    } else if (!offered.empty() && !options.json) {
        std::printf("(delete them with --delete-unavailable)\n");
    }
    nlohmann::json unavailableList = nlohmann::json::array();
    for (const ArrayRow& row : offered) {
        nlohmann::json array = CheckedArray(row.status);
        array[json_key::kCreationLeftover] = row.status.state != DeviceState_Disabled;
        array[json_key::kDeleted] = std::find(remaining.begin(), remaining.end(), row.entry.id) == remaining.end();
        unavailableList.push_back(std::move(array));
    }

    nlohmann::json duplicationList = nlohmann::json::array();
    for (const ArrayRow& row : MirrorsNeedingDuplication(*driver)) {
        const std::string name = ArrayDisplayName(row.status);
        if (!options.json)
            std::printf("needs duplication: %s (%s): run `arvenzactl sync %s`\n", name.c_str(),
                        KindText(row.status).c_str(), name.c_str());
        duplicationList.push_back(CheckedArray(row.status));
        left = true;
    }

    nlohmann::json brokenList = nlohmann::json::array();
    for (DeviceId id : maintenance.ReportBrokenArrays()) {
        DeviceStatus status{};
        (*driver)->DiskArray_GetStatus(id, &status);
        if (!options.json)
            std::printf("broken: %s (%s): add a disk to it\n", ArrayDisplayName(status).c_str(),
                        KindText(status).c_str());
        brokenList.push_back(CheckedArray(status));
        left = true;
    }
    if (options.json) {
        document[json_key::kUnavailable] = unavailableList;
        document[json_key::kNeedsDuplication] = duplicationList;
        document[json_key::kBroken] = brokenList;
        document[json_key::kClean] = !left;
        std::cout << JsonDocumentText(document);
    } else if (!left) {
        std::printf("All arrays are available and none is broken.\n");
    }
    return left ? kExitFailure : kExitOk;
}

}  // namespace

void RegisterArrayCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ArrayOptions>();

    auto* remove = app.add_subcommand("delete", "delete an array (all its data is lost)");
    remove->add_option("NAME", options->name, "array name as `list` shows it (or a member's location, or its id)")
        ->required();
    remove->add_flag("--yes", options->yes, "confirm the deletion without a terminal");
    remove->add_flag("--reboot", options->reboot, "restart the computer afterwards, as the deletion needs");
    remove->callback([&context, options] { context.action = [&context, options] { return Delete(context, *options); }; });

    auto* rename = app.add_subcommand("rename", "give an array a new name (at most 8 characters)");
    rename->add_option("NAME", options->name, "array name as `list` shows it (or a member's location, or its id)")
        ->required();
    rename->add_option("NEWNAME", options->newName, "the new name")->required();
    rename->callback([&context, options] { context.action = [&context, options] { return Rename(context, *options); }; });

    auto* rescan = app.add_subcommand("rescan", "rescan the controllers to update the disk configuration");
    rescan->callback([&context] { context.action = [&context] { return Rescan(context); }; });

    auto* check = app.add_subcommand("check", "the start-up check: unavailable and broken arrays");
    check->add_flag("--delete-unavailable", options->deleteUnavailable,
                    "delete the unavailable arrays and those an unfinished creation left, as `delete` asks");
    check->add_flag("--yes", options->yes, "confirm each deletion without a terminal");
    check->add_flag("--json", options->json, "print JSON (questions and messages go to stderr)");
    check->callback([&context, options] { context.action = [&context, options] { return Check(context, *options); }; });
}

}  // namespace arvenza::cli
