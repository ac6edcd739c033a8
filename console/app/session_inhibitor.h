// Keeping the machine from shutting down or suspending while mirror tasks or
// verifications run. On Linux the login manager's inhibitor lock stands in
// for refusing the session-end and query-suspend messages: while the lock is
// held, shutdown and sleep are refused ("block"); it is released as soon as
// the last task ends.
#pragma once

#include <QString>

#include <memory>

namespace arvenza::console {

class SessionInhibitor {
public:
    virtual ~SessionInhibitor() = default;
    // Takes the lock when it is not held; false when it could not be taken.
    virtual bool Hold(const QString& why) = 0;
    virtual void Release() = 0;
    virtual bool Held() const = 0;
};

class LoginManagerInhibitor final : public SessionInhibitor {
public:
    LoginManagerInhibitor();
    ~LoginManagerInhibitor() override;
    bool Hold(const QString& why) override;
    void Release() override;
    bool Held() const override;

private:
    struct Lock;
    struct Retry;
    std::unique_ptr<Lock> lock_;
    std::unique_ptr<Retry> retry_;
};

// Records what was asked; for tests and for desktops without a login manager.
class RecordingInhibitor final : public SessionInhibitor {
public:
    bool Hold(const QString& why) override {
        held_ = true;
        lastReason = why;
        ++holds;
        return true;
    }
    void Release() override {
        if (held_) ++releases;
        held_ = false;
    }
    bool Held() const override { return held_; }
    QString lastReason;
    int holds = 0;
    int releases = 0;

private:
    bool held_ = false;
};

}  // namespace arvenza::console
