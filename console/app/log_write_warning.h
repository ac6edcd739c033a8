// Tells the console's user when an event-log entry could not be written
// once the log was open (a full file system): the first time in a message
// box, every time on the status bar. The log calls from any thread; the
// message is shown on the window's thread.
#pragma once

#include "monitor/event_log.h"

namespace arvenza::console {

class MainFrame;

void InstallLogWriteWarning(MainFrame& frame, EventLog& log);

}  // namespace arvenza::console
