/*
 * Judges a proposed array name, then has the driver set it and logs the outcome. RenameArray does
 * not run the check itself: callers go through RenameRules first, and the driver still has the
 * last word.
 */
#include "arrays/rename_rules.h"

#include "arrays/create_names.h"
#include "driver/device_text.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kCaptionWarning = "Warning";

RenameVerdict VerdictOf(NameFault fault) {
    switch (fault) {
        case NameFault::None: return RenameVerdict::Accepted;
        case NameFault::Empty: return RenameVerdict::Empty;
        case NameFault::NotText: return RenameVerdict::NotText;
        case NameFault::ControlCharacter: return RenameVerdict::ControlCharacter;
        case NameFault::TooLong: return RenameVerdict::TooLong;
        case NameFault::Reserved: return RenameVerdict::Reserved;
    }
    // Reached only by a value outside the cases above, which is refused rather than accepted.
    return RenameVerdict::NotText;
}

}  // namespace

RenameVerdict RenameRules::Check(const std::string& newName) const {
    // Must come first: the lookup below could find the array under its own name and answer Exists.
    if (newName == oldName_) return RenameVerdict::Unchanged;
    const RenameVerdict verdict = VerdictOf(ArrayNameFault(newName));
    if (verdict != RenameVerdict::Accepted) return verdict;
    if (ArrayNameExists(driver_, newName)) return RenameVerdict::Exists;
    return RenameVerdict::Accepted;
}

RenameVerdict RenameRules::CheckAndTell(const std::string& newName, UserInteraction& user) const {
    const RenameVerdict verdict = Check(newName);
    if (verdict == RenameVerdict::Exists) user.Tell(kCaptionWarning, kNameExistsText, PromptIcon::Warning);
    // The verdict carries no text, so the fault is worked out again from the same name.
    if (verdict != RenameVerdict::Exists && verdict != RenameVerdict::Unchanged && verdict != RenameVerdict::Accepted)
        user.Tell(kCaptionWarning, NameFaultText(ArrayNameFault(newName)), PromptIcon::Warning);
    return verdict;
}

RenameResult RenameArray(const Driver& driver, DeviceId array, const std::string& newName, UserInteraction& user,
                         LogSink& log) {
    DeviceStatus before{};
    // Read before the set, while the status still holds the old name. If the read fails, the
    // rename goes on and the log shows an empty old name.
    const std::string oldName = driver->DiskArray_GetStatus(array, &before) ? ArrayDisplayName(before) : std::string();
    if (driver->DiskArray_SetArrayName(array, newName.c_str()) != 0) {
        log.AppendLogEntry(LogEntryKind::Information, Format(kRenamedLogFormat, oldName.c_str(), newName.c_str()));
        return RenameResult::Renamed;
    }
    log.AppendLogEntry(LogEntryKind::Warning, Format(kRenameFailedLogFormat, oldName.c_str(), newName.c_str()));
    // Zero from the driver gives no reason, so the name is looked up again to tell Taken from
    // Refused.
    if (!ArrayNameExists(driver, newName)) return RenameResult::Refused;
    user.Tell(kCaptionWarning, kNameExistsText, PromptIcon::Warning);
    return RenameResult::Taken;
}

}  // namespace arvenza
