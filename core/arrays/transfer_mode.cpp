/*
 * Holds a choice of family and mode for one disk, derives the list marks from it, and passes the
 * accepted choice to the driver. TransferModeChoice copies what it needs from the status record
 * when built, so clicks and marks need no driver. Clicks change only the chosen family and mode,
 * and the marks are worked out afresh from these. The mode texts also set the bounds: a family has
 * as many modes as it has texts.
 */
#include "arrays/transfer_mode.h"

namespace arvenza {

namespace {

// Guards the use of a family as an index into the marks, and keeps -1 and unknown driver values
// out.
bool IsFamily(int family) { return family >= 0 && family < kTransferFamilyCount; }

}  // namespace

const char* TransferFamilyText(int family) {
    switch (family) {
        case static_cast<int>(TransferFamily::Pio): return "PIO";
        case static_cast<int>(TransferFamily::MultiwordDma): return "MW DMA";
        case static_cast<int>(TransferFamily::UltraDma): return "Ultra DMA";
        default: return "";
    }
}

// The position in a list is the mode number, so the order matters, and adding a text adds a mode
// that Available can accept. The lists are built once and live on, which keeps the returned
// reference valid. An unknown family gets the empty list and so has no modes.
const std::vector<std::string>& TransferModeTexts(int family) {
    static const std::vector<std::string> kPio = {
        "PIO Mode 0     (3.3 MBytes/second)", "PIO Mode 1     (5.2 MBytes/second)",
        "PIO Mode 2     (8.3 MBytes/second)", "PIO Mode 3     (11.1MBytes/second)",
        "PIO Mode 4     (16.7MBytes/second)"};
    static const std::vector<std::string> kMwDma = {"MWDMA Mode 0   (4.2 MBytes/second)",
                                                    "MWDMA Mode 1   (13.3MBytes/second)",
                                                    "MWDMA Mode 2   (16.7MBytes/second)"};
    static const std::vector<std::string> kUltraDma = {
        "UDMA Mode 0    (16.7MBytes/second)", "UDMA Mode 1    (25MBytes/second)",
        "UDMA Mode 2    (33.3MBytes/second)", "UDMA Mode 3    (44.4MBytes/second)",
        "UDMA Mode 4    (66MBytes/second)",   "UDMA MODE 5    (100 MBytes/second)"};
    static const std::vector<std::string> kNone;
    switch (family) {
        case static_cast<int>(TransferFamily::Pio): return kPio;
        case static_cast<int>(TransferFamily::MultiwordDma): return kMwDma;
        case static_cast<int>(TransferFamily::UltraDma): return kUltraDma;
        default: return kNone;
    }
}

const char* TransferFamilyWord(int family) {
    switch (family) {
        case static_cast<int>(TransferFamily::Pio): return "pio";
        case static_cast<int>(TransferFamily::MultiwordDma): return "mwdma";
        case static_cast<int>(TransferFamily::UltraDma): return "udma";
        default: return "";
    }
}

std::vector<TransferModeRow> TransferModeRows(const DeviceStatus& status) {
    std::vector<TransferModeRow> rows;
    for (int family = 0; family < kTransferFamilyCount; ++family) {
        // A fresh choice for each family, moved there by a click. On the disk's own family the
        // click changes nothing, but the marks still show that family.
        TransferModeChoice choice(status);
        choice.ClickFamily(family);
        const std::vector<int> marks = choice.ModeMarks();
        // `current` is compared with the status, not read from the marks, because a mode above its
        // maximum is marked unavailable even when it is the disk's present one. With a multiword
        // maximum of 1, modes 0 and 1 are supported and 2 is not.
        for (int mode = 0; mode < static_cast<int>(marks.size()); ++mode)
            rows.push_back({family, mode, marks[static_cast<size_t>(mode)] != kMarkUnavailable,
                            family == status.transferClass && mode == status.transferMode});
    }
    return rows;
}

// The status record numbers families 0 to 2, but the driver call takes other codes, so a family
// must pass through here before it is sent.
int32_t TransferFamilyDriverCode(int family) {
    switch (family) {
        case static_cast<int>(TransferFamily::MultiwordDma): return TransferClassCode_MultiwordDma;
        case static_cast<int>(TransferFamily::UltraDma): return TransferClassCode_UltraDma;
        default: return TransferClassCode_Pio;
    }
}

// `family_` is declared before `mode_`, so it is already set when `mode_` tests it; keep that
// order in the class. The current family keeps the driver's raw value, while the chosen one
// becomes -1 if that value is outside the table.
TransferModeChoice::TransferModeChoice(const DeviceStatus& status)
    : currentFamily_(status.transferClass),
      currentMode_(status.transferMode),
      maxMwDma_(status.maxMwDmaMode),
      maxUltraDma_(status.maxUltraDmaMode),
      family_(IsFamily(status.transferClass) ? status.transferClass : -1),
      mode_(family_ >= 0 ? status.transferMode : -1) {}

std::optional<int> TransferModeChoice::Maximum(int family) const {
    switch (family) {
        case static_cast<int>(TransferFamily::MultiwordDma): return maxMwDma_;
        case static_cast<int>(TransferFamily::UltraDma): return maxUltraDma_;
        default: return std::nullopt;
    }
}

// Both bounds apply: with an Ultra DMA maximum of 4, mode 4 passes, 5 exceeds the disk and 6 has
// no text. A negative maximum leaves no mode available.
bool TransferModeChoice::Available(int family, int mode) const {
    const int count = static_cast<int>(TransferModeTexts(family).size());
    if (mode < 0 || mode >= count) return false;
    const auto maximum = Maximum(family);
    return !maximum || mode <= *maximum;
}

std::vector<int> TransferModeChoice::FamilyMarks() const {
    std::vector<int> marks(kTransferFamilyCount, kMarkNone);
    if (IsFamily(family_)) marks[static_cast<size_t>(family_)] = kMarkChosen;
    return marks;
}

std::vector<int> TransferModeChoice::ModeMarks() const {
    std::vector<int> marks;
    const int count = static_cast<int>(TransferModeTexts(family_).size());
    // Unavailable is tested first and so wins over chosen.
    for (int mode = 0; mode < count; ++mode)
        marks.push_back(!Available(family_, mode) ? kMarkUnavailable : mode == mode_ ? kMarkChosen : kMarkNone);
    return marks;
}

bool TransferModeChoice::ClickFamily(int family) {
    if (!IsFamily(family) || family == family_) return false;
    family_ = family;
    // A mode number means something else in another family, so it is dropped. Clicking back to the
    // first family does not bring its mode back.
    mode_ = -1;
    return true;
}

bool TransferModeChoice::ClickMode(int mode) {
    if (!IsFamily(family_) || mode == mode_ || !Available(family_, mode)) return false;
    mode_ = mode;
    return true;
}

TransferModeChoice::OkCheck TransferModeChoice::CheckOk(UserInteraction& user) const {
    if (mode_ < 0) {
        user.Tell("Error", kTransferNoMode, PromptIcon::Error);
        return OkCheck::NoMode;
    }
    // Compares with the disk's starting values, not with whether anything was clicked: leaving
    // Ultra DMA 4 and choosing it again is Unchanged, and the driver is not called.
    if (family_ == currentFamily_ && mode_ == currentMode_) return OkCheck::Unchanged;
    return OkCheck::Apply;
}

TransferModeOutcome ApplyTransferMode(const Driver& driver, DeviceId disk, const TransferModeChoice& choice,
                                      UserInteraction& user, ConfigChangeHooks& hooks) {
    // CheckOk has already told the user about a missing mode, so both cases stay without a further
    // message.
    switch (choice.CheckOk(user)) {
        case TransferModeChoice::OkCheck::NoMode:
        case TransferModeChoice::OkCheck::Unchanged: return TransferModeOutcome::Stay;
        case TransferModeChoice::OkCheck::Apply: break;
    }
    if (driver->DiskArray_SetTransferMode(disk, TransferFamilyDriverCode(choice.family()), choice.mode())) {
        hooks.OfferRestart(RebootOffer("Confirmation", std::string(kTransferSucceeded) + "\n" + kTransferRestartChoice),
                           ChangeKind_TransferMode);
    } else {
        user.Tell("Failure", kTransferFailed, PromptIcon::Error);
    }
    // Closes after a failed call as well; the user has seen the failure by then.
    return TransferModeOutcome::Close;
}

}  // namespace arvenza
