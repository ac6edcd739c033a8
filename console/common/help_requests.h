// Where a Help button or F1 sends its request: the help contents, or the
// page of a topic number. The application installs the one receiver when it
// starts; dialogs and views ask through here and know nothing of it. With no
// receiver installed (a dialog built on its own, as tests do) a request does
// nothing. GUI thread only.
#pragma once

#include <cstdint>

namespace arvenza::console {

// Help topic numbers: a command's topic is kHelpCommandBase + its id, a
// dialog's kHelpDialogBase + its resource id (the numbers F1 and the Help
// buttons ask for).
inline constexpr uint32_t kHelpCommandBase = 0x10000;
inline constexpr uint32_t kHelpDialogBase = 0x20000;

class HelpRequests {
public:
    virtual ~HelpRequests() = default;
    virtual void ShowHelpContents() = 0;
    virtual void ShowHelpTopic(uint32_t topic) = 0;
};

// The one receiver, in place of any before it. The caller keeps it alive
// while it is installed.
void InstallHelpReceiver(HelpRequests* receiver);
// Removes `receiver` if it is the one installed (an owner's destructor).
void RemoveHelpReceiver(const HelpRequests* receiver);

void RequestHelpContents();
void RequestHelpTopic(uint32_t topic);

}  // namespace arvenza::console
