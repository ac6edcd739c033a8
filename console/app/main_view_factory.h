// The right pane of the splitter: the main view with the information panel
// and the task panel, wired to the console's dialogs and services.
#pragma once

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"

class QWidget;

namespace arvenza::console {

class MainFrame;
class DeviceTabs;
class MainView;

// The main view for the frame's splitter; it reads the selection of `trees`
// and asks through `interaction`. Its dialogs are the console's own.
QWidget* CreateMainView(const Driver& driver, UserInteraction& interaction, DeviceTabs& trees, QWidget* parent);

// The frame's main view, or null when it is some other widget.
MainView* MainViewOf(const MainFrame& frame);

// Makes the view's tasks the ones the command table, the trees' "Status"
// lines and CanClose see, and attaches the event log. Undone by
// DisconnectMainView (before the view goes).
void ConnectMainView(MainFrame& frame, LogSink& log);
void DisconnectMainView(MainFrame& frame);

}  // namespace arvenza::console
