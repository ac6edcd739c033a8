/*
 * Builds the console's main window and carries each command from its menu, button, key or tray
 * entry to the code that runs it. Create fills actions_ first, since the menus and the toolbar
 * take their entries from that map. A triggered action goes straight to Dispatch, while the tray
 * and F1 pass through RunCommand, which checks the enabled state; Dispatch prefers an installed
 * handler to the built-in switch. Enabled states join what AvailabilityStore allows with whether a
 * handler exists. Closing depends on closingForReal_ and trayAvailable_: the window is hidden, or
 * running tasks are offered for abort and exitRequested is emitted.
 */
#include "app/main_frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "app/availability_store.h"
#include "common/command_ids.h"
#include "common/command_strings.h"
#include "app/failed_member_marker.h"
#include "app/frame_failure_monitor.h"
#include "app/lock_key_indicators.h"
#include "app/main_view_factory.h"
#include "common/pictures.h"
#include "app/session_inhibitor.h"
#include "app/shell_services.h"
#include "app/tray_icon.h"
#include "controls/menu_prompts.h"
#include "controls/main_toolbar.h"
#include "dialogs/icon_legend_dialog.h"
#include "views/main_view.h"
#include "views/device_tabs.h"

namespace arvenza::console {

namespace {

// Tasks are polled, so the shutdown lock follows a started or finished task up to about a second
// late.
constexpr int kInhibitorCheckMs = 1000;
// Time between attempts to add the tray icon after the first one failed; the first success ends
// them.
constexpr int kTrayRetryMs = 5000;
// Not owned: the constructor sets it and the destructor clears it.
MainFrame* g_frame = nullptr;
constexpr const char* kInhibitReason = "Mirror tasks or verifications are running";
// Tab moves between the array tree and the main view's task buttons.

// Commands the frame carries out itself; every other command needs a
// handler installed by the part that owns its dialog or logic.
bool IsBuiltIn(int id) {
    // Keep these cases in step with the switch in Dispatch. An id listed here is enabled without a
    // handler, so one that Dispatch does not know would be a live item that does nothing.
    switch (id) {
        case kCmdExit:
        case kCmdViewToolBar:
        case kCmdViewStatusBar:
        case kCmdAlwaysOnTop:
        case kCmdIconLegend:
        case kCmdHelpContents:
        case kCmdHelpIndex:
        case kCmdAbout:
        case kCmdTrayOpen:
        case kCmdTrayExit:
        case kCmdFocusNext:
        case kCmdSwitchTab: return true;
        default: return false;
    }
}

// The ids for which Dispatch asks CreatePreconditionError before it runs anything. RAID 1/0 is not
// among them and goes straight to its handler.
bool IsCreateCommand(int id) {
    return id == kCmdCreateRaid0 || id == kCmdCreateRaid1 || id == kCmdCreateRaid01 || id == kCmdCreateJbod;
}

}  // namespace

// The driver, the shell services and the inhibitor are kept by reference and must outlive the
// frame. The interaction is kept as a pointer because SetUserInteraction can exchange it later. No
// child widgets are made here; that is left to Create.
MainFrame::MainFrame(const Driver& driver, UserInteraction& interaction, ShellServices& shell,
                       SessionInhibitor& inhibitor, QWidget* parent)
    : QMainWindow(parent), driver_(driver), interaction_(&interaction), shell_(shell), inhibitor_(inhibitor) {
    g_frame = this;
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(ApplicationIcon());
    resize(kFrameWidth, kFrameHeight);
    // Without a screen the pointer is null; the frame then keeps its default size and the window
    // system places it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A small screen (or a large scale factor) gets what it can hold.
        resize(size().boundedTo(screen->availableGeometry().size()));
        // The available area leaves out task bars and panels. If it is 1920 by 1080 at the origin,
        // an 800 by 520 frame gets its top left corner at 560, 280.
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

MainFrame* MainFrame::Instance() { return g_frame; }

MainFrame::~MainFrame() {
    // Before anything of the frame goes: the monitor thread posts to it.
    failureMonitor_.reset();
    // A newer frame may have put itself here in its constructor, and its entry must stay.
    if (g_frame == this) g_frame = nullptr;
    // A lock taken for running tasks would otherwise stay held, as the timer that polls for their
    // end goes with the frame.
    inhibitor_.Release();
    // QObject would drop this connection too, but only in its own destructor, after actions_ is
    // gone. A change signalled in between would run UpdateCommandStates on destroyed members.
    AvailabilityStore::Instance().disconnect(this);
}

// The order counts: BuildActions comes before the menus and the toolbar, which use its actions,
// and BuildPanes comes before the connection to treePane_. The last step gives the actions their
// first enabled states. The result is true even without a tray icon.
bool MainFrame::Create() {
    BuildActions();
    BuildMenus();
    BuildToolBar();
    failureMonitor_ = std::make_unique<FrameFailureMonitor>(*this, driver_);
    failureMonitor_->Start();
    BuildStatusBar();
    BuildPanes();
    trayAvailable_ = BuildTray();
    if (!trayAvailable_) {
        // Each attempt makes a new TrayIcon. Once one succeeds, closeEvent hides the window
        // instead of ending the program.
        connect(&trayRetryTimer_, &QTimer::timeout, this, [this] {
            trayAvailable_ = BuildTray();
            if (trayAvailable_) trayRetryTimer_.stop();
        });
        trayRetryTimer_.start(kTrayRetryMs);
    }

    connect(&AvailabilityStore::Instance(), &AvailabilityStore::changed, this, &MainFrame::UpdateCommandStates);
    // A new selection only recomputes the availability; the actions follow through the store's
    // changed signal, connected above.
    connect(treePane_, &DeviceTabs::arraySelectionChanged, this, &MainFrame::RecomputeAvailability);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainFrame::OnCommitDataRequest);
    connect(&inhibitorTimer_, &QTimer::timeout, this, &MainFrame::UpdateSessionInhibitor);
    inhibitorTimer_.start(kInhibitorCheckMs);
    UpdateCommandStates();
    return true;
}

// Makes the action, owned by the frame, and files it under its id. The trigger calls Dispatch
// without a check of its own, because Qt does not emit triggered for a disabled action. Make each
// id once: a second action would take the map entry while the first lives on with the same
// shortcut.
QAction* MainFrame::MakeAction(int id, const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setData(id);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The key works while the frame is the active window, whichever child has the focus; other
        // windows, such as dialogs, keep it for themselves.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    const QString prompt = QString::fromStdString(CommandPrompt(id));
    if (!prompt.isEmpty()) action->setStatusTip(prompt);
    const QString tooltip = QString::fromStdString(CommandTooltip(id));
    if (!tooltip.isEmpty()) action->setToolTip(tooltip);
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    // Code further down reads the map with operator[], which inserts a null pointer for an id that
    // was not made here and then calls through it.
    actions_[id] = action;
    addAction(action);  // accelerators work even when the menu bar is hidden
    return action;
}

void MainFrame::BuildActions() {
    using K = QKeySequence;
    // The part of a text after the tab is only what the menu draws in its shortcut column; the key
    // itself comes from the third argument. Synchronize and Initialize have no such part, and Qt
    // then shows the key sequence by itself.
    MakeAction(kCmdCreateRaid0, QStringLiteral("RAID 0 (&Striping)\tCtrl+S"), K(Qt::CTRL | Qt::Key_S));
    MakeAction(kCmdCreateRaid1, QStringLiteral("RAID 1 (&Mirroring)\tCtrl+M "), K(Qt::CTRL | Qt::Key_M));
    MakeAction(kCmdCreateRaid01, QStringLiteral("RAID 0/1 (Mirrored S&triping)\tCtrl+T"), K(Qt::CTRL | Qt::Key_T));
    MakeAction(kCmdCreateJbod, QStringLiteral("&JBOD (Volume)\tCtrl+J "), K(Qt::CTRL | Qt::Key_J));
    MakeAction(kCmdCreateRaid10, QStringLiteral("RAID &1/0"));
    MakeAction(kCmdDeleteArray, QStringLiteral("&Delete"));
    MakeAction(kCmdEditSpare, QStringLiteral("Add / Remove S&pare\tCtrl+P "), K(Qt::CTRL | Qt::Key_P));
    MakeAction(kCmdDuplicate, QStringLiteral("D&uplicate"));
    MakeAction(kCmdSynchronize, QStringLiteral("S&ynchronize"), K(Qt::CTRL | Qt::Key_Y));
    MakeAction(kCmdInitialize, QStringLiteral("Ini&tialize"), K(Qt::CTRL | Qt::Key_I));
    MakeAction(kCmdVerify, QStringLiteral("&Verify"));
    MakeAction(kCmdAbortTask, QStringLiteral("&Abort initializing"));
    MakeAction(kCmdAbortVerify, QStringLiteral("Abort veri&fying"));
    MakeAction(kCmdRename, QStringLiteral("Re&name\tCtrl+N"), K(Qt::CTRL | Qt::Key_N));
    MakeAction(kCmdAddDisk, QStringLiteral("&Add disk to array"));
    MakeAction(kCmdRescan, QStringLiteral("Res&can"));
    MakeAction(kCmdTransferMode, QStringLiteral("&Set transfer mode..."));
    MakeAction(kCmdExit, QStringLiteral("&Exit"));
    MakeAction(kCmdViewToolBar, QStringLiteral("&Tool Bar"))->setCheckable(true);
    MakeAction(kCmdViewStatusBar, QStringLiteral("&Status Bar"))->setCheckable(true);
    MakeAction(kCmdEventLog, QStringLiteral("&Event Log"));
    MakeAction(kCmdAlwaysOnTop, QStringLiteral("&Always on top"))->setCheckable(true);
    MakeAction(kCmdIconLegend, QStringLiteral("Icon &Legend"));
    MakeAction(kCmdHelpContents, QStringLiteral("Vantrel &Arvenza Help"));
    MakeAction(kCmdHelpIndex, QStringLiteral("Help &Index"));
    MakeAction(kCmdAbout, QStringLiteral("&About Vantrel Arvenza"));
    MakeAction(kCmdTrayOpen, QStringLiteral("&Open"));
    MakeAction(kCmdTrayExit, QStringLiteral("&Exit"));
    // A shortcut is matched before the focused widget sees the key, so within the frame FocusNext
    // replaces Qt's own tab order.
    MakeAction(kCmdFocusNext, QStringLiteral("Next pane"), K(Qt::Key_Tab));
    MakeAction(kCmdSwitchTab, QStringLiteral("Other tab"), K(Qt::CTRL | Qt::Key_Tab));

    // F1 opens the help at its default topic, the contents. It is no
    // accelerator of the help item, whose text stays without one.
    auto* help = new QShortcut(K(Qt::Key_F1), this);
    help->setObjectName(QStringLiteral("helpKey"));
    // A QShortcut knows nothing of the action's enabled state, so this goes through RunCommand,
    // which does.
    connect(help, &QShortcut::activated, this, [this] { RunCommand(kCmdHelpContents); });

    // Both bars start visible, so the marks are set before the bars exist. setChecked emits
    // toggled but not triggered, so nothing is dispatched.
    actions_[kCmdViewToolBar]->setChecked(true);
    actions_[kCmdViewStatusBar]->setChecked(true);
    // Menus and the toolbar show these pictures; the texts stay the program's.
    actions_[kCmdCreateRaid0]->setIcon(ToolbarIcon(QStringLiteral("create_raid0")));
    actions_[kCmdCreateRaid1]->setIcon(ToolbarIcon(QStringLiteral("create_raid1")));
    actions_[kCmdCreateRaid01]->setIcon(ToolbarIcon(QStringLiteral("create_raid01")));
    actions_[kCmdCreateJbod]->setIcon(ToolbarIcon(QStringLiteral("create_jbod")));
    actions_[kCmdEditSpare]->setIcon(ToolbarIcon(QStringLiteral("spare_add")));
    actions_[kCmdEventLog]->setIcon(ToolbarIcon(QStringLiteral("event_log")));
    actions_[kCmdDeleteArray]->setIcon(ToolbarIcon(QStringLiteral("delete_array")));
    actions_[kCmdDuplicate]->setIcon(ToolbarIcon(QStringLiteral("duplicate")));
    actions_[kCmdRename]->setIcon(ToolbarIcon(QStringLiteral("rename")));
    actions_[kCmdRescan]->setIcon(ToolbarIcon(QStringLiteral("rescan")));
    actions_[kCmdAbortTask]->setIcon(ToolbarIcon(QStringLiteral("abort")));
    actions_[kCmdHelpContents]->setIcon(ToolbarIcon(QStringLiteral("help")));
    actions_[kCmdAbout]->setIcon(ToolbarIcon(QStringLiteral("about")));
    for (auto& [id, action] : actions_) {
        // Toolbar labels: the last part of the command string.
        const auto text = CommandString(id);
        // Where the command has no string, or its last part is empty, Qt derives the label from
        // the action's text.
        if (text && !LastStringPart(*text).empty()) action->setIconText(QString::fromStdString(LastStringPart(*text)));
    }
}

// The menus hold the same QAction objects as the toolbar and the shortcuts, so a text or enabled
// state set in UpdateCommandStates shows in all of them at once.
void MainFrame::BuildMenus() {
    QMenu* configuration = menuBar()->addMenu(QStringLiteral("&Configuration"));
    QMenu* create = configuration->addMenu(QStringLiteral("&Create"));
    create->addAction(actions_[kCmdCreateRaid0]);
    create->addAction(actions_[kCmdCreateRaid1]);
    create->addAction(actions_[kCmdCreateRaid01]);
    create->addAction(actions_[kCmdCreateJbod]);
    // The resource's menus offer RAID 1/0, synchronizing, initializing,
    // verifying and the aborts nowhere (only keys, or nothing): a user must
    // still reach them. They follow the resource's items.
    create->addSeparator();
    create->addAction(actions_[kCmdCreateRaid10]);
    configuration->addAction(actions_[kCmdDeleteArray]);
    configuration->addAction(actions_[kCmdEditSpare]);
    QMenu* monitor = configuration->addMenu(QStringLiteral("&Monitor"));
    monitor->addAction(actions_[kCmdDuplicate]);
    monitor->addAction(actions_[kCmdRename]);
    monitor->addAction(actions_[kCmdAddDisk]);
    monitor->addAction(actions_[kCmdRescan]);
    monitor->addSeparator();
    // Initialize erases the mirror's data: it stands apart from the others.
    monitor->addAction(actions_[kCmdSynchronize]);
    monitor->addSeparator();
    monitor->addAction(actions_[kCmdInitialize]);
    monitor->addSeparator();
    for (int id : {kCmdVerify, kCmdAbortTask, kCmdAbortVerify}) monitor->addAction(actions_[id]);
    configuration->addAction(actions_[kCmdExit]);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(actions_[kCmdViewToolBar]);
    view->addAction(actions_[kCmdViewStatusBar]);
    view->addSeparator();
    view->addAction(actions_[kCmdEventLog]);
    view->addSeparator();
    view->addAction(actions_[kCmdAlwaysOnTop]);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(actions_[kCmdIconLegend]);
    help->addAction(actions_[kCmdHelpContents]);
    help->addSeparator();
    help->addAction(actions_[kCmdAbout]);

    // Hovering a menu item shows its prompt, a disabled item's too; leaving
    // the menus brings "Ready" back.
    auto* prompts = new MenuPrompts(this);
    for (QMenu* menu : {configuration, create, monitor, view, help}) {
        prompts->Watch(menu);
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar()->clearMessage(); });
    }
}

