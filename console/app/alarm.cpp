/*
 * Sounds a repeating beep: a timer calls Tick, which makes a beeper on first use and hands it the
 * fixed pitch and length. The default beeper computes a sine wave as 16-bit mono samples, keeps it
 * for later beeps and lets an audio sink pull it from a memory buffer. When the sink could not be
 * set up or has failed, the display bell rings instead.
 */
#include "app/alarm.h"

#include "app/display_bell.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <cmath>
#include <numbers>

namespace arvenza::console {

namespace {

constexpr int kSampleRate = 22050;
// The peak is about 13107 of the 32767 that a 16-bit sample can hold, so the cast in ToneSamples
// cannot overflow.
constexpr double kAmplitude = 0.4 * 32767;
// Short fades at both ends keep the tone from clicking.
constexpr int kFadeSamples = kSampleRate / 200;

QByteArray ToneSamples(int frequencyHz, int durationMs) {
    // For 400 ms this gives 22050 * 400 / 1000 = 8820 samples, or 17640 bytes. The product is an
    // int, so durations must stay below about 97 seconds.
    const int count = kSampleRate * durationMs / 1000;
    QByteArray data(count * static_cast<int>(sizeof(int16_t)), Qt::Uninitialized);
    auto* samples = reinterpret_cast<int16_t*>(data.data());
    for (int i = 0; i < count; ++i) {
        // The fade is 110 samples long, about 5 ms: sample 0 is silent, sample 55 has half the
        // volume, and from sample 110 the factor is 1 until the same ramp runs down to the last
        // sample.
        const double fade = std::min({1.0, double(i) / kFadeSamples, double(count - 1 - i) / kFadeSamples});
        samples[i] = static_cast<int16_t>(kAmplitude * fade *
                                          std::sin(2 * std::numbers::pi * frequencyHz * i / kSampleRate));
    }
    return data;
}

class ToneBeeper final : public Beeper {
public:
    explicit ToneBeeper(QObject* parent) : parent_(parent) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // Both early returns leave sink_ null, which Beep takes as the sign to ring the bell.
        if (device.isNull()) return;
        QAudioFormat format;
        format.setSampleRate(kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return;
        // Sink and buffer belong to the parent object, which deletes them; this class does not.
        sink_ = new QAudioSink(device, format, parent_);
        buffer_ = new QBuffer(parent_);
    }

    void Beep(int frequencyHz, int durationMs) override {
        if (!sink_ || sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
            RingDisplayBell(frequencyHz, durationMs);
            return;
        }
        if (tone_.isEmpty() || frequencyHz != frequency_ || durationMs != duration_) {
            tone_ = ToneSamples(frequencyHz, durationMs);
            frequency_ = frequencyHz;
            duration_ = durationMs;
        }
        // The order matters: the sink must let go of the buffer before it is closed, and QBuffer
        // accepts new data only while closed. Reopening also puts the read position back at the
        // start, and a tone still playing is cut off.
        sink_->stop();
        buffer_->close();
        buffer_->setData(tone_);
        buffer_->open(QIODevice::ReadOnly);
        sink_->start(buffer_);  // pulls from the buffer on its own; returns at once
    }

private:
    QObject* parent_;
    QAudioSink* sink_ = nullptr;
    QBuffer* buffer_ = nullptr;
    QByteArray tone_;
    int frequency_ = 0;
    int duration_ = 0;
};

}  // namespace

std::unique_ptr<Beeper> MakeToneBeeper(QObject* parent) { return std::make_unique<ToneBeeper>(parent); }

Alarm::Alarm(QObject* parent) : QObject(parent) {
    timer_.setInterval(kAlarmPeriodMs);
    connect(&timer_, &QTimer::timeout, this, &Alarm::Tick);
}

Alarm::~Alarm() = default;

// The first beep comes one full period after this call, not at once.
void Alarm::Start() { timer_.start(); }

void Alarm::Stop() { timer_.stop(); }

void Alarm::Tick() {
    if (!beeper_) beeper_ = MakeToneBeeper(this);
    beeper_->Beep(kAlarmToneHz, kAlarmToneMs);
}

}  // namespace arvenza::console
