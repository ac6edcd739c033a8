// What every arvenzactl command shares: the global options and the driver
// they open. Each command group registers its subcommands on the app.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/event_log.h"
#include "util/format.h"

namespace arvenza::cli {

// Exit codes of arvenzactl.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

struct CliContext {
    std::optional<std::string> driverPath;
    std::optional<std::string> adapterDir;
    std::optional<std::string> settingsFile;

    // Set by the chosen subcommand's callback; run once parsing is done.
    std::function<int()> action;

    // Opens the driver (once); prints the error and returns null on failure.
    const Driver* OpenDriverOrReport();

private:
    std::unique_ptr<Driver> driver_;
};

void RegisterDeviceCommands(CLI::App& app, CliContext& context);
void RegisterLogCommands(CLI::App& app, CliContext& context);
void RegisterTaskCommands(CLI::App& app, CliContext& context);
void RegisterMonitorCommands(CLI::App& app, CliContext& context);
void RegisterCreateCommands(CLI::App& app, CliContext& context);

void RegisterArrayCommands(CLI::App& app, CliContext& context);
// `completion bash|zsh`: walks `app` when it runs, so it may be registered
// before the other commands.
void RegisterCompletionCommand(CLI::App& app, CliContext& context);

// The platform's restart request after Yes to a reboot offer on real
// hardware (`systemctl reboot`); false when refused or while
// ARVENZA_NO_RESTART is set, as in every test.
bool RestartComputer();
inline constexpr const char* kRestartOffVariable = "ARVENZA_NO_RESTART";

// The adapter reports no controller: says so as `status` does, on stderr
// and, for --json, as the document `status --json` prints then; returns
// kExitFailure.
int ReportAdapterUnavailable(bool json);

// The event log's path, size limit and mail settings from the settings file.
void ApplyLogSettings(const CliContext& context, EventLog& log);

// How another command hands a mirror it made to the task loop of the task
// commands: the mirror, questions it answers itself, its restart.
struct TaskRun {
    std::optional<DeviceId> mirror;
    std::function<std::optional<PromptAnswer>(const Prompt&)> preset;
    std::function<bool()> restart;
};
// Runs the CreateDuplicate task that completes a new mirror, with the
// progress line of the task commands; the exit code as theirs.
int RunCreateDuplicateTask(CliContext& context, DeviceId mirror, const std::string& name, const TaskRun& run);

// The mirror NAME stands for as the task commands read it (a name or a
// member's location); none with the reason printed.
std::optional<DeviceId> FindMirrorByName(const Driver& driver, const std::string& name);
// "C:CH:D" as `list` prints it, as zero-based controller, channel, device.
std::optional<std::array<uint32_t, 3>> ParseDiskLocation(const std::string& text);
// Runs the Rebuild task on `mirror` as `arvenzactl rebuild` does.
int RunRebuildTask(CliContext& context, DeviceId mirror, const std::string& name, const TaskRun& run);
void RegisterAddDiskCommand(CLI::App& app, CliContext& context);

// After RegisterLogCommands: adds `log save` and `log clear`.
void RegisterLogFileCommands(CLI::App& app, CliContext& context);
void RegisterSpareCommands(CLI::App& app, CliContext& context);

// A disk's transfer modes by the dialog's rule: as JSON rows, or printed
// (text, or a JSON document) for `transfer-mode DISK`.
nlohmann::json TransferModesJson(const DeviceStatus& status);
void PrintTransferModes(const std::string& location, const DeviceStatus& status, bool json);

}  // namespace arvenza::cli
