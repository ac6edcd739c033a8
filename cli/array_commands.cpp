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
    void RestartComputer() override { cli::RestartComputer(); }
    void MarkFailedMembers(DeviceId array) override { arvenza::MarkFailedMembers(driver, array); }
    explicit CliMaintenanceHooks(const Driver& d) : driver(d) {}
    const Driver& driver;
};

// The top-level array NAME stands for, or none with the reason printed.
std::optional<DeviceId> ResolveArray(const Driver& driver, const std::string& name) {
    std::optional<DeviceId> found;
    for (DeviceEnumerator top(driver, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        DeviceStatus status{};
        if (top.Current()->kind == DeviceKind_HardDisk) continue;
        if (!driver->DiskArray_GetStatus(top.Current()->id, &status) || ArrayDisplayName(status) != name) continue;
        if (found) {
            std::fprintf(stderr, "arvenzactl: \"%s\" names more than one array\n", name.c_str());
            return std::nullopt;
        }
        found = top.Current()->id;
    }
    if (!found) std::fprintf(stderr, "arvenzactl: no array \"%s\" (see `arvenzactl list`)\n", name.c_str());
    return found;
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
    const RenameRules rules(*driver, options.name);
    switch (rules.CheckAndTell(options.newName, *user)) {
        case RenameVerdict::Unchanged:
            std::printf("The array is already named \"%s\".\n", options.name.c_str());
            return kExitOk;
        case RenameVerdict::TooLong:
            std::fprintf(stderr, "arvenzactl: an array name has at most %zu characters\n", kMaxArrayNameLength);
            return kExitUsage;
        case RenameVerdict::Exists: return kExitFailure;
        case RenameVerdict::ControlCharacter: return kExitUsage;  // told on stderr
        case RenameVerdict::Accepted: break;
    }
    if (!RenameArray(*driver, *array, options.newName)) {
        std::fprintf(stderr, "arvenzactl: the adapter refused the name \"%s\"\n", options.newName.c_str());
        return kExitFailure;
    }
    return kExitOk;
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

std::string KindText(const DeviceStatus& status) {
    const std::string type = TypeName(status.type, status.layout);
    return type.empty() ? "Unknown" : type;
}

// What `check --json` says of an array it found.
nlohmann::json CheckedArray(const DeviceStatus& status) {
    return {{json_key::kArrayName, ArrayDisplayName(status)},
            {json_key::kType, KindText(status)},
            {json_key::kState, StateWord(status.state)},
            {json_key::kStateCode, int32_t{status.state}}};
}

// The start-up check: lists the unavailable arrays (deleting them with
// --delete-unavailable) and reports the broken ones as the console does
// (log entry, members marked). Exit 0 when nothing is left to report.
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

    const std::vector<ArrayRow> unavailable = UnavailableArrays(*driver);
    if (!options.json)
        for (const ArrayRow& row : unavailable)
            std::printf("unavailable: %s (%s)\n", ArrayDisplayName(row.status).c_str(), KindText(row.status).c_str());
    bool left = !unavailable.empty();
    std::vector<std::string> remaining;
    for (const ArrayRow& row : unavailable) remaining.push_back(ArrayDisplayName(row.status));
    if (!unavailable.empty() && options.deleteUnavailable) {
        std::vector<DeviceId> ids;
        for (const ArrayRow& row : unavailable) ids.push_back(row.entry.id);
        maintenance.DeleteUnavailableArrays(ids);
        remaining.clear();
        for (const ArrayRow& row : UnavailableArrays(*driver)) remaining.push_back(ArrayDisplayName(row.status));
        left = !remaining.empty();
    } else if (!unavailable.empty() && !options.json) {
        std::printf("(delete them with --delete-unavailable)\n");
    }
    nlohmann::json unavailableList = nlohmann::json::array();
    for (const ArrayRow& row : unavailable) {
        nlohmann::json array = CheckedArray(row.status);
        array[json_key::kDeleted] =
            std::find(remaining.begin(), remaining.end(), ArrayDisplayName(row.status)) == remaining.end();
        unavailableList.push_back(std::move(array));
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
    remove->add_option("NAME", options->name, "array name as `list` shows it")->required();
    remove->add_flag("--yes", options->yes, "confirm the deletion without a terminal");
    remove->add_flag("--reboot", options->reboot, "restart the computer afterwards, as the deletion needs");
    remove->callback([&context, options] { context.action = [&context, options] { return Delete(context, *options); }; });

    auto* rename = app.add_subcommand("rename", "give an array a new name (at most 8 characters)");
    rename->add_option("NAME", options->name, "array name as `list` shows it")->required();
    rename->add_option("NEWNAME", options->newName, "the new name")->required();
    rename->callback([&context, options] { context.action = [&context, options] { return Rename(context, *options); }; });

    auto* rescan = app.add_subcommand("rescan", "rescan the controllers to update the disk configuration");
    rescan->callback([&context] { context.action = [&context] { return Rescan(context); }; });

    auto* check = app.add_subcommand("check", "the start-up check: unavailable and broken arrays");
    check->add_flag("--delete-unavailable", options->deleteUnavailable, "delete every unavailable array");
    check->add_flag("--json", options->json, "print JSON (questions and messages go to stderr)");
    check->callback([&context, options] { context.action = [&context, options] { return Check(context, *options); }; });
}

}  // namespace arvenza::cli
