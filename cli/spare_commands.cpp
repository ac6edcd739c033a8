// spare add, spare remove, transfer-mode: the "Edit Spare Disk" wizard and
// the "Set Transfer Mode" dialog from the command line, through the same
// core operations (same checks, messages and log entries). MIRROR is a
// top-level mirror's name as `arvenzactl list` shows it ("Mirror #1") or a
// member disk's location; DISK is a disk's location as `list` prints it
// ("1:2:1" = Controller 1, Channel 2, Device 1). Neither command restarts
// the computer: they say when a restart is needed.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrays/spare_edit.h"
#include "arrays/transfer_mode.h"
#include "cli_context.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "monitor/event_log.h"
#include "monitor/failure_monitor_health.h"
#include "restart/restart_offer.h"

namespace arvenza::cli {

namespace {

constexpr int kMaxDepth = 8;  // arrays nest at most stripe > mirror > disk

// One device as it was read during a walk of the adapter. It is a copy, so a later change on the
// adapter does not show in it.
struct Device {
    DeviceEntry entry{};
    DeviceStatus status{};
    DeviceId topLevel = DEVICE_ID_NONE;  // the top-level device it belongs to
};

// Walks the device tree depth first and appends each array before its members. A device at depth 0
// is its own top level and hands its id down: a disk inside a mirror inside a stripe gets the
// stripe's id, a free disk keeps its own. Callers therefore recognise a top-level device by
// entry.id == topLevel.
void Collect(const Driver& driver, DeviceId parent, DeviceId topLevel, int depth, std::vector<Device>& out) {
    // Depths 0 to 8 are read. The bound ends the recursion even if the driver's listing led back
    // into itself.
    if (depth > kMaxDepth) return;
    for (DeviceEnumerator e(driver, parent); e.IsValid(); e.Next()) {
        Device d;
        d.entry = *e.Current();
        // A device whose status cannot be read is left out together with everything below it,
        // because the recursion comes after this line.
        if (!driver->DiskArray_GetStatus(d.entry.id, &d.status)) continue;
        d.topLevel = depth == 0 ? d.entry.id : topLevel;
        out.push_back(d);
        if (d.entry.kind != DeviceKind_HardDisk) Collect(driver, d.entry.id, d.topLevel, depth + 1, out);
    }
}

// Turns a printed location, counted from 1, into the driver's numbers, counted from 0: "1:2:1"
// finds controller 0, channel 1, device 0. Text of another form and a location without a disk both
// give nullopt, and the caller words the message.
std::optional<Device> DiskAt(const std::vector<Device>& devices, const std::string& location) {
    unsigned c = 0, ch = 0, d = 0;
    char rest = 0;
    // The trailing %c catches leftovers: "1:2:1x" converts four fields and "1:2" two, and both are
    // refused. A zero is refused as well, since subtracting 1 from an unsigned 0 would wrap to the
    // largest value.
    if (std::sscanf(location.c_str(), "%u:%u:%u%c", &c, &ch, &d, &rest) != 3 || c == 0 || ch == 0 || d == 0)
        return std::nullopt;
    for (const Device& device : devices)
        if (device.status.type == DeviceKind_HardDisk && device.status.controller == c - 1 &&
            device.status.channel == ch - 1 && device.status.device == d - 1)
            return device;
    return std::nullopt;
}

// Reads the whole tree afresh and reports a miss itself, so callers only have to return their exit
// code.
std::optional<Device> FindDisk(const Driver& driver, const std::string& location) {
    std::vector<Device> devices;
    Collect(driver, DEVICE_ID_TOP_LEVEL, DEVICE_ID_NONE, 0, devices);
    const auto disk = DiskAt(devices, location);
    if (!disk) std::fprintf(stderr, "arvenzactl: no hard disk at \"%s\" (use C:CH:D as `arvenzactl list` shows)\n",
                            location.c_str());
    return disk;
}

// A top-level plain mirror, the only kind that takes a spare.
std::optional<DeviceId> FindSpareMirror(const Driver& driver, const std::string& name) {
    std::vector<Device> devices;
    Collect(driver, DEVICE_ID_TOP_LEVEL, DEVICE_ID_NONE, 0, devices);
    // All top-level arrays with this name are gathered, not just the first, so that a name shared
    // by two arrays is refused instead of changing whichever was listed first.
    std::vector<DeviceId> named;
    for (const Device& d : devices)
        if (d.entry.id == d.topLevel && d.status.type != DeviceKind_HardDisk && ArrayDisplayName(d.status) == name)
            named.push_back(d.entry.id);
    if (named.size() > 1) {
        std::fprintf(stderr, "arvenzactl: \"%s\" names more than one array; use a member's location\n", name.c_str());
        return std::nullopt;
    }
    // An array's name wins over a location. A location counts only for a disk that belongs to an
    // array: a free disk is its own top level and ends in the "no array" message.
    std::optional<DeviceId> target;
    if (!named.empty())
        target = named.front();
    else if (const auto member = DiskAt(devices, name); member && member->topLevel != member->entry.id)
        target = member->topLevel;
    if (!target) {
        std::fprintf(stderr, "arvenzactl: no array \"%s\" (see `arvenzactl list`)\n", name.c_str());
        return std::nullopt;
    }
    // The kind is checked after the lookup because a member's location leads to its outermost
    // array. A disk in a mirror that is itself part of a stripe resolves to the stripe and is
    // refused here.
    for (const Device& d : devices)
        if (d.entry.id == *target &&
            (d.status.type != DeviceKind_Raid1 || d.status.layout != ArrayLayout_PlainMirror)) {
            std::fprintf(stderr, "arvenzactl: \"%s\" is not a RAID 1 (Mirroring) array; only those take a spare\n",
                         name.c_str());
            return std::nullopt;
        }
    return target;
}

// Messages go to the terminal; one with the stop or exclamation icon
// makes the command fail.
class CliUser : public UserInteraction {
public:
    // Never waits for input: a plain message is acknowledged with Ok, and a question gets No and
    // goes to stderr whatever its icon.
    PromptAnswer Ask(const Prompt& prompt) override {
        const bool bad = prompt.icon == PromptIcon::Error || prompt.icon == PromptIcon::Warning;
        // Once set, the flag stays set, so a later harmless message cannot hide an earlier error.
        // The commands below take their exit code from it.
        failed = failed || bad;
        const bool question = prompt.buttons != PromptButtons::Ok;
        std::fprintf(bad || question ? stderr : stdout, "%s\n", prompt.text.c_str());
        return prompt.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
    }
    bool failed = false;
};

// Prints the first line of the restart offer and what the console would
// say after Yes: that a restart is needed, or on an adapter that applies
// changes at once that none is (nothing more where the library says so).
class CliChangeHooks : public ConfigChangeHooks {
public:
    explicit CliChangeHooks(const Driver& driver) : driver_(driver) {}
    // Nothing is on display that would need a refresh; each command ends after its one change.
    void RefreshDevices() override {}
    void OfferRestart(const Prompt& question, int32_t kind) override {
        // For a text without a line break find() gives npos, and substr then keeps the whole text.
        std::printf("%s\n", question.text.substr(0, question.text.find('\n')).c_str());
        if (driver_.SaysChangesApplyAtOnce(kind)) return;
        std::printf("%s\n", driver_.AppliesChangesAtOnce(kind) ? kChangesAppliedAtOnceText : kRestartNeededText);
    }

private:
    const Driver& driver_;
};

// Checks from the mirror to the disk and stops at the first obstacle with a message of its own.
// The event log is set up and AddSpareDisk called only after all checks have passed, so a refused
// request changes nothing.
int AddSpare(CliContext& context, const std::string& mirrorName, const std::string& diskLocation) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const auto mirror = FindSpareMirror(*driver, mirrorName);
    if (!mirror) return kExitFailure;
    if (!SpareChoiceButtonsFor(*driver, *mirror).addEnabled) {
        std::fprintf(stderr, "arvenzactl: \"%s\" has a spare disk already (remove it first)\n", mirrorName.c_str());
        return kExitFailure;
    }
    const auto disk = FindDisk(*driver, diskLocation);
    if (!disk) return kExitFailure;
    // The disk exists at this point; the question is whether it may become a spare. The match is
    // by device id against the core's candidate list, and it is that list's entry that goes to
    // AddSpareDisk.
    std::optional<DeviceEntry> candidate;
    for (const SpareCandidate& c : ListSpareCandidates(*driver))
        if (c.entry.id == disk->entry.id) candidate = c.entry;
    if (!candidate) {
        std::fprintf(stderr, "arvenzactl: the disk at %s is no free disk (Normal, not bootable and in no array)\n",
                     diskLocation.c_str());
        return kExitFailure;
    }
    EventLog log;
    // The settings go in before the operation, which is handed this log for its entries.
    ApplyLogSettings(context, log);
    CliUser user;
    CliChangeHooks hooks(*driver);
    AddSpareDisk(*driver, *mirror, CapacityMegabytes(*driver, *mirror).value_or(0), candidate, user, log, hooks);
    return user.failed ? kExitFailure : kExitOk;
}

// Checks only the mirror here. Whatever FindMirrorSpare reports as the spare goes straight to
// RemoveSpareDisk, and a message shown with an error or warning icon turns the exit code into a
// failure.
int RemoveSpare(CliContext& context, const std::string& mirrorName) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const auto mirror = FindSpareMirror(*driver, mirrorName);
    if (!mirror) return kExitFailure;
    EventLog log;
    ApplyLogSettings(context, log);
    CliUser user;
    CliChangeHooks hooks(*driver);
    RemoveSpareDisk(*driver, *mirror, FindMirrorSpare(*driver, *mirror).spare, user, log, hooks);
    return user.failed ? kExitFailure : kExitOk;
}

