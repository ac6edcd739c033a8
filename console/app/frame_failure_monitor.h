// The frame's failure monitor: the monitor thread posts each driver event
// as WM_FAILURE_EVENT to the frame; on the GUI thread the core handler
// takes it, and this class does the console's part of it: WM_CRITICAL_POPUP
// and WM_ASK_REBUILD posted to the frame, WM_AUTO_REBUILD sent,
// WM_MARK_FAILED_MEMBERS posted, WM_START_MIRROR_TASK to the main view, the
// alarm, the add-disk offer and the trees' refresh.
//
// Critical pop-ups are shown one at a time: one arriving while another is
// open waits for it to close, so a flood of events leaves a queue of boxes
// rather than hundreds of nested modal loops. The first pop-up closed stops
// the alarm.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "app/alarm.h"
#include "app/desktop_notifier.h"
#include "common/window_messages.h"
#include "monitor/alerting_owner.h"
#include "monitor/degraded_reminder.h"
#include "monitor/event_log.h"
#include "monitor/failure_monitor.h"
#include "monitor/failure_monitor_events.h"

namespace arvenza::console {

class MainFrame;

// How often the console looks whether the daily reminder is due.
inline constexpr int kReminderPollMs = 60 * 1000;

class FrameFailureMonitor final : public QObject, private FailureEventHooks {
    Q_OBJECT
public:
    FrameFailureMonitor(MainFrame& frame, const Driver& driver);
    // Stops the thread (up to 5000 ms) and hands back the tokens of records
    // still queued, which Qt drops with their events.
    ~FrameFailureMonitor() override;

    // In the frame's creation: opens the monitor and starts the thread;
    // installs the frame's handlers of the monitor's messages.
    void Start();
    void Stop();

    Alarm& alarm() { return alarm_; }
    FailureMonitor& monitor() { return *monitor_; }
    FailureEventHandler& handler() { return handler_; }
    // Where the events' log entries go; by default the console's event log.
    void SetEventLog(LogSink& log) { logTarget_ = &log; }
    // What a plugged free disk is offered to (SelectArrayDialog).
    void SetAddDiskOffer(std::function<void(DeviceId disk)> offer) { addDiskOffer_ = std::move(offer); }

    // Pop-ups waiting behind the open one.
    size_t queuedPopups() const { return popups_.size(); }
    bool popupOpen() const { return popupOpen_; }

private:
    class ForwardingLog : public LogSink {
    public:
        explicit ForwardingLog(FrameFailureMonitor& owner) : owner_(owner) {}
        void AppendLogEntry(LogEntryKind kind, const std::string& text) override;
        void AppendAlertEntry(const std::string& text, const AlertFacts& facts) override;

    private:
        FrameFailureMonitor& owner_;
    };

    void ShowCriticalPopup(const std::string& text) override;
    void StartAlarm() override;
    void MarkFailedMembers(DeviceId disk) override;
    bool SendAutoRebuild(const FailureEvent& record) override;
    void StartRebuild(DeviceId mirror) override;
    void OfferAddDisk(DeviceId disk) override;
    void AskRebuild(DeviceId mirror) override;
    void RefreshTrees() override;
    void AlertingLeftToOwner(const std::string& text) override;

    void OnFailureEvent(WindowMessageEvent& message);
    void OnCriticalPopup(WindowMessageEvent& message);
    void ShowPopups();
    void BringUp();
    LogSink& Log();

    MainFrame& frame_;
    const Driver& driver_;
    ForwardingLog forwardingLog_{*this};
    LogSink* logTarget_ = nullptr;
    EventLog ownLog_;
    Alarm alarm_;
    DesktopNotifier notifier_;
    // Only for a driver library: an in-process table has no adapter to
    // share with other monitors.
    std::unique_ptr<AlertingOwnership> ownership_;
    FailureEventHandler handler_;
    std::unique_ptr<FailureMonitor> monitor_;
    // The daily reminder of degraded arrays, when this console owns the alerting.
    DegradedReminder reminder_;
    QTimer* reminderTimer_ = nullptr;
    std::function<void(DeviceId)> addDiskOffer_;
    std::deque<QString> popups_;
    bool popupOpen_ = false;
    bool sendingStart_ = false;
    // extraData tokens posted and not yet handled (the monitor thread adds).
    std::mutex pendingMutex_;
    std::multiset<uint32_t> pendingTokens_;
};

}  // namespace arvenza::console
