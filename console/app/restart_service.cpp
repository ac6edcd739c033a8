#include "app/restart_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

#include "app/login_manager.h"

namespace arvenza::console {

namespace {
Q_LOGGING_CATEGORY(lcRestart, "arvenza.restart", QtInfoMsg)
}

int LoginManagerRestart::RestartComputer() {
    if (!qEnvironmentVariableIsEmpty(kNoRestartVariable)) {
        lastError_ = "restart disabled by " + std::string(kNoRestartVariable);
        return 0;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        lastError_ = bus.lastError().message().toStdString();
        return 0;
    }
    // Reboot(interactive = true): the desktop's authentication agent may ask
    // for an administrator's password. The call is sent without waiting, as
    // the platform's own restart request returns at once; a refusal arrives
    // later and is only logged (the caller has said its piece already).
    QDBusMessage call = QDBusMessage::createMethodCall(kLoginManagerService, kLoginManagerPath,
                                                       kLoginManagerInterface, QStringLiteral("Reboot"));
    call << true;
    call.setInteractiveAuthorizationAllowed(true);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* done) {
        if (done->isError()) qCWarning(lcRestart) << "restart refused:" << done->error().message();
        done->deleteLater();
    });
    return 1;
}

namespace {
std::unique_ptr<RestartService>& Slot() {
    static std::unique_ptr<RestartService> service;
    return service;
}
}  // namespace

RestartService& CurrentRestartService() {
    if (!Slot()) Slot() = std::make_unique<LoginManagerRestart>();
    return *Slot();
}

void InstallRestartService(std::unique_ptr<RestartService> service) { Slot() = std::move(service); }

}  // namespace arvenza::console
