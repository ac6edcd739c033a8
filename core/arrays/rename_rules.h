// The rules of renaming an array: the new name follows the name rule of
// array_name_rule.h, the same name changes nothing, and a name another
// top-level device already has exactly is refused with its message. The
// console's dialog and arvenzactl both check through this class.
#pragma once

#include <cstddef>
#include <string>

#include "arrays/array_name_rule.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"

namespace arvenza {

inline constexpr const char* kNameExistsText = "Array Name already exists.\nPlease specify a different name.";

enum class RenameVerdict {
    Unchanged,         // the name shown when the dialog opened: close as cancelled
    Exists,            // another top-level device has it: the dialog stays open
    Empty,             // no name at all
    NotText,           // bytes that are not UTF-8
    TooLong,           // more than kMaxArrayNameLength characters or kMaxArrayNameBytes bytes
    ControlCharacter,  // a line break, TAB or other control character
    Reserved,          // a name a RAID 0/1 creation gives its halves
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

    // The name fields' edit limit (ArrayNameEditAccepted).
    static bool AcceptsEdit(const std::string& before, const std::string& after) {
        return ArrayNameEditAccepted(before, after);
    }

private:
    const Driver& driver_;
    std::string oldName_;
};

enum class RenameResult {
    Renamed,
    Taken,    // the driver refused and the name is now another array's: told kNameExistsText
    Refused,  // the driver refused for another reason (which the console does not report)
};

inline constexpr const char* kRenamedLogFormat = "Array '%s' renamed to '%s'.";
inline constexpr const char* kRenameFailedLogFormat = "Renaming array '%s' to '%s' failed.";

// Sets the new name and logs the outcome (the name before and after). A
// driver that refuses a name taken at the top level (another program gave
// it away since the check) is reported as the check would have.
RenameResult RenameArray(const Driver& driver, DeviceId array, const std::string& newName, UserInteraction& user,
                         LogSink& log);

}  // namespace arvenza
