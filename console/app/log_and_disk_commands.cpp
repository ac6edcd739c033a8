/*
 * Connects the spare, transfer mode and event log commands to their dialogs. Each handler builds
 * its dialog, and whatever the dialog refers to, on the stack and runs it modally, so those
 * references hold until exec returns. The handlers keep references to the frame, driver and
 * application, which must therefore outlive them.
 */
#include "app/log_and_disk_commands.h"

#include <QMenu>
#include <QMenuBar>

#include "common/command_ids.h"
#include "app/console_app.h"
#include "app/main_frame.h"
#include "dialogs/event_log_dialog.h"
#include "dialogs/log_options_dialog.h"
#include "dialogs/spare_wizard.h"
#include "dialogs/transfer_mode_dialog.h"
#include "views/device_tabs.h"

namespace arvenza::console {

namespace {

// Log Options hands what it saved to the application (and its log writer).
class ApplicationLogOptions final : public LogOptionsOwner {
public:
    explicit ApplicationLogOptions(ConsoleApp& app) : app_(app) {}
    void ApplyLogOptions(const ConsoleSettings& settings) override { app_.ApplySettings(settings); }

private:
    ConsoleApp& app_;
};

void OpenLogOptions(QWidget* owner, MainFrame& frame, ConsoleApp& app, SettingsBackend* settings) {
    // Declared before the dialog, so it is destroyed after it; the dialog's services hold a
    // pointer to it.
    ApplicationLogOptions apply(app);
    LogOptionsServices services;
    services.current = app.settings();
    services.backend = settings;
    services.owner = &apply;
    services.user = &frame.interaction();
    LogOptionsDialog dialog(std::move(services), owner);
    dialog.exec();
}

// "Set transfer mode..." sits in the Configuration menu before "&Exit".
void OfferTransferModeInMenu(MainFrame& frame) {
    // Without either action the menus stay as they are. Otherwise the first menu holding the exit
    // action receives the entry, and the search ends.
    QAction* transfer = frame.Action(kCmdTransferMode);
    QAction* exit = frame.Action(kCmdExit);
    if (!transfer || !exit) return;
    for (QAction* top : frame.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (menu && menu->actions().contains(exit)) {
            menu->insertAction(exit, transfer);
            return;
        }
    }
}

}  // namespace

// The trees are refilled first, so the commands are recomputed with the new contents in place.
void ConsoleChangeHooks::RefreshDevices() {
    frame_.treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    frame_.RecomputeAvailability();
}

void ConsoleChangeHooks::OfferRestart(const Prompt& question, int32_t kind) {
    // The restart is passed as a callable, so nothing restarts here; a nonzero result from the
    // application is reported as true.
    AskToRestart(driver_, frame_.interaction(), question, [this] { return app_.RestartComputer() != 0; }, kind);
}

void InstallLogAndDiskCommands(MainFrame& frame, const Driver& driver, ConsoleApp& app, SettingsBackend* settings) {
    frame.SetCommandHandler(kCmdEditSpare, [&frame, &driver, &app] {
        ConsoleChangeHooks hooks(frame, driver, app);
        // The wizard gets a function for the selection, not a copy, so each call sees the array
        // selected at that moment.
        SpareWizard wizard(SpareWizardContext{driver, [&frame] { return frame.SelectedArrayEntry(); },
                                                   frame.interaction(), app.eventLog(), hooks},
                                &frame);
        wizard.exec();
    });

    frame.SetCommandHandler(kCmdTransferMode, [&frame, &driver, &app] {
        const auto entry = frame.SelectedArrayEntry();
        // The order of the tests matters: the entry is checked before its id is used, and the
        // status type is read only after the driver has filled it.
        DeviceStatus status{};
        // A disk whose status cannot be read has no mode to start from.
        if (!entry || !driver->DiskArray_GetStatus(entry->id, &status) || status.type != DeviceKind_HardDisk) return;
        ConsoleChangeHooks hooks(frame, driver, app);
        TransferModeDialog dialog(driver, entry->id, status, frame.interaction(), hooks, &frame);
        dialog.exec();
    });
    OfferTransferModeInMenu(frame);

    frame.SetCommandHandler(kCmdEventLog, [&frame, &app, settings] {
        EventLogDialogServices services;
        // The path is looked up on each call, so one changed in Log Options while the viewer is
        // open is picked up by the next call.
        services.logFilePath = [&app] { return app.settings().logFilePath; };
        services.user = &frame.interaction();
        // The owner is passed in by the caller, so Log Options can open above the viewer instead
        // of above the frame.
        services.openLogOptions = [&frame, &app, settings](QWidget* owner) {
            OpenLogOptions(owner, frame, app, settings);
        };
        EventLogDialog dialog(std::move(services), &frame);
        dialog.exec();
    });
}

}  // namespace arvenza::console
