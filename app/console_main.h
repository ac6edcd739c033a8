// The console's whole run: start-up in its fixed order, the event loop, the end.
#pragma once

namespace arvenza::console {

int RunConsole(int argc, char** argv);

}  // namespace arvenza::console
