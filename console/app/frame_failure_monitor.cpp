/*
 * Brings failure records from the monitor to the frame and carries out what the handler decides
 * about them. The monitor's callback posts each record to the frame as an event; OnFailureEvent
 * passes it to the handler, which calls back into this class for the pop-up, the alarm, the
 * marking and the rebuild. Most of those effects go through window messages again, so they run
 * after the handler has returned; the automatic rebuild is sent and answered at once. The tokens
 * of posted records are kept in a set, under a mutex, until their event arrives.
 */
#include "app/frame_failure_monitor.h"

#include "app/console_app.h"
#include "app/main_frame.h"

#include <QStatusBar>
#include "tasks/mirror_kind.h"
#include "views/device_tabs.h"

namespace arvenza::console {

FrameFailureMonitor::FrameFailureMonitor(MainFrame& frame, const Driver& driver)
    : QObject(&frame), frame_(frame), driver_(driver), alarm_(this), handler_(driver, forwardingLog_, *this),
      monitor_(std::make_unique<FailureMonitor>(driver, forwardingLog_)),
      reminder_(driver, forwardingLog_, [this] { return handler_.OwnsAlerting(); }) {
    // Ownership of the alerting is set up only for a driver loaded from a library; with any other
    // the handler is given none.
    if (driver.LoadedFromLibrary()) {
        ownership_ = std::make_unique<AlertingOwnership>(driver);
        // The application is looked up when the path is asked for, not here; without one the path
        // is empty.
        ownership_->SetOwnLogFile([] {
            ConsoleApp* app = ConsoleApp::Instance();
            return app ? app->eventLog().LogFilePath() : std::string();
        });
        handler_.SetAlertingOwnership(ownership_.get());
    }
}

FrameFailureMonitor::~FrameFailureMonitor() {
    // Stopped before the set is emptied, because the monitor's callback inserts into it.
    Stop();
    std::lock_guard lock(pendingMutex_);
    for (uint32_t token : pendingTokens_) {
        // Only the token is still known here, so an otherwise zeroed record carries it to the
        // driver.
        FailureEvent record{};
        record.extraData = token;
        driver_.ReleaseEventData(record);
    }
    pendingTokens_.clear();
}

void FrameFailureMonitor::ForwardingLog::AppendLogEntry(LogEntryKind kind, const std::string& text) {
    owner_.Log().AppendLogEntry(kind, text);
}

void FrameFailureMonitor::ForwardingLog::AppendAlertEntry(const std::string& text, const AlertFacts& facts) {
    owner_.Log().AppendAlertEntry(text, facts);
}

// Chosen anew for every entry: the set target first, then the application's log. The monitor,
// handler and reminder hold only the forwarding log, so a later change of target reaches them too.
LogSink& FrameFailureMonitor::Log() {
    if (logTarget_) return *logTarget_;
    if (ConsoleApp* app = ConsoleApp::Instance()) return app->eventLog();
    return ownLog_;  // a frame without the application (tests): entries are lost
}

void FrameFailureMonitor::Start() {
    // The message handlers are in place before the monitor starts, so the first record already
    // finds them.
    frame_.SetMessageHandler(kFailureEvent, [this](WindowMessageEvent& m) { OnFailureEvent(m); });
    frame_.SetMessageHandler(kAutoRebuild, [this](WindowMessageEvent& m) {
        // lParam is the address of the sender's own record. It holds good only because
        // SendAutoRebuild waits for this handler; a posted message would outlive the record.
        if (m.lParam() != 0) handler_.AutoRebuild(*reinterpret_cast<const FailureEvent*>(m.lParam()));
    });
    frame_.SetMessageHandler(kCriticalPopup, [this](WindowMessageEvent& m) { OnCriticalPopup(m); });
    frame_.SetMessageHandler(kAskRebuild, [this](WindowMessageEvent& m) {
        // StartRebuild reads this flag while AskRebuild runs, and it is cleared again for requests
        // from elsewhere.
        sendingStart_ = true;  // the answer's start request is sent, not posted
        handler_.AskRebuild(static_cast<DeviceId>(m.wParam()), frame_.interaction());
        sendingStart_ = false;
    });

    MainFrame* frame = &frame_;
    const MonitorStartResult started = monitor_->Start([this, frame](const FailureEvent& record) {
        if (record.extraData != 0) {
            std::lock_guard lock(pendingMutex_);
            // Entered before the event is posted; the other way round, OnFailureEvent could look
            // for the token too early and leave it in the set for good.
            pendingTokens_.insert(record.extraData);
        }
        // Thread-safe; the event owns the copy and its token from here.
        QCoreApplication::postEvent(frame, new FailureEventMessage(record));
    });
    if (started == MonitorStartResult::Unavailable) frame_.interaction().Tell("", kMonitorUnavailableText, PromptIcon::None);
    handler_.OwnsAlerting();  // an observer says so at once
    // The message handlers stay installed, but without a running monitor there are no reminders.
    if (started != MonitorStartResult::Started) return;
    reminder_.Start();
    reminderTimer_ = new QTimer(this);
    connect(reminderTimer_, &QTimer::timeout, this, [this] { reminder_.Poll(); });
    reminderTimer_->start(kReminderPollMs);
}

void FrameFailureMonitor::Stop() {
    if (reminderTimer_) reminderTimer_->stop();
    if (monitor_) monitor_->Stop();
}

void FrameFailureMonitor::OnFailureEvent(WindowMessageEvent& message) {
    // A message of this number without a record carries nothing to handle.
    auto* failure = dynamic_cast<FailureEventMessage*>(&message);
    if (!failure) return;
    if (const uint32_t token = failure->record().extraData; token != 0) {
        std::lock_guard lock(pendingMutex_);
        // Taken out before handling, so the destructor no longer counts this record as
        // undelivered. Erasing by iterator removes a single entry.
        if (auto it = pendingTokens_.find(token); it != pendingTokens_.end()) pendingTokens_.erase(it);
    }
    handler_.Handle(failure->record());
}

void FrameFailureMonitor::ShowCriticalPopup(const std::string& text) {
    notifier_.NotifyCritical(QString::fromUtf8(kCriticalPopupCaption), QString::fromStdString(text));
    // The box is posted, not opened here, so the handler can finish the record without waiting for
    // the user.
    PostWindowMessage(&frame_, std::make_unique<CriticalPopupMessage>(QString::fromStdString(text)));
}

void FrameFailureMonitor::StartAlarm() { alarm_.Start(); }

void FrameFailureMonitor::MarkFailedMembers(DeviceId disk) {
    PostWindowMessage(&frame_, kMarkFailedMembers, 0, DeviceIdParam(disk));
}

bool FrameFailureMonitor::SendAutoRebuild(const FailureEvent& record) {
    // Sent, since the message carries the address of the caller's record and its result is needed
    // here.
    return SendWindowMessage(&frame_, kAutoRebuild, 0, reinterpret_cast<intptr_t>(&record));
}

void FrameFailureMonitor::StartRebuild(DeviceId mirror) {
    QWidget* view = frame_.mainView();
    if (!view) return;
    const auto kind = static_cast<uintptr_t>(MirrorKind::Rebuild);
    // While the rebuild question is being answered the start is sent and handled before going on;
    // at other times it is posted. Without a main view the request is dropped.
    if (sendingStart_)
        SendWindowMessage(view, kStartMirrorTask, kind, DeviceIdParam(mirror));
    else
        PostWindowMessage(view, kStartMirrorTask, kind, DeviceIdParam(mirror));
}

void FrameFailureMonitor::OfferAddDisk(DeviceId disk) {
    if (addDiskOffer_) addDiskOffer_(disk);
}

void FrameFailureMonitor::AskRebuild(DeviceId mirror) {
    // The mirror travels in wParam, where the handler set in Start() reads it.
    PostWindowMessage(&frame_, kAskRebuild, static_cast<uintptr_t>(mirror), 0);
}

void FrameFailureMonitor::RefreshTrees() {
    if (frame_.treePane()) frame_.treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    frame_.RecomputeAvailability();
}

void FrameFailureMonitor::AlertingLeftToOwner(const std::string& text) {
    if (QStatusBar* bar = frame_.statusBar()) bar->showMessage(QString::fromStdString(text));
}

void FrameFailureMonitor::BringUp() {
    // Also out of the tray: the pop-up is owned by the frame.
    frame_.BringToFront();
}

void FrameFailureMonitor::OnCriticalPopup(WindowMessageEvent& message) {
    auto* popup = dynamic_cast<CriticalPopupMessage*>(&message);
    if (!popup) return;
    popups_.push_back(popup->text());
    // With pop-up A open, B arriving is only queued; the loop already running in ShowPopups shows
    // it after A. Without the test B would open a second box over the first.
    if (!popupOpen_) ShowPopups();
}

void FrameFailureMonitor::ShowPopups() {
    popupOpen_ = true;
    // Pop-ups posted while one is open join the queue and come after it.
    while (!popups_.empty()) {
        // Copied and removed before the box opens, as the queue can grow while it waits for an
        // answer.
        const QString text = popups_.front();
        popups_.pop_front();
        BringUp();
        frame_.interaction().Tell(kCriticalPopupCaption, text.toStdString(), PromptIcon::Error);
        // Closing a box silences the alarm, even with more pop-ups still waiting.
        alarm_.Stop();
    }
    popupOpen_ = false;
}

}  // namespace arvenza::console
