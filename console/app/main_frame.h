// The console's only top-level window: menus, toolbar, status bar, the
// splitter with the device trees and the main view, and the tray icon.
// Every command arrives here; closing only hides the window, the tray's
// "&Exit" ends the program after CanClose.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "app/command_availability.h"
#include "common/window_messages.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"

class QSplitter;
class QToolBar;
class QLabel;
class QSessionManager;

namespace arvenza::console {

class DeviceTabs;
class TrayIcon;
class FrameFailureMonitor;
class LockKeyIndicators;
class SessionInhibitor;
class ShellServices;

// The first window holds the demo adapter's trees (a spare disk's row with
// its place and serial) and the panel's 500 px without a scroll bar; the
// trees take a third of any width added later.
inline constexpr int kFrameWidth = 800;
inline constexpr int kFrameHeight = 520;
inline constexpr int kTreePaneWidth = 290;
inline constexpr int kTreePaneStretch = 1;
inline constexpr int kViewPaneStretch = 2;
inline constexpr int kViewPaneWidth = 100;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    using CommandHandler = std::function<void()>;
    using MessageHandler = std::function<void(WindowMessageEvent& message)>;

    MainFrame(const Driver& driver, UserInteraction& interaction, ShellServices& shell,
               SessionInhibitor& inhibitor, QWidget* parent = nullptr);
    ~MainFrame() override;

    // The console's frame while one exists (null before and after): the
    // dialogs and handlers reach the tree pane, the main view and the
    // message boxes' owner through it.
    static MainFrame* Instance();

    // Builds toolbar, status bar, splitter and tray icon. A desktop without a
    // notification area does not fail it: the frame then runs without tray
    // (see trayAvailable()).
    bool Create();

    QAction* Action(int commandId) const;
    // Runs a command as the menus, toolbar and accelerators do (nothing
    // when it is disabled).
    void RunCommand(int commandId);
    // Installs the handler of a command whose dialog or logic lives
    // elsewhere; until one is installed the command stays disabled.
    void SetCommandHandler(int commandId, CommandHandler handler);
    // Installs the handler of a window message sent or posted to the frame.
    void SetMessageHandler(WindowMessage message, MessageHandler handler);

    DeviceTabs* treePane() const { return treePane_; }
    QWidget* mainView() const { return mainView_; }
    QToolBar* toolBar() const { return toolBar_; }
    QSplitter* splitter() const { return splitter_; }
    TrayIcon* tray() const { return tray_.get(); }
    FrameFailureMonitor* failureMonitor() const { return failureMonitor_.get(); }
    const Driver& driver() const { return driver_; }
    bool trayAvailable() const { return trayAvailable_; }
    bool alwaysOnTop() const { return alwaysOnTop_; }
    UserInteraction& interaction() const { return *interaction_; }
    // Also the main view's questions.
    void SetUserInteraction(UserInteraction& interaction);

    // The array tree's selected entry, as the commands see it.
    std::optional<DeviceEntry> SelectedArrayEntry() const;
    // Recomputes CommandAvailability from the array tree and the tasks and
    // applies it to the actions.
    void RecomputeAvailability();
    // Applies the last CommandAvailability: enabled states and item texts.
    void UpdateCommandStates();

    // Mirror tasks first, then verifications: each is offered for abort;
    // false keeps the console running.
    bool CanClose();
    // A second start asked for the window: restore it and bring it forward.
    void ActivateFromOtherInstance();
    // Shows, restores from minimised and activates the window, keeping it
    // maximised when it was.
    void BringToFront();
    // Holds the shutdown/sleep lock while tasks run, releases it after.
    void UpdateSessionInhibitor();

signals:
    // The tray's "&Exit" passed CanClose: the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPanes();
    bool BuildTray();
    QAction* MakeAction(int commandId, const QString& text, const QKeySequence& shortcut = {});
    void Dispatch(int commandId);
    bool HasHandler(int commandId) const;
    void SetAlwaysOnTop(bool on);
    void FocusNext();
    void OpenFromTray();
    void ExitFromTray();
    void OnCommitDataRequest(QSessionManager& manager);

    const Driver& driver_;
    UserInteraction* interaction_;
    ShellServices& shell_;
    SessionInhibitor& inhibitor_;
    std::map<int, QAction*> actions_;
    std::map<int, CommandHandler> handlers_;
    std::map<int, MessageHandler> messageHandlers_;
    QToolBar* toolBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    DeviceTabs* treePane_ = nullptr;
    QWidget* mainView_ = nullptr;
    QLabel* readyPane_ = nullptr;
    LockKeyIndicators* indicators_ = nullptr;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<FrameFailureMonitor> failureMonitor_;
    bool trayAvailable_ = false;
    bool alwaysOnTop_ = false;
    bool closingForReal_ = false;
    QTimer inhibitorTimer_;
    // Started when no notification area was there at start (the desktop
    // may bring one up later, e.g. when the console is autostarted early).
    QTimer trayRetryTimer_;
};

}  // namespace arvenza::console
