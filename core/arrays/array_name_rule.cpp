/*
 * Judges a whole array name by a fixed series of checks whose first fault decides the text the
 * user sees, and judges an edit in progress by the length limits alone.
 */
#include "arrays/array_name_rule.h"

#include "util/control_characters.h"
#include "util/format.h"
#include "util/utf8_text.h"

namespace arvenza {

namespace {

bool WithinLimits(const std::string& name) {
    return name.size() <= kMaxArrayNameBytes && Utf8CharacterCount(name) <= kMaxArrayNameLength;
}

}  // namespace

// UTF-8 is checked before characters are examined or counted. A name that is too long and also
// holds a TAB gives ControlCharacter, because that check comes first.
NameFault ArrayNameFault(const std::string& name) {
    if (name.empty()) return NameFault::Empty;
    if (!IsUtf8(name)) return NameFault::NotText;
    if (NameHoldsControlCharacter(name)) return NameFault::ControlCharacter;
    if (!WithinLimits(name)) return NameFault::TooLong;
    if (name == kRaid01FirstStripeName || name == kRaid01SecondStripeName) return NameFault::Reserved;
    return NameFault::None;
}

std::string NameFaultText(NameFault fault) {
    switch (fault) {
        case NameFault::None: return {};
        case NameFault::Empty: return kNameEmptyText;
        case NameFault::NotText: return kNameNotTextText;
        case NameFault::ControlCharacter: return kNameControlCharacterText;
        case NameFault::TooLong: return Format(kNameTooLongFormat, kMaxArrayNameLength, kMaxArrayNameBytes);
        case NameFault::Reserved: return Format(kNameReservedFormat, kRaid01FirstStripeName, kRaid01SecondStripeName);
    }
    return {};
}

// With the limit at 8, a 10-character text may become 9 or stay at 10, but not grow to 11; its
// byte count must not grow either.
bool ArrayNameEditAccepted(const std::string& before, const std::string& after) {
    if (WithinLimits(after)) return true;
    return after.size() <= before.size() && Utf8CharacterCount(after) <= Utf8CharacterCount(before);
}

bool NameHoldsControlCharacter(const std::string& name) { return HoldsControlCharacter(name); }

}  // namespace arvenza
