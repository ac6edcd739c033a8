/*
 * Builds the main view, hands it the dialogs and the restart service as callbacks, and later
 * shares its tasks with the rest of the console. ConnectMainView needs a frame whose panes are
 * built. DisconnectMainView must run while the view still exists, because the store and the trees
 * are given bare pointers to its tasks.
 */
#include "app/main_view_factory.h"

#include "app/availability_store.h"
#include "app/main_frame.h"
#include "app/restart_service.h"
#include "dialogs/delete_unavailable_dialog.h"
#include "dialogs/duplicating_dialog.h"
#include "dialogs/verify_options_dialog.h"
#include "views/main_view.h"
#include "views/device_tabs.h"

namespace arvenza::console {

QWidget* CreateMainView(const Driver& driver, UserInteraction& interaction, DeviceTabs& trees, QWidget* parent) {
    auto* view = new MainView(driver, parent);
    view->setObjectName(QStringLiteral("mainView"));
    view->SetUserInteraction(interaction);
    // The trees tell of every selection, refill and tab change; the view
    // shows the selected node of the visible tree.
    view->FollowSelection(trees);
    // The callbacks run long after this function returns, so the driver must outlive the view.
    const Driver* source = &driver;
    view->SetVerifyOptionsRunner([view] {
        VerifyOptionsDialog options(view->window());
        return options.Run();
    });
    view->SetDuplicationChooser([view, source] {
        DuplicatingDialog dialog(*source, view->window());
        return dialog.Run();
    });
    view->SetUnavailableChooser([view, source] {
        DeleteUnavailableDialog dialog(*source, view->window());
        return dialog.Run();
    });
    view->SetRestart([] { return CurrentRestartService().RestartComputer() != 0; });
    view->WatchOtherPrograms();
    return view;
}

MainView* MainViewOf(const MainFrame& frame) { return qobject_cast<MainView*>(frame.mainView()); }

void ConnectMainView(MainFrame& frame, LogSink& log) {
    MainView* view = MainViewOf(frame);
    if (!view) return;
    view->SetEventLog(log);
    view->SetMainWindow(&frame);
    AvailabilityStore::Instance().SetRunningTasks(&view->runningTasks());
    frame.treePane()->SetTaskLookup(&view->runningTasks());
    // The commands must now be judged by this view's tasks.
    frame.RecomputeAvailability();
}

void DisconnectMainView(MainFrame& frame) {
    MainView* view = MainViewOf(frame);
    if (!view) return;
    // The store may have been given another view's tasks since; those stay.
    if (&AvailabilityStore::Instance().Tasks() == &view->runningTasks())
        AvailabilityStore::Instance().SetRunningTasks(nullptr);
    frame.treePane()->SetTaskLookup(nullptr);
}

}  // namespace arvenza::console
