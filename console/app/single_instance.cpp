#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace arvenza::console {

namespace {

constexpr const char* kActivateRequest = "activate\n";
constexpr int kRetryPauseMs = 50;
constexpr int kWriteWaitMs = 1000;
// The socket path must stay below the platform's limit (108 bytes).
constexpr qsizetype kMaxDesktopKeyLength = 32;

QString RunTimeFolder() {
    // XDG_RUNTIME_DIR is private to the user (mode 0700); Qt falls back to a
    // private folder of its own when the variable is missing.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

// ":0.1" and "unix:0" are the display ":0": one desktop, whatever screen.
QString X11DisplayWithoutScreen(QString display) {
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return display;
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon);
    if (dot > colon) display.truncate(dot);
    if (display.startsWith(QLatin1String("unix:"))) display.remove(0, 4);
    return display;
}

// Outside text in a file name: only letters, digits, '.', '-' and '_', and
// short enough for a socket path; a long value is replaced by its digest.
QString FileNameSafe(const QString& text) {
    QString safe;
    for (const QChar c : text) {
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') ||
                           c == QLatin1Char('-') || c == QLatin1Char('_');
        safe += plain ? c : QLatin1Char('_');
    }
    if (safe.size() <= kMaxDesktopKeyLength) return safe;
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("h") + QString::fromLatin1(digest.left(kMaxDesktopKeyLength - 1));
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent) {
    const QString instance = name.isEmpty() ? DefaultName() : name;
    const QString folder = RunTimeFolder();
    lockPath_ = folder + "/" + instance + ".lock";
    serverPath_ = folder + "/" + instance + ".socket";
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_) lock_->unlock();
}

QString SingleInstance::DefaultName() {
    const QString chosen = qEnvironmentVariable(kInstanceVariable);
    if (!chosen.isEmpty()) return chosen;
    const QString desktop =
        DesktopKey(QGuiApplication::platformName(), [](const char* name) { return qEnvironmentVariable(name); });
    return QStringLiteral("arvenza-%1-%2").arg(static_cast<qulonglong>(getuid())).arg(desktop);
}

QString SingleInstance::DesktopKey(const QString& platform, const std::function<QString(const char*)>& variable) {
    QString key;
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QString display = variable("WAYLAND_DISPLAY");
        key = QStringLiteral("wayland-") + (display.isEmpty() ? QStringLiteral("wayland-0") : display);
    } else if (platform == QLatin1String("xcb") && !variable("DISPLAY").isEmpty()) {
        key = QStringLiteral("x11-") + X11DisplayWithoutScreen(variable("DISPLAY"));
    } else if (!variable("XDG_SESSION_ID").isEmpty()) {
        key = QStringLiteral("session-") + variable("XDG_SESSION_ID");
    } else {
        key = platform.isEmpty() ? QStringLiteral("desktop") : platform;
    }
    return FileNameSafe(key);
}

SingleInstance::Outcome SingleInstance::Claim(int answerWaitMs) {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // No age limit: a lock is stale only when its process is gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        return Listen() ? Outcome::First : Outcome::Failed;
    }
    if (lock_->error() != QLockFile::LockFailedError) return Outcome::Failed;
    lock_.reset();
    return AskHolderToActivate(answerWaitMs) ? Outcome::ActivatedOther : Outcome::OtherUnreachable;
}

bool SingleInstance::Listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left at this path belongs to a dead instance.
    QLocalServer::removeServer(serverPath_);
    if (!server_->listen(serverPath_)) return false;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
            if (socket->bytesAvailable() > 0) ReadRequest(socket);
        }
    });
    return true;
}

void SingleInstance::ReadRequest(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(64);
        if (line == kActivateRequest) emit activationRequested();
    }
    // Anything else is ignored; a request never needs more than one short line.
    if (socket->bytesAvailable() > 256) socket->abort();
}

bool SingleInstance::AskHolderToActivate(int answerWaitMs) {
    const QDeadlineTimer deadline(answerWaitMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(serverPath_);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivateRequest);
            const bool written = socket.waitForBytesWritten(kWriteWaitMs);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteWaitMs);
            return written;
        }
        // The first instance may hold the lock but not listen yet.
        QThread::msleep(kRetryPauseMs);
    } while (!deadline.hasExpired());
    return false;
}

}  // namespace arvenza::console
