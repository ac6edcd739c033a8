#include "app/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace arvenza::console {

namespace {

constexpr const char* kApplicationName = "Vantrel Arvenza";
constexpr const char* kIconName = "arvenza";
constexpr unsigned char kUrgencyCritical = 2;
// The server's default time-out; critical notifications stay until closed.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

void DesktopNotifier::NotifyCritical(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                       kNotificationsInterface, "Notify");
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue(kUrgencyCritical));
    hints.insert("category", QStringLiteral("device.error"));
    hints.insert("desktop-entry", QStringLiteral("arvenza"));
    // Every failure gets a notification of its own: two disks failing must
    // not show as one.
    call << QString::fromLatin1(kApplicationName) << 0u << QString::fromLatin1(kIconName) << summary << body
         << QStringList() << hints << kServerDefaultTimeout;
    bus.asyncCall(call);
}

}  // namespace arvenza::console
