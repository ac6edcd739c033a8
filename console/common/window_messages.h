// The console's own window messages as Qt custom events.
//
// Each message keeps its number (WM_USER + n, e.g. WM_FAILURE_EVENT = 1131).
// Qt reserves event types from QEvent::User (1000) up for programs, so a
// message travels as the event type QEvent::User + n: the offset n above
// WM_USER is kept, the base moves from WM_USER (0x400) to QEvent::User.
//   WM_FAILURE_EVENT = 1131 = WM_USER + 107  ->  QEvent::Type(1000 + 107)
// MessageOf() maps back, so logs and tests can name the program's number.
//
// How a message was delivered stays as it was: a posted message is posted
// (QCoreApplication::postEvent, queued, Qt takes ownership of the event and
// deletes it after delivery, so a heap payload inside the event is released
// on every path), a sent message is sent (QCoreApplication::sendEvent, the
// receiver runs before the sender goes on; the event lives on the stack).
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <cstdint>
#include <memory>

#include "driver/driver_api.h"

namespace arvenza::console {

inline constexpr int kWmUser = 0x400;

enum WindowMessage : int {
    kRealizePalette = kWmUser + 100,      // 0x464  frame -> views (unused on Qt: no palettes)
    kAutoRebuild = kWmUser + 106,         // 0x46A  frame -> itself, sent
    kFailureEvent = kWmUser + 107,        // 0x46B  monitor thread -> frame, posted
    kRedrawPanel = kWmUser + 109,         // 0x46D  trees -> main view
    kStartMirrorTask = kWmUser + 110,     // 0x46E  commands, dialogs, alerts -> main view
    kAbortMirrorTask = kWmUser + 111,     // 0x46F  command 32817, Abort button -> main view
    kVerifyProgress = kWmUser + 112,      // 0x470  verification task -> main view
    kStartVerify = kWmUser + 113,         // 0x471  command 32816 -> main view
    kCriticalPopup = kWmUser + 114,       // 0x472  frame -> itself, posted
    kOfferDuplication = kWmUser + 115,    // 0x473  start-up -> main view, sent
    kAskRebuild = kWmUser + 116,          // 0x474  frame -> itself, posted
    kCheckArrays = kWmUser + 117,         // 0x475  start-up -> main view, posted
    kMarkFailedMembers = kWmUser + 118,   // 0x476  frame, main view -> frame, posted
    kOfferAddDisk = kWmUser + 119,        // 0x477  main view -> itself, posted
};

// The tray icon's callback number. Qt's tray delivers its notifications as
// signals, so this number names the tray's messages only in comments and logs.
inline constexpr int kTrayCallbackMessage = kWmUser + 100;

constexpr QEvent::Type EventTypeOf(WindowMessage message) {
    return static_cast<QEvent::Type>(QEvent::User + (message - kWmUser));
}

constexpr int MessageOf(QEvent::Type type) { return static_cast<int>(type) - QEvent::User + kWmUser; }

constexpr bool IsWindowMessage(QEvent::Type type) {
    const int offset = static_cast<int>(type) - QEvent::User;
    return offset >= kRealizePalette - kWmUser && offset <= kOfferAddDisk - kWmUser;
}

// A message with the two parameters of the original: wParam unsigned,
// lParam signed, both pointer-wide. DeviceIds travel in lParam as their
// 32-bit value (DEVICE_ID_NONE stays 0xFFFFFFFF).
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(WindowMessage message, uintptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(EventTypeOf(message)), message_(message), wParam_(wParam), lParam_(lParam) {}

    WindowMessage message() const { return message_; }
    uintptr_t wParam() const { return wParam_; }
    intptr_t lParam() const { return lParam_; }
    DeviceId deviceId() const { return static_cast<DeviceId>(static_cast<uintptr_t>(lParam_)); }

private:
    WindowMessage message_;
    uintptr_t wParam_;
    intptr_t lParam_;
};

// WM_FAILURE_EVENT: the heap copy of the driver's record travels inside the
// event; the event owns it. The receiver hands a non-zero extraData token
// back to the driver (Driver::ReleaseEventData) before the event goes.
class FailureEventMessage : public WindowMessageEvent {
public:
    explicit FailureEventMessage(const FailureEvent& record) : WindowMessageEvent(kFailureEvent), record_(record) {}
    FailureEvent& record() { return record_; }
    const FailureEvent& record() const { return record_; }

private:
    FailureEvent record_;
};

// WM_CRITICAL_POPUP: the pop-up's text, owned by the event.
class CriticalPopupMessage : public WindowMessageEvent {
public:
    explicit CriticalPopupMessage(QString text) : WindowMessageEvent(kCriticalPopup), text_(std::move(text)) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Posted: queued, returns at once; Qt owns and deletes the event.
inline void PostWindowMessage(QObject* receiver, WindowMessage message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    QCoreApplication::postEvent(receiver, new WindowMessageEvent(message, wParam, lParam));
}

inline void PostWindowMessage(QObject* receiver, std::unique_ptr<WindowMessageEvent> event) {
    QCoreApplication::postEvent(receiver, event.release());
}

// Sent: the receiver handles it before this returns; the result is whether
// the receiver accepted the event (a handler that did its work accepts it).
inline bool SendWindowMessage(QObject* receiver, WindowMessage message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    WindowMessageEvent event(message, wParam, lParam);
    event.setAccepted(false);
    QCoreApplication::sendEvent(receiver, &event);
    return event.isAccepted();
}

inline intptr_t DeviceIdParam(DeviceId id) { return static_cast<intptr_t>(static_cast<uintptr_t>(id)); }

}  // namespace arvenza::console
