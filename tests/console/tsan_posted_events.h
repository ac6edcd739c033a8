// Under ThreadSanitizer: tells the checker that whatever a thread did before
// it posted a Qt event happens before the event is delivered. Qt is not
// built with ThreadSanitizer and guards its event queues with locks of its
// own that the checker cannot see, so without this every event a task's or
// the failure monitor's thread posts to the GUI thread reads as a race.
// Elsewhere it does nothing.
#pragma once

class QCoreApplication;

namespace arvenza::console::apptest {

// Call once, on the GUI thread, before any test runs.
void ShowPostedEventsToThreadSanitizer(QCoreApplication& application);

}  // namespace arvenza::console::apptest
