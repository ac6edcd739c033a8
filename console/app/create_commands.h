// The create commands of the frame: RAID 0 (32795), RAID 1 (32793),
// RAID 0/1 (32797), JBOD (32794) and RAID 1/0 over two mirrors (32843).
// Installing their handlers enables them under the availability rules; the
// frame shows the refusals of the four menu commands before a handler
// runs, the RAID 1/0 command checks its mirrors itself.
#pragma once

#include <functional>

#include "driver/driver_binding.h"

class QDialog;

namespace arvenza::console {

class MainFrame;

void InstallCreateCommands(MainFrame& frame, const Driver& driver);

// Called with every creation dialog or wizard just before it runs modally
// (tests drive the real dialog from here).
void SetCreateDialogObserver(std::function<void(QDialog&)> observer);

}  // namespace arvenza::console