// Gives the family's index, the number the other transfer mode functions take. The comparison is
// exact, so upper case words do not match.
std::optional<int> FamilyOfWord(const std::string& word) {
    for (int family = 0; family < kTransferFamilyCount; ++family)
        if (word == TransferFamilyWord(family)) return family;
    return std::nullopt;
}

// Without a family and mode, `transfer-mode DISK` lists the disk's modes.
int ListTransferModes(CliContext& context, const std::string& location, bool json) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    // Asked before the disk is looked up, so an adapter that cannot be read is reported as such
    // and not as a missing disk.
    if (!AdapterReadable(*driver)) return ReportAdapterUnavailable(json);
    const auto disk = FindDisk(*driver, location);
    if (!disk) return kExitFailure;
    PrintTransferModes(location, disk->status, json);
    return kExitOk;
}

int SetTransferMode(CliContext& context, const std::string& location, const std::string& familyWord, int mode) {
    // The word is checked before the driver is opened, so a mistyped family is a usage error even
    // where no adapter is present.
    const auto family = FamilyOfWord(familyWord);
    if (!family) {
        std::fprintf(stderr, "arvenzactl: the family is pio, mwdma or udma, not \"%s\"\n", familyWord.c_str());
        return kExitUsage;
    }
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const auto disk = FindDisk(*driver, location);
    if (!disk) return kExitFailure;

    // The choice starts from the disk's present status. The family has to be selected before the
    // mode, because a mode number has a meaning only within its family.
    TransferModeChoice choice(disk->status);
    choice.ClickFamily(*family);
    const int modes = static_cast<int>(TransferModeTexts(*family).size());
    // This is the range of the family itself, whatever the disk can do: with five mode texts, 0 to
    // 4 pass. A number outside it is a usage error; one the disk cannot take fails below with the
    // other exit code.
    if (mode < 0 || mode >= modes) {
        std::fprintf(stderr, "arvenzactl: %s has modes 0 to %d\n", TransferFamilyText(*family), modes - 1);
        return kExitUsage;
    }
    // A false from ClickMode is not enough to refuse, since the wanted mode may be the selected
    // one already. The disk's limit is reported only when the selection also differs from the
    // request.
    if (!choice.ClickMode(mode) && choice.mode() != mode) {
        std::fprintf(stderr, "arvenzactl: the disk at %s takes %s modes up to %d only\n", location.c_str(),
                     TransferFamilyText(*family), choice.Maximum(*family).value_or(modes - 1));
        return kExitFailure;
    }
    CliUser user;
    // Asking for the mode that is already set counts as success and ends here, without a call to
    // ApplyTransferMode.
    if (choice.CheckOk(user) == TransferModeChoice::OkCheck::Unchanged) {
        std::printf("The disk at %s is set to %s already.\n", location.c_str(),
                    TransferModeTexts(*family)[static_cast<size_t>(mode)].c_str());
        return kExitOk;
    }
    CliChangeHooks hooks(*driver);
    ApplyTransferMode(*driver, disk->entry.id, choice, user, hooks);
    return user.failed ? kExitFailure : kExitOk;
}

}  // namespace

