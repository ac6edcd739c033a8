/*
 * Builds the main view and wires it to the rest of the console. CreateMainView supplies the
 * selection source, the dialogs and the restart action. ConnectMainView then attaches the log and
 * the frame and lends the view's running tasks to the availability store and the tree pane.
 * DisconnectMainView takes those pointers back, so it has to run while the view still exists.
 */
#include "app/main_view_factory.h"

#include "app/availability_store.h"
#include "app/main_frame.h"
#include "app/restart_service.h"
#include "dialogs/delete_unavailable_dialog.h"
#include "dialogs/duplicating_dialog.h"
#include "dialogs/verify_options_dialog.h"
#include "views/info_view.h"
#include "views/my_tab_ctrl.h"

namespace arvenza::console {

QWidget* CreateMainView(const Driver& driver, UserInteraction& interaction, CMyTabCtrl& trees, QWidget* parent) {
    auto* view = new CTest1View(driver, parent);
    view->setObjectName(QStringLiteral("mainView"));
    view->SetUserInteraction(interaction);
    // The trees tell of every selection, refill and tab change; the view
    // shows the selected node of the visible tree.
    view->FollowSelection(trees);
    // The lambdas below copy this pointer, not the driver, which must therefore outlive the view.
    const Driver* source = &driver;
    view->SetVerifyOptionsRunner([view] {
        // The window is looked up when the dialog opens, so its parent is the top-level window
        // that holds the view at that moment.
        CVerifyOptionsDlg options(view->window());
        return options.Run();
    });
    view->SetDuplicationChooser([view, source] {
        CDuplicatingDlg dialog(*source, view->window());
        return dialog.Run();
    });
    view->SetUnavailableChooser([view, source] {
        DeleteUnavailableDialog dialog(*source, view->window());
        return dialog.Run();
    });
    // The service is looked up on each call, so one installed after the view was built is still
    // used.
    view->SetRestart([] { return CurrentRestartService().RestartComputer() != 0; });
    view->WatchOtherPrograms();
    return view;
}

// Null when the frame's main view is unset or of another class; connecting and disconnecting then
// do nothing.
CTest1View* MainViewOf(const CMainFrame& frame) { return qobject_cast<CTest1View*>(frame.mainView()); }

void ConnectMainView(CMainFrame& frame, LogSink& log) {
    CTest1View* view = MainViewOf(frame);
    if (!view) return;
    view->SetEventLog(log);
    view->SetMainWindow(&frame);
    AvailabilityStore::Instance().SetRunningTasks(&view->runningTasks());
    frame.treePane()->SetTaskLookup(&view->runningTasks());
    // Comes last, once the store knows the running tasks.
    frame.RecomputeAvailability();
}

void DisconnectMainView(CMainFrame& frame) {
    CTest1View* view = MainViewOf(frame);
    if (!view) return;
    // The store is cleared only if it still points at this view's tasks, so another view's
    // registration survives.
    if (&AvailabilityStore::Instance().Tasks() == &view->runningTasks())
        AvailabilityStore::Instance().SetRunningTasks(nullptr);
    frame.treePane()->SetTaskLookup(nullptr);
}

}  // namespace arvenza::console