void MainFrame::BuildToolBar() {
    auto* bar = new MainToolBar(QStringLiteral("Tool Bar"), this);
    toolBar_ = bar;
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    for (int id : {kCmdCreateRaid0, kCmdCreateRaid1, kCmdCreateRaid01, kCmdCreateJbod, kCmdEditSpare, kCmdEventLog})
        bar->AddCommandButton(id, actions_[id]);
    // A command without a string gives an empty text here instead of reading an empty optional.
    bar->SetButtonTexts([](int id) { return QString::fromStdString(CommandString(id).value_or(std::string())); });
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The mark follows the bar itself and so stays right when something other than the command
    // hides it. setChecked does not emit triggered, so this does not lead back into Dispatch.
    connect(toolBar_, &QToolBar::visibilityChanged, actions_[kCmdViewToolBar], &QAction::setChecked);
    // The buttons' own prompts reach the status bar like the menu items'.
    connect(toolBar_, &QToolBar::actionTriggered, this, [this] { statusBar()->clearMessage(); });
}

void MainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    readyPane_ = new QLabel(QString(kReadyPrompt), bar);
    readyPane_->setObjectName(QStringLiteral("readyPane"));
    bar->addWidget(readyPane_, 1);  // hidden while a prompt is shown
    indicators_ = new LockKeyIndicators(bar);
    // Permanent widgets sit at the right end and, unlike the ready pane, are not covered by a
    // temporary message.
    bar->addPermanentWidget(indicators_->caps());
    bar->addPermanentWidget(indicators_->num());
    bar->addPermanentWidget(indicators_->scroll());
}

