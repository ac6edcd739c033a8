/*
 * Asks the login manager over the system bus to reboot. The result is 1 when the call succeeded
 * and 0 otherwise, with the reason left in lastError_. Callers reach the service through one
 * replaceable slot.
 */
#include "app/restart_service.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "app/login_manager.h"

namespace arvenza::console {

int LoginManagerRestart::RestartComputer() {
    // Tested before the bus is touched; a variable that is set but empty does not block the
    // restart.
    if (!qEnvironmentVariableIsEmpty(kNoRestartVariable)) {
        lastError_ = "restart disabled by " + std::string(kNoRestartVariable);
        return 0;
    }
    QDBusInterface manager(kLoginManagerService, kLoginManagerPath, kLoginManagerInterface,
                           QDBusConnection::systemBus());
    if (!manager.isValid()) {
        lastError_ = manager.lastError().message().toStdString();
        return 0;
    }
    // Reboot(interactive = true): polkit may ask the user to authenticate.
    const QDBusReply<void> reply = manager.call(QStringLiteral("Reboot"), true);
    if (!reply.isValid()) {
        lastError_ = reply.error().message().toStdString();
        return 0;
    }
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

// The previous service is destroyed here, so a reference from CurrentRestartService must not be
// kept across this call. Installing null makes the next lookup create a LoginManagerRestart again.
void InstallRestartService(std::unique_ptr<RestartService> service) { Slot() = std::move(service); }

}  // namespace arvenza::console
