#include "arrays/rename_rules.h"

#include "driver/device_enumerator.h"
#include "driver/record_text.h"

namespace arvenza {

bool RenameRules::NameTaken(const std::string& name) const {
    for (DeviceEnumerator top(driver_, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        DeviceStatus status{};
        if (!driver_->DiskArray_GetStatus(top.Current()->id, &status)) continue;
        if (FieldText(status.arrayName) == name) return true;
    }
    return false;
}

// Characters of a UTF-8 text: every byte that does not continue one.
std::size_t RenameRules::CharacterCount(const std::string& text) {
    constexpr unsigned char kContinuationMask = 0xC0;
    constexpr unsigned char kContinuationBits = 0x80;
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & kContinuationMask) != kContinuationBits) ++count;
    return count;
}

bool RenameRules::AcceptsEdit(const std::string& before, const std::string& after) {
    const std::size_t length = CharacterCount(after);
    return length <= kMaxArrayNameLength || length <= CharacterCount(before);
}

RenameVerdict RenameRules::Check(const std::string& newName) const {
    if (newName == oldName_) return RenameVerdict::Unchanged;
    if (NameHoldsControlCharacter(newName)) return RenameVerdict::ControlCharacter;
    if (CharacterCount(newName) > kMaxArrayNameLength) return RenameVerdict::TooLong;
    if (NameTaken(newName)) return RenameVerdict::Exists;
    return RenameVerdict::Accepted;
}

RenameVerdict RenameRules::CheckAndTell(const std::string& newName, UserInteraction& user) const {
    const RenameVerdict verdict = Check(newName);
    if (verdict == RenameVerdict::Exists) user.Tell("Warning", kNameExistsText, PromptIcon::Warning);
    if (verdict == RenameVerdict::ControlCharacter)
        user.Tell("Warning", kNameControlCharacterText, PromptIcon::Warning);
    return verdict;
}

bool NameHoldsControlCharacter(const std::string& name) {
    constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7f;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < kFirstPrintable || static_cast<unsigned char>(c) == kDelete) return true;
    return false;
}

bool RenameArray(const Driver& driver, DeviceId array, const std::string& newName) {
    return driver->DiskArray_SetArrayName(array, newName.c_str()) != 0;
}

}  // namespace arvenza