void MainFrame::BuildPanes() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setChildrenCollapsible(false);
    // Made before the main view, which is given the tree pane by reference to follow its
    // selection.
    treePane_ = new DeviceTabs(driver_, *interaction_, splitter_);
    // The pane gets a lookup instead of the map, so it shares the frame's actions; an unknown id
    // gives it null.
    treePane_->SetCommandLookup([this](int id) { return Action(id); });
    mainView_ = CreateMainView(driver_, *interaction_, *treePane_, splitter_);
    // Both panes already have the splitter as their parent. Adding them in this order fixes the
    // trees at index 0 and the view at index 1, which the stretch factors and sizes rely on.
    splitter_->addWidget(treePane_);
    splitter_->addWidget(mainView_);
    splitter_->setStretchFactor(0, kTreePaneStretch);
    splitter_->setStretchFactor(1, kViewPaneStretch);
    // With the present constants the view gets max(100, 800 - 290) = 510 pixels. QSplitter adjusts
    // both sizes to the width it really has.
    splitter_->setSizes({kTreePaneWidth, std::max(kViewPaneWidth, kFrameWidth - kTreePaneWidth)});
    setCentralWidget(splitter_);
    treePane_->FocusCurrentTree();  // the tree pane is the active view
}

// The retry timer calls this too, and the assignment then destroys the previous TrayIcon. After a
// failure the new object stays in tray_, so a non-null tray() does not prove that an icon is
// shown; trayAvailable() does.
bool MainFrame::BuildTray() {
    tray_ = std::make_unique<TrayIcon>([this](int id) { RunCommand(id); });
    if (!tray_->AddTrayIcon(QString(kConsoleTitle), TrayIconPicture())) return false;
    tray_->SetDefaultMenuItem(0, true);
    return true;
}

