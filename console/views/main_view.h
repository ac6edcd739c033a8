// The right pane of the main window. Its upper part is the information
// panel of the selected node; its lower part is the task panel. The view
// owns every running mirror task and verification through its TaskList:
// other parts start, abort and report tasks by the window messages below,
// sent or posted to the view, and look tasks up through runningTasks().
//
// Messages handled (numbers as in window_messages.h):
//   WM_REDRAW_PANEL       repaint at once
//   WM_START_MIRROR_TASK  wParam MirrorKind, lParam mirror; accepted when started
//   WM_ABORT_MIRROR_TASK  lParam mirror: ask, then abort its task
//   WM_VERIFY_PROGRESS    lParam the verification's serial (posted by its worker)
//   WM_START_VERIFY       wParam non-zero: refresh the mirror's node; lParam mirror
//   WM_OFFER_DUPLICATION  the Duplicating Array choice, then a Duplicate per mirror
//   WM_CHECK_ARRAYS       the start-up check of unavailable and broken arrays
//   WM_OFFER_ADD_DISK     lParam mirror: handed to the add-disk offer, if one is set
// A timer polls the mirror tasks once a second. Once WatchOtherPrograms is
// called, the same tick also notices configuration changes made by other
// programs (the trees are read again) and shows a copy another program runs
// on the selected mirror in the task panel, without Abort: the console
// cannot stop what it does not own.
//
// Dialogs are not the view's: the console's factory installs the runners
// that show them, tests install scripted ones.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/task_list_tasks.h"
#include "driver/configuration_watch.h"
#include "interact/forwarding_interaction.h"
#include "monitor/forwarding_log_sink.h"
#include "tasks/observed_copy_progress.h"
#include "tasks/task_list.h"
#include "views/information_panel.h"
#include "views/tree_node.h"

namespace arvenza::console {

class TaskPanel;
class WindowMessageEvent;

// The drawing surface of the view, in view coordinates (the panel's
// positions are pixels from its top-left corner).
class ViewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ViewCanvas(QWidget* parent = nullptr);

    void SetLines(std::optional<PropertyLines> lines);
    const std::optional<PropertyLines>& lines() const { return lines_; }
    const PanelResources& resources() const { return resources_; }

signals:
    // Every painting, at its end: the view decides the task panel's visibility.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelResources resources_;
    std::optional<PropertyLines> lines_;
};

class DeviceTabs;

class MainView : public QScrollArea {
    Q_OBJECT
public:
    // The logical size of the view; it grows with the pane and is never
    // smaller than this (taller than the layout's 300 so the picture, whose
    // lower edge is at 325, can always be scrolled into sight).
    static constexpr QSize kLogicalSize{500, 325};
    static constexpr int kPollIntervalMs = 1000;

    // The Verifying Options choice: true = with fix, false = verify only,
    // none = cancelled.
    using VerifyOptionsRunner = std::function<std::optional<bool>()>;
    // A choice among the arrays a dialog lists: the chosen ids in the
    // dialog's order, none when it was cancelled or never shown.
    using ArrayChooser = std::function<std::optional<std::vector<DeviceId>>()>;
    using MirrorAction = std::function<void(DeviceId mirror)>;

    // `driver` must outlive the view; its tasks are stopped when it goes.
    explicit MainView(const Driver& driver, QWidget* parent = nullptr);
    ~MainView() override;

    // Shows `node` (null: nothing selected) and repaints at once. The node
    // is copied, so a later refill of its tree cannot leave the view
    // pointing at a freed node. Painting makes no driver call.
    void SetNode(const TreeNode* node);
    const std::optional<TreeNode>& node() const { return node_; }

    // Shows the selected node of the current tab of `tabs` from now on:
    // at once, and again whenever the pane reports a selection change.
    // The array tree's selection is the selected array of the tasks;
    // refreshes after a task go to `tabs`.
    void FollowSelection(DeviceTabs& tabs);

    // Where the questions and the event-log entries of the tasks go.
    void SetUserInteraction(UserInteraction& user) { user_.SetTarget(&user); }
    void SetEventLog(LogSink& log) { log_.SetTarget(&log); }
    UserInteraction& interaction() { return user_; }
    LogSink& eventLog() { return log_; }

    void SetVerifyOptionsRunner(VerifyOptionsRunner runner) { verifyOptions_ = std::move(runner); }
    void SetDuplicationChooser(ArrayChooser chooser) { duplicationChooser_ = std::move(chooser); }
    void SetUnavailableChooser(ArrayChooser chooser) { unavailableChooser_ = std::move(chooser); }
    // What WM_OFFER_ADD_DISK does; until the add-disk dialog is installed,
    // the message is received and nothing happens.
    void SetAddDiskOffer(MirrorAction offer) { addDiskOffer_ = std::move(offer); }
    // Yes to a reboot question.
    void SetRestart(std::function<bool()> restart) { restart_ = std::move(restart); }
    // Where WM_MARK_FAILED_MEMBERS goes (the main window); the view's own
    // window when none is set.
    void SetMainWindow(QObject* frame) { mainWindow_ = frame; }

    const Driver& driver() const { return driver_; }
    TaskList& tasks() { return *tasks_; }
    RunningTasks& runningTasks() { return *running_; }
    TaskPanel& taskPanel() { return *panel_; }

    // The DeviceId of the array tree's selected node, if it has an entry.
    std::optional<DeviceId> SelectedArray() const;

    // The Abort button: a mirror task on the selected array is asked about
    // through WM_ABORT_MIRROR_TASK, else its verification is asked about.
    void OnAbortButton();
    // One tick of the poll timer.
    void Poll();
    // From now on each tick also looks for other programs' changes and copies.
    void WatchOtherPrograms();
    // The mirror whose copy by another program the task panel shows, if one.
    std::optional<DeviceId> watchedCopy() const { return watchedCopy_; }

    // The surface the panel is drawn on; the task panel's controls are its
    // children.
    ViewCanvas& canvas() { return *canvas_; }

protected:
    bool event(QEvent* event) override;

private:
    class Hooks;
    bool HandleMessage(WindowMessageEvent& message);
    bool StartMirrorTask(MirrorKind kind, DeviceId mirror);
    bool StartVerify(bool refreshNode, DeviceId mirror);
    void OfferDuplication();
    void CheckArrays();
    void ShowTaskProgress(const TaskThread& task, DeviceId mirror);
    // Shown for a selected array with a task on the "Array" tab, hidden on
    // the other tab; unchanged while nothing with lines is selected.
    void UpdateTaskPanelVisibility();
    // Reads the stored copy of the selected mirror when no own task runs on it.
    void ShowOtherProgramsCopy();
    void RefreshTrees(int mode);
    void RepaintNow();

    const Driver& driver_;
    ViewCanvas* canvas_;
    TaskPanel* panel_;
    std::optional<TreeNode> node_;
    QPointer<DeviceTabs> tabs_;
    ForwardingInteraction user_;
    ForwardingLogSink log_;
    std::unique_ptr<Hooks> hooks_;
    std::unique_ptr<TaskList> tasks_;
    std::unique_ptr<TaskListTasks> running_;
    QTimer pollTimer_;
    std::unique_ptr<ConfigurationWatch> configurationWatch_;
    ObservedCopyProgress observedCopy_;
    std::optional<DeviceId> watchedCopy_;
    QPointer<QObject> mainWindow_;
    VerifyOptionsRunner verifyOptions_;
    ArrayChooser duplicationChooser_;
    ArrayChooser unavailableChooser_;
    MirrorAction addDiskOffer_;
    std::function<bool()> restart_;
};

}  // namespace arvenza::console
