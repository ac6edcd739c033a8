// The one rule for an array name a user gives, whichever dialog or command
// takes it (creation, rename): text (UTF-8) with no control character, at
// most kMaxArrayNameLength characters, and few enough bytes to fit the
// driver's name field with its terminator. The edit limit of the dialogs'
// name fields counts the same way.
#pragma once

#include <cstddef>
#include <string>

#include "driver/creation_leftover.h"
#include "driver/driver_api.h"

namespace arvenza {

inline constexpr std::size_t kMaxArrayNameLength = 8;               // characters
inline constexpr std::size_t kMaxArrayNameBytes = ARRAY_NAME_MAX;  // the field less its terminator

enum class NameFault {
    None,
    Empty,
    NotText,           // bytes that are not UTF-8
    ControlCharacter,  // a line break, TAB or another control character
    TooLong,           // more characters or bytes than the limits above
    Reserved,          // a name a RAID 0/1 creation gives its halves (creation_leftover.h)
};


NameFault ArrayNameFault(const std::string& name);
// What the user is told of a fault ("Warning", exclamation icon); empty for None.
std::string NameFaultText(NameFault fault);

// The edit limit: a change that makes the text break the length limits is
// not taken, but a longer name shown when the field opened (an unnamed
// "Mirror #12") may still be shortened.
bool ArrayNameEditAccepted(const std::string& before, const std::string& after);

inline constexpr const char* kNameEmptyText = "The array name is empty.\nPlease specify a name.";
inline constexpr const char* kNameNotTextText =
    "The array name is not text (its bytes are not UTF-8).\nPlease specify a different name.";
inline constexpr const char* kNameControlCharacterText =
    "An array name cannot hold a line break, a TAB or another control character.";
inline constexpr const char* kNameReservedFormat =
    "The names \"%s\" and \"%s\" are kept for the halves of a RAID 0/1 while it is created.\nPlease specify a "
    "different name.";
inline constexpr const char* kNameTooLongFormat =
    "An array name has at most %zu characters (%zu bytes).\nPlease specify a shorter name.";

// True when `name` holds a control character (util/control_characters.h:
// C0, DEL, C1, the line and paragraph separators): such a name could end or
// split the lines it is written into (the event log, listings) or steer the
// terminal that shows it.
bool NameHoldsControlCharacter(const std::string& name);

}  // namespace arvenza
