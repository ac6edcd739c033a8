#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace arvenza::console {

namespace {

constexpr const char* kActivateRequest = "activate\n";
constexpr int kRetryPauseMs = 50;
constexpr int kWriteWaitMs = 1000;

QString RunTimeFolder() {
    // XDG_RUNTIME_DIR is private to the user (mode 0700); Qt falls back to a
    // private folder of its own when the variable is missing.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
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
    return QStringLiteral("arvenza-%1").arg(static_cast<qulonglong>(getuid()));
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
