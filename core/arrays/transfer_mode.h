// The rules of the "Set Transfer Mode" dialog: a family list (PIO,
// multiword DMA, Ultra DMA) and the chosen family's modes, with marks for
// the chosen row and for modes above the disk's maximum; OK's checks and
// the driver call. `arvenzactl transfer-mode` goes through the same class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrays/config_change_hooks.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"

namespace arvenza {

inline constexpr const char* kTransferModeCaption = "Set Transfer Mode";
inline constexpr const char* kTransferNoMode = "Please set submode!";
inline constexpr const char* kTransferSucceeded =
    "Setting transfer mode succeeded!\nPlease close the other programs ,then \nclick OK to restart your computer "
    "with the new settings!";
// Added under the success text: the restart is asked, not forced.
inline constexpr const char* kTransferRestartChoice =
    "Restart now? No: the new mode takes effect at the next restart.";
inline constexpr const char* kTransferFailed = "Setting transfer mode failed!";

enum class TransferFamily : int32_t { Pio = 0, MultiwordDma = 1, UltraDma = 2 };
inline constexpr int kTransferFamilyCount = 3;

// Marks of the rows (the lists' state images).
enum TransferMark : int { kMarkNone = 1, kMarkChosen = 2, kMarkUnavailable = 3 };

// "PIO", "MW DMA", "Ultra DMA"; empty outside the families.
const char* TransferFamilyText(int family);
// The family's mode texts with their rates, in mode order.
const std::vector<std::string>& TransferModeTexts(int family);
// The code DiskArray_SetTransferMode takes for a family: 0, 5 or 8.
int32_t TransferFamilyDriverCode(int family);

class TransferModeChoice {
public:
    // Starts from the disk's status: its family and mode marked. A family
    // outside the table starts with nothing marked.
    explicit TransferModeChoice(const DeviceStatus& status);

    int family() const { return family_; }
    int mode() const { return mode_; }  // -1: none chosen
    // The highest mode the disk takes in `family`; none for PIO (every PIO
    // mode is offered).
    std::optional<int> Maximum(int family) const;

    std::vector<int> FamilyMarks() const;
    // The marks of the shown family's modes.
    std::vector<int> ModeMarks() const;

    // A click on a family row: another family shows its modes with none
    // chosen. True when the mode list changed.
    bool ClickFamily(int family);
    // A click on a mode row: taken unless it is above the maximum. True
    // when the marks changed.
    bool ClickMode(int mode);

    enum class OkCheck { NoMode, Unchanged, Apply };
    // Tells the user when no mode is chosen.
    OkCheck CheckOk(UserInteraction& user) const;

private:
    bool Available(int family, int mode) const;

    int currentFamily_;
    int currentMode_;
    int maxMwDma_;
    int maxUltraDma_;
    int family_;
    int mode_;
};

// One mode of one family as the dialog lists it for a disk.
struct TransferModeRow {
    int family = 0;
    int mode = 0;
    bool supported = false;  // not marked unavailable: at most the disk's maximum
    bool current = false;    // the disk's mode now
};
// Every family's modes, marked by the dialog's own rule (TransferModeChoice),
// for lists outside the dialog (`arvenzactl transfer-mode DISK`).
std::vector<TransferModeRow> TransferModeRows(const DeviceStatus& status);
// "pio", "mwdma", "udma": the family as arvenzactl takes it; empty outside.
const char* TransferFamilyWord(int family);

enum class TransferModeOutcome { Stay, Close };

// OK: checks the choice, calls the driver and reports; a success offers
// the restart (the mode takes effect after it).
TransferModeOutcome ApplyTransferMode(const Driver& driver, DeviceId disk, const TransferModeChoice& choice,
                                      UserInteraction& user, ConfigChangeHooks& hooks);

}  // namespace arvenza