// Uses find, so that asking for an unknown id gives null and adds no entry to the map.
QAction* MainFrame::Action(int commandId) const {
    const auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

// Replaces an earlier handler of the same id. Call it after Create, since UpdateCommandStates uses
// actions that BuildActions makes. The handler must not be empty: HasHandler looks only for the
// key, so the command would be enabled and running it would throw.
void MainFrame::SetCommandHandler(int commandId, CommandHandler handler) {
    handlers_[commandId] = std::move(handler);
    UpdateCommandStates();
}

void MainFrame::SetUserInteraction(UserInteraction& interaction) {
    interaction_ = &interaction;
    // The cast gives null before the panes are built and for a main view of another type; then
    // only the frame's own pointer changes.
    if (auto* view = qobject_cast<MainView*>(mainView_)) view->SetUserInteraction(interaction);
}

// event() looks here first, so a handler set for kMarkFailedMembers takes the place of the
// built-in marking.
void MainFrame::SetMessageHandler(WindowMessage message, MessageHandler handler) {
    messageHandlers_[message] = std::move(handler);
}

bool MainFrame::HasHandler(int commandId) const { return IsBuiltIn(commandId) || handlers_.count(commandId) != 0; }

std::optional<DeviceEntry> MainFrame::SelectedArrayEntry() const {
    if (!treePane_) return std::nullopt;
    const TreeNode* node = treePane_->SelectedNode(TreeKind::Array);
    if (!node) return std::nullopt;
    // The entry is itself optional, so a selected node without one gives the same result as no
    // selection.
    return node->entry;
}

void MainFrame::RecomputeAvailability() { AvailabilityStore::Instance().Recompute(driver_, SelectedArrayEntry()); }

void MainFrame::UpdateCommandStates() {
    const CommandAvailability& a = AvailabilityStore::Instance().Current();
    for (auto& [id, action] : actions_) {
        // An id without a value in the availability counts as allowed, and HasHandler alone
        // decides: a built-in command is enabled, another one as soon as its handler is installed.
        const bool allowed = AvailabilityOf(a, id).value_or(true);
        action->setEnabled(allowed && HasHandler(id));
    }
    // These two items change their wording with the state, while the command id stays the same.
    actions_[kCmdDuplicate]->setText(QString::fromLatin1(DuplicateItemText(a)));
    actions_[kCmdAbortTask]->setText(QString::fromLatin1(AbortItemText(a)));
    // Qt flips the mark of a checkable action by itself on a click; the member decides what it
    // shows in the end.
    actions_[kCmdAlwaysOnTop]->setChecked(alwaysOnTop_);
}

// Dispatch does not check the enabled state, so callers that do not come from a triggered QAction
// need this way in. An unknown id is ignored.
void MainFrame::RunCommand(int commandId) {
    QAction* action = Action(commandId);
    if (action && action->isEnabled()) Dispatch(commandId);
}

// First the precondition of a create command, then an installed handler, then the built-in switch.
// A handler for a built-in id therefore replaces the built-in action, and a create command that
// fails its check ends with the error message, before its handler is looked up.
void MainFrame::Dispatch(int id) {
    if (IsCreateCommand(id)) {
        if (const auto error = CreatePreconditionError(AvailabilityStore::Instance().Current(), id)) {
            interaction_->Tell("Error", *error, PromptIcon::Error);
            return;
        }
    }
    const auto handler = handlers_.find(id);
    if (handler != handlers_.end()) {
        // The function is called where it is stored, so a handler must not install another one for
        // its own id while it runs: that would destroy the function being executed.
        handler->second();
        return;
    }
    switch (id) {
        case kCmdExit:
            // As the close box: posted, and the close only hides the window.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        // The check mark follows through visibilityChanged, connected in BuildToolBar.
        case kCmdViewToolBar: toolBar_->setVisible(!toolBar_->isVisible()); break;
        case kCmdViewStatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            // No signal is connected for the status bar, so its mark is set by hand.
            actions_[kCmdViewStatusBar]->setChecked(statusBar()->isVisible());
            break;
        case kCmdAlwaysOnTop: SetAlwaysOnTop(!alwaysOnTop_); break;
        case kCmdIconLegend: {
            IconLegendDialog legend(this);
            legend.exec();
            break;
        }
        case kCmdHelpContents: shell_.ShowHelpContents(); break;
        case kCmdHelpIndex: shell_.ShowHelpIndex(); break;
        case kCmdAbout: shell_.ShowAbout(this); break;
        case kCmdTrayOpen: OpenFromTray(); break;
        case kCmdTrayExit: ExitFromTray(); break;
        case kCmdFocusNext: FocusNext(); break;
        case kCmdSwitchTab: treePane_->SwitchToOtherTab(); break;
        default: break;
    }
}

void MainFrame::SetAlwaysOnTop(bool on) {
    alwaysOnTop_ = on;
    // Place and visibility are read first, because setWindowFlag hides a shown window and
    // isVisible would then be false.
    const QRect geometry = this->geometry();
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window flag re-creates the native window; keep its place and size.
    setGeometry(geometry);
    // A window hidden in the tray stays hidden; the new flag applies when it is next shown.
    if (wasVisible) show();
    actions_[kCmdAlwaysOnTop]->setChecked(on);
}

void MainFrame::FocusNext() {
    // Tab goes from the tree through the task panel's buttons (Abort, and
    // any other it shows) and back; Space presses the focused one.
    QList<QAbstractButton*> buttons;
    // The search covers the view's whole widget tree at each press, so buttons that appear, vanish
    // or become disabled are taken into account.
    if (mainView_)
        for (QAbstractButton* button : mainView_->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled()) buttons.append(button);
    // indexOf gives -1 when the focus is on none of these buttons, so the first one is next. With
    // three buttons the focus goes from the tree to 0, 1 and 2; then at + 1 is 3, which is not
    // below the size, and the tree's turn comes. With no buttons, 0 is not below 0 and the tree is
    // next at once.
    const qsizetype at = buttons.indexOf(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    if (at + 1 < buttons.size()) {
        buttons[at + 1]->setFocus(Qt::TabFocusReason);
        return;
    }
    if (treePane_->currentIndex() == DeviceTabs::kArrayTab) treePane_->arrayTree().setFocus(Qt::TabFocusReason);
}

void MainFrame::BringToFront() {
    // Out of the tray or the task bar, in the state it had: a maximised
    // window stays maximised.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    // The window must be visible before it can be raised and activated, so show comes first.
    show();
    raise();
    activateWindow();
}

void MainFrame::OpenFromTray() {
    BringToFront();
    raise();
    activateWindow();
    treePane_->update();
}

void MainFrame::ActivateFromOtherInstance() { OpenFromTray(); }

void MainFrame::ExitFromTray() {
    if (!CanClose()) return;
    // Set before close, as closeEvent would otherwise hide the window again. closeEvent emits
    // nothing on that path, so the signal below is sent once.
    closingForReal_ = true;
    close();
    emit exitRequested();
}

// An abort is asked for only where such tasks exist. A refusal for the mirror tasks returns before
// the verifications are asked about; a refusal for the verifications does not bring back mirror
// tasks that were already aborted.
bool MainFrame::CanClose() {
    RunningTasks& tasks = AvailabilityStore::Instance().Tasks();
    if (tasks.AnyMirrorTasks() && !tasks.AbortAllMirrorTasks()) return false;
    if (tasks.AnyVerifyTasks() && !tasks.AbortAllVerifyTasks()) return false;
    return true;
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // The question has been answered by now, and exitRequested is emitted elsewhere, so the event
    // is just accepted.
    if (closingForReal_) {
        event->accept();
        return;
    }
    if (trayAvailable_) {
        // Only hidden: the console keeps running with its tray icon.
        event->ignore();
        hide();
        return;
    }
    // No notification area: a hidden window could never be reached again,
    // so closing ends the program, after the same question as "&Exit".
    if (!CanClose()) {
        event->ignore();
        return;
    }
    // A further close event is then accepted without a second question or a second signal.
    closingForReal_ = true;
    event->accept();
    emit exitRequested();
}

void MainFrame::OnCommitDataRequest(QSessionManager& manager) {
    // Log-off: running tasks are offered for abort; a refusal cancels it.
    if (!manager.allowsInteraction()) {
        // No question may be shown here, so the running tasks decide alone: with any of them the
        // log-off is cancelled.
        if (AvailabilityStore::Instance().Tasks().AnyTasks()) manager.cancel();
        return;
    }
    const bool allowed = CanClose();
    // Asking for leave to interact reserved the session's turn for questions; this hands it back
    // so that other programs can ask theirs.
    manager.release();
    if (!allowed) manager.cancel();
}

// The timer calls this every second, so Hold is repeated as long as tasks run and Release as long
// as none do; both must bear repeated calls.
void MainFrame::UpdateSessionInhibitor() {
    if (AvailabilityStore::Instance().Tasks().AnyTasks())
        inhibitor_.Hold(QString::fromLatin1(kInhibitReason));
    else
        inhibitor_.Release();
}

// Qt delivers posted events in the frame's own thread, so a message from the monitor thread is
// handled where widgets may be touched. An installed handler comes before the built-in marking,
// and other event types go to QMainWindow.
bool MainFrame::event(QEvent* event) {
    if (IsWindowMessage(event->type())) {
        auto& message = static_cast<WindowMessageEvent&>(*event);
        const auto handler = messageHandlers_.find(message.message());
        if (handler != messageHandlers_.end()) {
            handler->second(message);
            message.accept();
            return true;
        }
        if (message.message() == kMarkFailedMembers) {
            MarkFailedMembers(driver_, message.deviceId());
            message.accept();
            return true;
        }
        // Marks the message as not taken; returning true still ends its handling here, since
        // QMainWindow has no use for it.
        message.ignore();
        return true;
    }
    return QMainWindow::event(event);
}

}  // namespace arvenza::console
