// One console per user and desktop: a lock file says an instance runs, a
// local socket beside it lets a second start ask the first to come to the
// front. Both live in the user's private run-time folder and carry the user
// id and the desktop (the display server, else the login session) in their
// name, so two users never meet and a second session or remote display of
// the same user gets a console of its own.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace arvenza::console {

inline constexpr const char* kInstanceVariable = "ARVENZA_INSTANCE";

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,             // this process is the console; it listens for activations
        ActivatedOther,    // another console runs and was asked to come to the front
        OtherUnreachable,  // another console holds the lock but did not answer
        Failed,            // the lock could not be taken or checked
    };

    // `name` is the instance name without folder; empty uses DefaultName().
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "arvenza-<uid>-<desktop>", or the value of ARVENZA_INSTANCE when that
    // is set.
    static QString DefaultName();
    // The desktop part of the name for the platform plugin in use (Qt's
    // platform name) and the environment `variable` reads.
    static QString DesktopKey(const QString& platform, const std::function<QString(const char*)>& variable);

    // Takes the lock, or asks the holder to activate; waits at most
    // `answerWaitMs` for a starting first instance to listen.
    Outcome Claim(int answerWaitMs = 3000);

    QString lockPath() const { return lockPath_; }
    QString serverPath() const { return serverPath_; }

signals:
    // A second start asked this console to restore and raise its window.
    void activationRequested();

private:
    bool Listen();
    bool AskHolderToActivate(int answerWaitMs);
    void ReadRequest(class QLocalSocket* socket);

    QString lockPath_;
    QString serverPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace arvenza::console
