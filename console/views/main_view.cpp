/*
 * Joins the information panel, the task list and the device trees. A selection change copies the
 * node into the view and hands its lines to the canvas, whose painted signal then settles whether
 * the task controls show. A timer polls mirror tasks, configuration changes and copies run by
 * other programs, while window messages bring in verify progress, task starts and the start-up
 * check on the GUI thread. FollowSelection has to come first for anything that needs the trees:
 * until then tabs_ is null, and tree refreshes and the Abort button do nothing.
 */
#include "views/main_view.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include "common/window_messages.h"
#include "arrays/array_maintenance.h"
#include "driver/stored_copy.h"
#include "tasks/task_progress_text.h"
#include "views/device_tabs.h"
#include "views/task_panel.h"

namespace arvenza::console {

namespace {
// RefreshTrees mode of the task outcomes: the current tab's tree.
constexpr int kRefreshCurrentTree = 0;
}  // namespace

ViewCanvas::ViewCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InformationPanel"));
    setAutoFillBackground(false);
    // Qt does not erase an opaque widget before painting, so paintEvent must fill the whole
    // exposed rectangle itself or old pixels would stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(MainView::kLogicalSize);
}

void ViewCanvas::SetLines(std::optional<PropertyLines> lines) {
    lines_ = std::move(lines);
    // A long value widens the canvas (the view scrolls) rather than being cut.
    const int wanted = lines_ ? PanelWidthFor(resources_, *lines_) : 0;
    // The logical width is the lower limit, so the 0 wanted for no lines brings a widened canvas
    // back to it.
    setMinimumWidth(std::max(MainView::kLogicalSize.width(), wanted));
    update();
}

void ViewCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), panel::kBackground);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintInformationPanel(painter, resources_, lines_ ? &*lines_ : nullptr, devicePixelRatioF());
    painter.end();
    // Sent only once the painter is closed, because the connected slot may show or hide the task
    // controls on this canvas.
    emit painted();
}

// What the task list leaves to the view.
class MainView::Hooks final : public TaskOwnerHooks {
public:
    explicit Hooks(MainView& view) : view_(view) {}
    // A task's start and end change the mirror's status, not the rows: the
    // user's expanded rows and selected mirror stay.
    void RefreshTrees() override {
        if (view_.tabs_) view_.tabs_->RefreshTreesKeepingView(kRefreshCurrentTree);
    }
    void InvalidateView() override { view_.canvas_->update(); }
    void RepaintNow() override { view_.RepaintNow(); }
    void ShowProgress(const TaskThread& task, DeviceId mirror) override { view_.ShowTaskProgress(task, mirror); }
    bool RestartComputer() override { return view_.restart_ && view_.restart_(); }
    bool TellOutcomesLater() override {
        // Not from inside the poll's timer: a timer does not fire again while
        // its own slot runs, so a box opened there would stop every poll.
        QTimer::singleShot(0, &view_, [view = &view_] {
            // The view is the context object of the shot, so destroying it drops the call; the
            // check covers the time after the destructor has released tasks_.
            if (view->tasks_) view->tasks_->TellOutcomes();
        });
        return true;
    }
    void StartSynchronization(DeviceId mirror) override {
        // Posted, not called, so the start runs from the event loop and not inside the task list's
        // own call; it arrives at HandleMessage as kStartMirrorTask.
        PostWindowMessage(&view_, kStartMirrorTask, static_cast<uintptr_t>(MirrorKind::Duplicate), DeviceIdParam(mirror));
    }

private:
    MainView& view_;
};

