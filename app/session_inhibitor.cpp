/*
 * Blocks shutdown and sleep by holding a file descriptor obtained from the login manager. Hold
 * acquires it, and Release or destruction closes it, which ends the block.
 */
#include "app/session_inhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include "app/command_strings.h"
#include "app/login_manager.h"

namespace arvenza::console {

struct LoginManagerInhibitor::Lock {
    QDBusUnixFileDescriptor descriptor;  // the lock lasts while this is open
};

LoginManagerInhibitor::LoginManagerInhibitor() = default;
LoginManagerInhibitor::~LoginManagerInhibitor() = default;

bool LoginManagerInhibitor::Hold(const QString& why) {
    // A second Hold keeps the first lock and its reason, so a single Release ends the block
    // however often Hold was called.
    if (lock_) return true;
    QDBusInterface manager(kLoginManagerService, kLoginManagerPath, kLoginManagerInterface,
                           QDBusConnection::systemBus());
    if (!manager.isValid()) return false;
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call(QStringLiteral("Inhibit"), QStringLiteral("shutdown:sleep"), QString(kConsoleTitle), why,
                     QStringLiteral("block"));
    if (!reply.isValid() || !reply.value().isValid()) return false;
    lock_ = std::make_unique<Lock>();
    // This copy keeps the descriptor open after the reply goes out of scope.
    lock_->descriptor = reply.value();
    return true;
}

void LoginManagerInhibitor::Release() { lock_.reset(); }

bool LoginManagerInhibitor::Held() const { return lock_ != nullptr; }

}  // namespace arvenza::console