// Parsing runs none of these commands: each callback only stores an action in the context. The
// option values sit in shared pointers because the parser fills them after this function has
// returned, and the stored action keeps its own copies of the pointers. The context is captured by
// reference and has to outlive both.
void RegisterSpareCommands(CLI::App& app, CliContext& context) {
    auto* spare = app.add_subcommand("spare", "add or remove the spare disk of a RAID 1 (Mirroring) array");
    spare->require_subcommand(1);

    auto* add = spare->add_subcommand("add", "make a free disk the mirror's spare");
    auto addMirror = std::make_shared<std::string>();
    auto addDisk = std::make_shared<std::string>();
    add->add_option("MIRROR", *addMirror, "the mirror's name as `list` shows it, or a member's location")->required();
    add->add_option("DISK", *addDisk, "the free disk's location C:CH:D")->required();
    add->callback([&context, addMirror, addDisk] {
        context.action = [&context, addMirror, addDisk] { return AddSpare(context, *addMirror, *addDisk); };
    });

    auto* remove = spare->add_subcommand("remove", "remove the mirror's spare disk");
    auto removeMirror = std::make_shared<std::string>();
    remove->add_option("MIRROR", *removeMirror, "the mirror's name as `list` shows it, or a member's location")
        ->required();
    remove->callback([&context, removeMirror] {
        context.action = [&context, removeMirror] { return RemoveSpare(context, *removeMirror); };
    });

    auto* transfer = app.add_subcommand(
        "transfer-mode", "set a disk's transfer mode (used after a restart); with the disk alone, list its modes");
    auto location = std::make_shared<std::string>();
    auto family = std::make_shared<std::string>();
    // Optional, because 0 is a valid mode number and could not stand for a missing one.
    auto mode = std::make_shared<std::optional<int>>();
    auto json = std::make_shared<bool>(false);
    transfer->add_option("DISK", *location, "the disk's location C:CH:D")->required();
    auto* familyOption = transfer->add_option("FAMILY", *family, "pio, mwdma or udma");
    transfer->add_option("MODE", *mode, "the mode number within the family")->needs(familyOption);
    transfer->add_flag("--json", *json, "list the modes as JSON");
    transfer->callback([&context, location, family, mode, json] {
        context.action = [&context, location, family, mode, json] {
            // The family decides between listing and setting. MODE cannot come without it, as the
            // option needs FAMILY, so an empty family means that DISK was given alone.
            if (family->empty()) return ListTransferModes(context, *location, *json);
            if (!*mode) {
                std::fprintf(stderr, "arvenzactl: give the mode number after the family (see `arvenzactl "
                                     "transfer-mode %s` for the disk's modes)\n",
                             location->c_str());
                return kExitUsage;
            }
            // Setting a mode has no JSON output, so the flag is refused here rather than silently
            // ignored.
            if (*json) {
                std::fprintf(stderr, "arvenzactl: --json lists the modes; it takes no family and mode\n");
                return kExitUsage;
            }
            return SetTransferMode(context, *location, *family, **mode);
        };
    });
}

}  // namespace arvenza::cli
