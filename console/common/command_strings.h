// The string table of the commands: one string per command id. The part
// before the first line feed is the status-bar prompt, the second part the
// tooltip of a toolbar button, the last part the toolbar button's label.
// Texts are the program's own and are kept exactly, trailing blanks included.
#pragma once

#include <optional>
#include <string>

namespace arvenza::console {

// The whole string of a command, or nothing when the table has none.
std::optional<std::string> CommandString(int commandId);

// Text up to the first line feed (the whole string when it has none);
// empty when the command has no string.
std::string CommandPrompt(int commandId);

// The second part (between the first and second line feed); empty when absent.
std::string CommandTooltip(int commandId);

// The last part after the line feeds: the whole string without a line feed,
// empty for a string that ends in one.
std::string LastStringPart(const std::string& text);

// The application title that message boxes without a caption of their own carry.
inline constexpr const char* kApplicationTitle = "RAID";
// The window title and tray tooltip.
inline constexpr const char* kConsoleTitle = "Vantrel Arvenza";
// Shown in the status bar when no prompt is.
inline constexpr const char* kReadyPrompt = "Ready";

}  // namespace arvenza::console
