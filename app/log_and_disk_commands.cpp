/*
 * Installs the spare disk command on the frame and provides the hooks the wizard calls around a
 * change. RefreshDevices refills both trees before it recomputes the commands, and OfferRestart
 * turns the user's answer into a restart request.
 */
#include "app/log_and_disk_commands.h"

#include "app/command_ids.h"
#include "app/console_app.h"
#include "app/main_frame.h"
#include "dialogs/spare_wizard.h"
#include "views/my_tab_ctrl.h"

namespace arvenza::console {

void ConsoleChangeHooks::RefreshDevices() {
    frame_.treePane()->RefreshTrees(CMyTabCtrl::kRefreshBothTrees);
    frame_.RecomputeAvailability();
}

void ConsoleChangeHooks::OfferRestart(const Prompt& question) {
    const PromptAnswer answer = frame_.interaction().Ask(question);
    // A prompt with a lone OK button takes OK as consent; with other buttons only Yes restarts the
    // computer.
    if (answer == PromptAnswer::Yes || (question.buttons == PromptButtons::Ok && answer == PromptAnswer::Ok))
        app_.RestartComputer();
}

void InstallLogAndDiskCommands(CMainFrame& frame, const Driver& driver, CTest1App& app, SettingsBackend* settings) {
    (void)settings;
    // The handler keeps references, so driver and app must outlive it.
    frame.SetCommandHandler(kCmdEditSpare, [&frame, &driver, &app] {
        ConsoleChangeHooks hooks(frame, app);
        CEditSpareWizard wizard(SpareWizardContext{driver, [&frame] { return frame.SelectedArrayEntry(); },
                                                   frame.interaction(), app.eventLog(), hooks},
                                &frame);
        wizard.exec();
    });
}

}  // namespace arvenza::console
