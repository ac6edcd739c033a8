// The rules of renaming an array: the name is at most 8 characters (the
// rename dialog's edit limit, and arvenzactl's), the same name changes
// nothing, and a name another top-level device already has exactly is
// refused with its message. The console's dialog and arvenzactl both
// check through this class.
#pragma once

#include <cstddef>
#include <string>

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"

namespace arvenza {

inline constexpr std::size_t kMaxArrayNameLength = 8;
inline constexpr const char* kNameExistsText = "Array Name already exists.\nPlease specify a different name.";
inline constexpr const char* kNameControlCharacterText =
    "An array name cannot hold a line break, a TAB or another control character.";

// True when `name` holds a byte below 0x20 or DEL: such a name could end or
// split the lines it is written into (the event log, listings).
bool NameHoldsControlCharacter(const std::string& name);

enum class RenameVerdict {
    Unchanged,  // the name shown when the dialog opened: close as cancelled
    Exists,     // another top-level device has it: the dialog stays open
    TooLong,    // more than kMaxArrayNameLength characters
    ControlCharacter,  // a line break, TAB or other control character
    Accepted,
};

class RenameRules {
public:
    // `oldName` is the array's display name when the dialog opened.
    RenameRules(const Driver& driver, std::string oldName) : driver_(driver), oldName_(std::move(oldName)) {}

    const std::string& oldName() const { return oldName_; }
    // Exact comparisons, byte for byte.
    RenameVerdict Check(const std::string& newName) const;
    // The check of OK: tells the user why a name is refused.
    RenameVerdict CheckAndTell(const std::string& newName, UserInteraction& user) const;

    // The edit limit: a change that makes the text longer than
    // kMaxArrayNameLength characters is not taken. A longer name shown when
    // the dialog opened (an unnamed "Mirror #12") may still be shortened.
    static bool AcceptsEdit(const std::string& before, const std::string& after);
    static std::size_t CharacterCount(const std::string& text);

private:
    bool NameTaken(const std::string& name) const;

    const Driver& driver_;
    std::string oldName_;
};

// Sets the new name; false when the driver refused (which the console does
// not report).
bool RenameArray(const Driver& driver, DeviceId array, const std::string& newName);

}  // namespace arvenza
