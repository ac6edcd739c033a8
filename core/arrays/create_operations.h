// The four creations (RAID 1, RAID 0 and its RAID 1/0 form over mirrors,
// JBOD, RAID 0/1), run by the last step of their dialog or by the command
// line. Each asks the user through UserInteraction (confirmation, a taken
// name, the reboot offer), leaves its event-log entry in the LogSink, and
// leaves the front end's reactions to CreationHooks: refreshing the trees
// after every attempt, starting the duplication that completes a
// "Duplicate and create" mirror, and restarting the computer.
//
// Threads: everything runs on the caller's (the user-interface) thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arrays/array_name_rule.h"
#include "arrays/create_names.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"

namespace arvenza {

class CreationHooks {
public:
    virtual ~CreationHooks() = default;
    // After every creation attempt, successful or not (both trees).
    virtual void RefreshTrees() {}
    // "Duplicate and create": the new mirror is completed by a
    // CreateDuplicate mirror task, which logs the creation when it ends.
    virtual void StartCreateDuplicate(DeviceId /*mirror*/) {}
    // Yes to the reboot offer on real hardware: asks the platform for the
    // restart; false when it could not be asked.
    virtual bool RestartComputer() { return false; }
};

enum class MirrorCreateOption : int { CreateOnly = 0, DuplicateAndCreate = 1 };

// What a creation step came to. Refused: the user was told why (or said
// No), nothing changed, the dialog stays open. Created and Failed: the
// driver was asked, the dialog closes.
enum class CreationResult { Refused, Created, Failed };

struct CreationOutcome {
    CreationResult result = CreationResult::Refused;
    DeviceId array = DEVICE_ID_NONE;  // the new array when created
    std::string name;                 // the name it was created with
    bool DialogCloses() const { return result != CreationResult::Refused; }
};

// The block-size list of the wizards and dialogs, in this order; the code
// passed to the driver is 7 minus the selected line.
inline constexpr std::array<const char*, 3> kBlockSizeLines{"64K(Default)", "32K", "16K"};
int32_t BlockSizeCodeOfLine(int line);

// The "Create only" boot sector: zero but for the disk signature.
inline constexpr uint32_t kBootSignature = 0x5FDE642Fu;
inline constexpr size_t kBootSignatureOffset = 440;
std::array<uint8_t, SECTOR_SIZE> BootSectorImage();
// Writes the image to sector 0 of the disk at the status's location; the
// result is ignored.
void ClearBootSector(const Driver& driver, const DeviceStatus& status);

class ArrayCreator {
public:
    ArrayCreator(const Driver& driver, LogSink& log, UserInteraction& user, CreationHooks& hooks);

    // RAID 1 of source and target, with the spare when `spareWanted`
    // (the dialog's check box). A missing source, target or wanted spare is
    // refused with its message.
    CreationOutcome CreateMirrorArray(std::optional<DeviceId> source, std::optional<DeviceId> target,
                                      bool spareWanted, std::optional<DeviceId> spare, MirrorCreateOption option,
                                      const std::string& name);

    // RAID 0 of disks in list order; with `overMirrors` a RAID 1/0 of the
    // given mirrors (no log entry, no message when the driver refuses).
    // A member given as none is a row without its device: "Invalid disk".
    CreationOutcome CreateStripeArray(const std::vector<std::optional<DeviceId>>& members, int32_t blockSizeCode,
                                      const std::string& name, bool overMirrors = false);

    // JBOD of disks in list order (the first is the start of the volume).
    CreationOutcome CreateSpanArray(const std::vector<DeviceId>& members, const std::string& name);

    // RAID 0/1 of the first two devices of channels 0 and 1 of controller 0.
    CreationOutcome CreateMirroredStripeArray(int32_t blockSizeCode, const std::string& name);

private:
    bool Confirm(const std::string& text);
    // The question about the disks' data, asked only for a name that would
    // be taken: a refused name is told before anything is asked.
    bool ConfirmWithName(const std::string& text, const std::string& enteredName);
    // The dialog's name, or the kind's default; none (told) when taken.
    std::optional<std::string> ResolveName(const std::string& entered, CreateKind kind);
    // How a kind's failed creation is logged and told.
    struct CreationFailure {
        LogEntryKind entryKind;
        std::string entry;
        const char* caption;
        const char* text;
        PromptIcon icon;
    };
    // The one shape every kind's driver answer takes. Created: the outcome
    // says so, the caller finishes. Refused because the name was taken
    // meanwhile: told as the name step tells it. Any other refusal: logged
    // and told by `failure` (nothing when null). `undo` removes what the
    // creation built before the call; the trees are refreshed after a
    // refusal.
    CreationOutcome Settle(DeviceId array, const std::string& name, const CreationFailure* failure,
                           const std::function<void()>& undo = {});
    // A refusal: `undo`, then the entry and the box of `failure` (none when
    // null), then the trees.
    CreationOutcome Fail(CreationOutcome outcome, const CreationFailure* failure, const std::function<void()>& undo);
    // A creation that succeeded: its entry (none when null), the trees, the
    // reboot offer.
    void Announce(const std::string* entry, const char* kindText, const std::string& name, uint32_t capacity);
    void OfferReboot(const char* kindText, const std::string& name, uint32_t capacity);
    std::optional<DeviceStatus> ReadStatus(DeviceId id) const;
    uint32_t CapacityOf(DeviceId id) const;
    // The display name read back and stored as the array's name.
    std::string StoreDisplayName(DeviceId array);

    const Driver& driver_;
    LogSink& log_;
    UserInteraction& user_;
    CreationHooks& hooks_;
};

}  // namespace arvenza
