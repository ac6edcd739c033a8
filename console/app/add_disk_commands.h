// Where the add-disk dialogs open: command 32847 on a top-level mirror,
// WM_OFFER_ADD_DISK from the start-up check (the main view), and the
// failure monitor's plug notice of a free disk.
#pragma once

#include "driver/driver_api.h"

namespace arvenza::console {

class MainFrame;

void InstallAddDiskCommands(MainFrame& frame);

// Bring the frame up and run the dialog (exposed for tests).
void RunAddDiskDialog(MainFrame& frame, DeviceId mirror);
void RunSelectArrayDialog(MainFrame& frame, DeviceId disk);

}  // namespace arvenza::console
