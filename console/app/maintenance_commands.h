// The handlers of the commands that act on the selected array of the array
// tree: delete, rename, duplicate, synchronize, initialize, verify, abort a
// task or a verification, rescan. The logic is ArrayMaintenance's and the
// main view's; these only find the selection and show the rename dialog.
#pragma once

namespace arvenza::console {

class MainFrame;

// Installs the handlers on `frame`, whose main view must be the console's
// MainView (the mirror work is sent to it). Their commands become
// available under the command table's rules.
void InstallMaintenanceCommands(MainFrame& frame);

}  // namespace arvenza::console