// What the start-up check leaves to the view.
namespace {
// Refreshes the trees at once through the callback, but posts the other two requests, which wait
// for the event loop. Failed members go to the frame and the offer of a disk goes to the view. It
// holds references only, so both objects must outlive it.
class CheckHooks final : public MaintenanceHooks {
public:
    CheckHooks(QObject& view, QObject& frame, std::function<void()> refresh)
        : view_(view), frame_(frame), refresh_(std::move(refresh)) {}
    void RefreshTrees() override { refresh_(); }
    void MarkFailedMembers(DeviceId array) override { PostWindowMessage(&frame_, kMarkFailedMembers, 0, DeviceIdParam(array)); }
    void OfferAddDisk(DeviceId array) override { PostWindowMessage(&view_, kOfferAddDisk, 0, DeviceIdParam(array)); }

private:
    QObject& view_;
    QObject& frame_;
    std::function<void()> refresh_;
};
}  // namespace

MainView::MainView(const Driver& driver, QWidget* parent)
    : QScrollArea(parent), driver_(driver), hooks_(std::make_unique<Hooks>(*this)) {
    setObjectName(QStringLiteral("MainView"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setWidgetResizable(true);
    canvas_ = new ViewCanvas;
    setWidget(canvas_);
    // The corner between the scroll bars matches the panel.
    QPalette background = viewport()->palette();
    background.setColor(QPalette::Window, panel::kBackground);
    viewport()->setPalette(background);

    panel_ = new TaskPanel(*canvas_);
    connect(panel_, &TaskPanel::abortClicked, this, &MainView::OnAbortButton);
    connect(canvas_, &ViewCanvas::painted, this, &MainView::UpdateTaskPanelVisibility);

    // The order matters: the task list is built on hooks_, which the initializer list has already
    // made, and running_ wraps the task list. The destructor therefore releases running_ before
    // tasks_.
    tasks_ = std::make_unique<TaskList>(driver_, log_, user_, *hooks_);
    running_ = std::make_unique<TaskListTasks>(*tasks_);
    // The worker only posts; the handler runs here, on the GUI thread.
    tasks_->SetVerifyProgressPoster([this](uint64_t serial) {
        // The serial travels in lParam, and HandleMessage casts it back to uint64_t.
        PostWindowMessage(this, kVerifyProgress, 0, static_cast<intptr_t>(serial));
    });

    pollTimer_.setObjectName(QStringLiteral("taskPollTimer"));
    pollTimer_.setInterval(kPollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &MainView::Poll);
    pollTimer_.start();
}

MainView::~MainView() {
    pollTimer_.stop();
    // The tasks stop (recording their positions) while the view is whole.
    running_.reset();
    tasks_.reset();
}

// Keeps a copy of the node, so the view does not depend on the tree item staying alive through a
// refill. A node given here must have its lines set, as they are dereferenced without a check. The
// repaint draws a visible canvas at once, and the painted signal then updates the task controls
// for the new node.
void MainView::SetNode(const TreeNode* node) {
    if (node)
        node_ = *node;
    else
        node_.reset();
    canvas_->SetLines(node_ ? std::optional<PropertyLines>(*node_->lines) : std::nullopt);
    canvas_->repaint();
}

void MainView::FollowSelection(DeviceTabs& tabs) {
    tabs_ = &tabs;
    connect(&tabs, &DeviceTabs::selectionChanged, this, [this, &tabs] { SetNode(tabs.SelectedNode()); });
    // The signal reports later changes only, so the present selection is fetched once here.
    SetNode(tabs.SelectedNode());
}

// Asks for the array tree's node whichever tab is current, so callers that draw over the panel
// check the current tab themselves. No tabs, no selection and a node without an entry all give
// nullopt.
std::optional<DeviceId> MainView::SelectedArray() const {
    if (!tabs_) return std::nullopt;
    const TreeNode* node = tabs_->SelectedNode(TreeKind::Array);
    if (!node || !node->entry) return std::nullopt;
    return node->entry->id;
}

void MainView::RefreshTrees(int mode) {
    if (tabs_) tabs_->RefreshTrees(mode);
}

void MainView::RepaintNow() {
    canvas_->update();
    canvas_->repaint();
}

void MainView::ShowTaskProgress(const TaskThread& task, DeviceId mirror) {
    // An empty selection equals no id, so progress is dropped unless this very mirror is selected.
    if (SelectedArray() != mirror) return;
    panel_->ShowProgress(DescribeProgress(task), task.serial());
    // The labels are transparent: their old text goes with the background.
    if (tabs_ && tabs_->currentIndex() == DeviceTabs::kArrayTab) canvas_->update(panel_->LabelArea());
}

void MainView::UpdateTaskPanelVisibility() {
    if (!tabs_ || !node_ || node_->lines->empty()) return;
    bool show = false;
    bool own = false;
    if (tabs_->currentIndex() == DeviceTabs::kArrayTab && node_->entry) {
        const DeviceId id = node_->entry->id;
        // True for a mirror or verify task in this program's own list, the kinds OnAbortButton can
        // stop.
        own = tasks_->FindMirrorTask(id) || tasks_->FindVerifyTask(id);
        show = own || watchedCopy_ == id;
    }
    // Changed only on a difference: this also runs after each canvas paint, and switching a
    // child's visibility can cause another paint, so an unconditional call could keep the two
    // going in a circle.
    if (show != panel_->controlsVisible()) panel_->SetControlsVisible(show);
    // Another program's copy: its progress, but no Abort that could not stop it.
    if (show && panel_->abortButton().isVisible() != own) panel_->abortButton().setVisible(own);
}

// Until this is called configurationWatch_ is null, and Poll looks neither for configuration
// changes nor for copies run by other programs.
void MainView::WatchOtherPrograms() {
    configurationWatch_ = std::make_unique<ConfigurationWatch>(driver_);
    configurationWatch_->Rebase();
}

// Changed() stands last in the condition, so under a dialog or menu it is not even asked, and the
// change is left for a later tick to find.
void MainView::Poll() {
    if (!tasks_->mirrorTasks().empty()) tasks_->PollMirrorTasks();
    // Not under an open dialog or menu: what they show must not go from
    // under them. The next tick after they close catches up.
    if (configurationWatch_ && tabs_ && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
        configurationWatch_->Changed())
        tabs_->RefreshTreesKeepingView();
    // Goes before the visibility update, which reads the watchedCopy_ set or cleared here.
    ShowOtherProgramsCopy();
    UpdateTaskPanelVisibility();
}

void MainView::ShowOtherProgramsCopy() {
    // Without a watch the selection counts as none, which leads to the clearing branch below. An
    // array with a task of this program's own gets no stored copy read either, so the two sources
    // do not compete for the panel.
    const std::optional<DeviceId> selected = configurationWatch_ ? SelectedArray() : std::nullopt;
    std::optional<StoredCopy> copy;
    if (selected && !tasks_->FindMirrorTask(*selected) && !tasks_->FindVerifyTask(*selected))
        copy = ReadStoredCopy(driver_, *selected);
    // Only a copy whose owner may still run is shown as going on.
    if (copy && (copy->ownedHere || copy->ownerRunning == CopyOwnerRunning::No)) copy.reset();
    // Clearing watchedCopy_ is what lets UpdateTaskPanelVisibility hide the controls again. An
    // owner state other than No passes the test above, so a copy whose owner's state is uncertain
    // is still shown.
    if (!copy) {
        watchedCopy_.reset();
        observedCopy_.Reset();
        return;
    }
    watchedCopy_ = selected;
    panel_->ShowProgress(observedCopy_.Update(*selected, *copy, SystemTickClock::Instance().TickCount()),
                         TaskPanel::OtherProgramSource(static_cast<uint32_t>(*selected)));
    if (tabs_ && tabs_->currentIndex() == DeviceTabs::kArrayTab) canvas_->update(panel_->LabelArea());
}

void MainView::OnAbortButton() {
    if (!tabs_) return;
    DeviceTreeItem* item = tabs_->arrayTree().SelectedItem();
    if (!item || !item->node().entry) return;
    const DeviceId mirror = item->node().entry->id;
    if (tasks_->FindMirrorTask(mirror)) {
        // The abort runs after this click handler has returned. HandleMessage uses only the mirror
        // id and leaves the item pointer alone, which matters because a refill may have deleted
        // the item by then.
        PostWindowMessage(this, kAbortMirrorTask, reinterpret_cast<uintptr_t>(item), DeviceIdParam(mirror));
        return;
    }
    if (tasks_->FindVerifyTask(mirror)) tasks_->AbortVerifyTask(mirror);
}

bool MainView::StartMirrorTask(MirrorKind kind, DeviceId mirror) {
    const bool started = tasks_->StartMirrorTask(kind, mirror) == TaskStartResult::Started;
    UpdateTaskPanelVisibility();
    return started;
}

bool MainView::StartVerify(bool refreshNode, DeviceId mirror) {
    // Without an options callback the answer is nullopt; otherwise the callback's own answer,
    // which may also be nullopt, is passed on.
    const auto choose = [this]() -> std::optional<bool> {
        if (!verifyOptions_) return std::nullopt;
        return verifyOptions_();
    };
    const bool started = tasks_->StartVerify(mirror, choose) == TaskStartResult::Started;
    if (started && refreshNode && tabs_) tabs_->RefreshNode(mirror);
    UpdateTaskPanelVisibility();
    return started;
}

void MainView::OfferDuplication() {
    const std::optional<std::vector<DeviceId>> chosen = duplicationChooser_ ? duplicationChooser_() : std::nullopt;
    // No chooser or no answer ends here without a refresh. An empty list posts nothing but still
    // refreshes; otherwise the refresh below runs before the posted starts are handled.
    if (!chosen) return;
    for (DeviceId mirror : *chosen)
        PostWindowMessage(this, kStartMirrorTask, static_cast<uintptr_t>(MirrorKind::Duplicate), DeviceIdParam(mirror));
    RefreshTrees(kRefreshCurrentTree);
    canvas_->update();
}

void MainView::CheckArrays() {
    // Without a main window the view stands in as the frame; its HandleMessage then declines
    // kMarkFailedMembers through the default case.
    QObject* frame = mainWindow_ ? mainWindow_.data() : this;
    CheckHooks hooks(*this, *frame, [this] { RefreshTrees(DeviceTabs::kRefreshBothTrees); });
    ArrayMaintenance maintenance(driver_, log_, user_, hooks);
    if (unavailableChooser_)
        if (const std::optional<std::vector<DeviceId>> chosen = unavailableChooser_())
            maintenance.DeleteUnavailableArrays(*chosen);
    maintenance.ReportBrokenArrays();
}

// For the start and abort messages the result tells whether the task call succeeded; for the other
// known messages it is true, and for unknown ones false.
bool MainView::HandleMessage(WindowMessageEvent& message) {
    switch (message.message()) {
        case kRedrawPanel: RepaintNow(); return true;
        case kStartMirrorTask:
            return StartMirrorTask(static_cast<MirrorKind>(message.wParam()), message.deviceId());
        case kAbortMirrorTask: return tasks_->AbortMirrorTask(message.deviceId());
        case kVerifyProgress:
            tasks_->HandleVerifyProgress(static_cast<uint64_t>(message.lParam()));
            UpdateTaskPanelVisibility();
            return true;
        case kStartVerify: return StartVerify(message.wParam() != 0, message.deviceId());
        case kOfferDuplication: OfferDuplication(); return true;
        case kCheckArrays: CheckArrays(); return true;
        case kOfferAddDisk:
            if (addDiskOffer_) addDiskOffer_(message.deviceId());
            return true;
        default: return false;
    }
}

bool MainView::event(QEvent* event) {
    if (IsWindowMessage(event->type())) {
        auto& message = static_cast<WindowMessageEvent&>(*event);
        // The accepted flag carries HandleMessage's answer. The event counts as consumed even when
        // declined, so window messages do not reach QScrollArea.
        message.setAccepted(HandleMessage(message));
        return true;
    }
    return QScrollArea::event(event);
}

}  // namespace arvenza::console
