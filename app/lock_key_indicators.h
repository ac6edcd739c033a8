// The status bar's "CAP", "NUM" and "SCRL" panes. Qt cannot tell the state
// of the lock keys, so the keyboard lights the kernel exports
// (/sys/class/leds/*::capslock etc., readable by every user) are read twice
// a second; an indicator shows its text while its light is on. Without
// those files (no keyboard, another platform) the panes stay empty.
#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <QTimer>

namespace arvenza::console {

enum class LockKey { Caps, Num, Scroll };

// True when a light of `key` is on below `ledsFolder`.
bool LockLightOn(LockKey key, const QString& ledsFolder = QStringLiteral("/sys/class/leds"));

class LockKeyIndicators : public QObject {
    Q_OBJECT
public:
    explicit LockKeyIndicators(QWidget* owner);
    QLabel* caps() const { return caps_; }
    QLabel* num() const { return num_; }
    QLabel* scroll() const { return scroll_; }
    void Update();

private:
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QTimer timer_;
};

}  // namespace arvenza::console
