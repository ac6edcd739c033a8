// The status bar's "CAP", "NUM" and "SCRL" panes. Qt cannot tell the state
// of the lock keys, so it is asked of the display server's keyboard
// extension (X11), which also knows it on remote and virtual displays.
// The server tells every change of them, so the panes follow its events
// and nothing is polled. Elsewhere the keyboard lights the kernel exports
// (/sys/class/leds/*::capslock etc.) stand in, read twice a second; they are
// looked up once, so a machine without them costs nothing while the console
// sits idle. Without either source the panes stay empty.
#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace arvenza::console {

enum class LockKey { Caps, Num, Scroll };

struct LockStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const LockStates&) const = default;
};

// Where the state of the lock keys is read. Called on the GUI thread.
class LockStateSource {
public:
    virtual ~LockStateSource() = default;
    // The state now, or nothing when it cannot be read at the moment.
    virtual std::optional<LockStates> Read() = 0;
    // A source that learns of changes by itself calls `changed` (on the GUI
    // thread, outside any read) after each one and returns true; the panes
    // then read only then. False: the panes poll.
    virtual bool WatchChanges(std::function<void()> changed) {
        (void)changed;
        return false;
    }
};

// The X11 keyboard extension's indicators "Caps Lock", "Num Lock" and
// "Scroll Lock" on the display Qt talks to; null when the console does not
// run on X11 or the server offers none of them.
std::unique_ptr<LockStateSource> DisplayServerLockSource();

// The kernel's keyboard lights below `ledsFolder` (any keyboard's light
// counts). The folder is searched once, at construction; a light whose file
// cannot be read any more is dropped and not tried again.
class LedFileLockSource final : public LockStateSource {
public:
    explicit LedFileLockSource(const QString& ledsFolder = QStringLiteral("/sys/class/leds"));
    bool HasLights() const { return !lights_.empty(); }
    std::optional<LockStates> Read() override;

private:
    std::vector<std::pair<LockKey, QString>> lights_;  // key and its brightness file
};

// The display server, else the LED files when there are any, else null.
std::unique_ptr<LockStateSource> DefaultLockStateSource();

class LockKeyIndicators : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 500;

    explicit LockKeyIndicators(QWidget* owner, std::unique_ptr<LockStateSource> source = DefaultLockStateSource());
    QLabel* caps() const { return caps_; }
    QLabel* num() const { return num_; }
    QLabel* scroll() const { return scroll_; }
    // False when there is no source (the panes stay empty) or the source
    // tells its changes.
    bool polling() const { return timer_.isActive(); }
    void Update();

private:
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    std::unique_ptr<LockStateSource> source_;
    QTimer timer_;
};

}  // namespace arvenza::console
