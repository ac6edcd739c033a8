// Command identifiers of the console. The numbers are the program's own
// (menus, accelerators, toolbar, tree context menu and the command table all
// refer to them), so they are kept exactly; never renumber.
#pragma once

namespace arvenza::console {

enum CommandId : int {
    // Configuration ▸ Create
    kCmdCreateRaid1 = 32793,          // "RAID 1 (&Mirroring)"
    kCmdCreateJbod = 32794,           // "&JBOD (Volume)"
    kCmdCreateRaid0 = 32795,          // "RAID 0 (&Striping)"
    kCmdEditSpare = 32796,            // "Add / Remove S&pare"
    kCmdCreateRaid01 = 32797,         // "RAID 0/1 (Mirrored S&triping)"
    kCmdCreateRaid10 = 32843,         // RAID 1/0 over two mirrors (no menu item)

    // Configuration
    kCmdDeleteArray = 57637,          // "&Delete"
    kCmdExit = 32824,                 // "&Exit" of the Configuration menu: hides the frame

    // Configuration ▸ Monitor
    kCmdDuplicate = 32812,            // "D&uplicate" / "Build"
    kCmdSynchronize = 32819,          // Ctrl+Y
    kCmdInitialize = 32846,           // Ctrl+I
    kCmdVerify = 32816,               // no menu item
    kCmdAbortTask = 32817,            // "Abort &Initializing" / "&Rebuilding" / "&Duplicating"
    kCmdAbortVerify = 32820,          // no menu item
    kCmdRename = 32821,               // "Re&name"
    kCmdAddDisk = 32847,              // "&Add disk to array"
    kCmdRescan = 32836,               // "Res&can"
    kCmdTransferMode = 57635,         // no menu item

    // View
    kCmdViewToolBar = 59392,          // "&Tool Bar"
    kCmdViewStatusBar = 59393,        // "&Status Bar"
    kCmdEventLog = 32798,             // "&Event Log"
    kCmdAlwaysOnTop = 32845,          // "&Always on top"

    // Help
    kCmdIconLegend = 32826,           // "Icon &Legend"
    kCmdHelpContents = 32780,         // "Vantrel &Arvenza Help"
    kCmdHelpIndex = 57666,
    kCmdAbout = 57664,                // "&About Vantrel Arvenza"

    // Tray menu
    kCmdTrayOpen = 32774,             // "&Open"
    kCmdTrayExit = 32799,             // "&Exit": ends the program after CanClose

    // Keyboard-only commands
    kCmdFocusNext = 32861,            // Tab
    kCmdSwitchTab = 32859,            // Ctrl+Tab
};

}  // namespace arvenza::console
