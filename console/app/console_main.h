// The console's whole run: start-up in its fixed order, the event loop, the end.
#pragma once

namespace arvenza::console {

int RunConsole(int argc, char** argv);

// Name, version, desktop entry, icon and quit rule of the running
// QApplication; sets no display name (see the definition).
void SetUpApplicationIdentity();

}  // namespace arvenza::console
