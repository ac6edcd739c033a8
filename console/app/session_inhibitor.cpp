/*
 * Takes and drops the login manager's block on shutdown and sleep over the system bus. Hold asks
 * for a file descriptor and keeps it in lock_, whose presence is what Held reports. A failed
 * request starts a timer that makes later Hold calls fail at once for a while.
 */
#include "app/session_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>

#include "common/command_strings.h"
#include "app/login_manager.h"

namespace arvenza::console {

namespace {
// A login manager that did not answer is asked again only after this long,
// so a desktop without one is not asked every second.
constexpr qint64 kRetryAfterMs = 30000;
// Hold blocks its caller during the call, so this bounds the stall.
constexpr int kCallTimeoutMs = 3000;
}  // namespace

struct LoginManagerInhibitor::Lock {
    QDBusUnixFileDescriptor descriptor;  // the lock lasts while this is open
};

struct LoginManagerInhibitor::Retry {
    QElapsedTimer sinceFailure;
};

LoginManagerInhibitor::LoginManagerInhibitor() : retry_(std::make_unique<Retry>()) {}
// Defined here because unique_ptr can delete Lock and Retry only where they are complete types.
LoginManagerInhibitor::~LoginManagerInhibitor() = default;

bool LoginManagerInhibitor::Hold(const QString& why) {
    // While held, a new `why` is ignored.
    if (lock_) return true;
    // The timer is invalid until a first failure; after one, a call 29999 ms later returns false,
    // one at 30000 asks again.
    if (retry_->sinceFailure.isValid() && retry_->sinceFailure.elapsed() < kRetryAfterMs) return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kLoginManagerService, kLoginManagerPath,
                                                           kLoginManagerInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("shutdown:sleep") << QString(kConsoleTitle) << why << QStringLiteral("block");
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            if (descriptor.isValid()) {
                lock_ = std::make_unique<Lock>();
                lock_->descriptor = descriptor;
                retry_->sinceFailure.invalidate();
                return true;
            }
        }
    }
    // No bus, an error reply and an invalid descriptor all end here.
    retry_->sinceFailure.start();
    return false;
}

void LoginManagerInhibitor::Release() { lock_.reset(); }

bool LoginManagerInhibitor::Held() const { return lock_ != nullptr; }

}  // namespace arvenza::console
