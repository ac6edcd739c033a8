// The failure alarm: from a critical event until the first critical pop-up
// is closed, a 600 Hz beep of 400 ms every second. One timer, restarted by
// every further event. The sound itself is behind Beeper so tests count
// beeps; the console's beeper plays a generated tone through the default
// audio output and falls back to the display's bell where there is none,
// rung at the same pitch and length (display_bell.h).
// Nothing here blocks the GUI thread: the tone plays from a buffer.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

namespace arvenza::console {

inline constexpr int kAlarmTimerId = 1;  // the frame's timer id 1
inline constexpr int kAlarmPeriodMs = 1000;
inline constexpr int kAlarmToneHz = 600;
inline constexpr int kAlarmToneMs = 400;

class Beeper {
public:
    virtual ~Beeper() = default;
    // Returns at once; the sound plays on.
    virtual void Beep(int frequencyHz, int durationMs) = 0;
};

// A generated tone on the default audio output, else QApplication::beep().
std::unique_ptr<Beeper> MakeToneBeeper(QObject* parent);

class Alarm : public QObject {
    Q_OBJECT
public:
    explicit Alarm(QObject* parent = nullptr);
    ~Alarm() override;

    // Starts beeping, or restarts the one-second period when already on.
    void Start();
    void Stop();
    bool beeping() const { return timer_.isActive(); }

    // Tests put their own beeper here; the default is made at the first beep.
    void SetBeeper(std::unique_ptr<Beeper> beeper) { beeper_ = std::move(beeper); }

private:
    void Tick();

    QTimer timer_;
    std::unique_ptr<Beeper> beeper_;
};

}  // namespace arvenza::console
