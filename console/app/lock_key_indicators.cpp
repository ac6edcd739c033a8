/*
 * Shows each lock key's name in a status bar pane while the key is on and blanks the pane while it
 * is off. The states come from one source, chosen at construction: either it announces changes
 * itself or a timer polls it, and both ways end in Update. The source based on light files finds
 * its files once and then only ever loses entries.
 */
#include "app/lock_key_indicators.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>

#include <algorithm>

namespace arvenza::console {

namespace {

constexpr int kPanePadding = 12;
constexpr qint64 kBrightnessReadBytes = 16;

const char* LightSuffix(LockKey key) {
    switch (key) {
        case LockKey::Caps: return "capslock";
        case LockKey::Num: return "numlock";
        case LockKey::Scroll: return "scrolllock";
    }
    return "";
}

bool& StateOf(LockStates& states, LockKey key) {
    switch (key) {
        case LockKey::Caps: return states.caps;
        case LockKey::Num: return states.num;
        case LockKey::Scroll: return states.scroll;
    }
    return states.caps;
}

QLabel* MakePane(QWidget* owner, const QString& text) {
    auto* pane = new QLabel(owner);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // As wide as its text so the bar does not jump when a light changes.
    pane->setMinimumWidth(QFontMetrics(pane->font()).horizontalAdvance(text) + kPanePadding);
    // The text is kept on the label because Show blanks the label itself when the key is off.
    pane->setProperty("indicatorText", text);
    return pane;
}

void Show(QLabel* pane, bool on) { pane->setText(on ? pane->property("indicatorText").toString() : QString()); }

}  // namespace

LedFileLockSource::LedFileLockSource(const QString& ledsFolder) {
    const QDir folder(ledsFolder);
    if (!folder.exists()) return;
    for (LockKey key : {LockKey::Caps, LockKey::Num, LockKey::Scroll}) {
        // The pattern matches folder names such as "input3::capslock", so several keyboards can
        // each add a light for the same key.
        const QStringList lights =
            folder.entryList({QStringLiteral("*::") + LightSuffix(key)}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& light : lights) {
            const QString brightness = folder.filePath(light + QStringLiteral("/brightness"));
            if (QFile::exists(brightness)) lights_.emplace_back(key, brightness);
        }
    }
}

std::optional<LockStates> LedFileLockSource::Read() {
    LockStates states;
    std::vector<size_t> gone;
    for (size_t i = 0; i < lights_.size(); ++i) {
        QFile brightness(lights_[i].second);
        if (!brightness.open(QIODevice::ReadOnly)) {
            gone.push_back(i);  // the keyboard went away
            continue;
        }
        // Flags start false and are only ever set, so one lit keyboard is enough: readings of 0
        // and 1 for Caps give on. Text that is not a number counts as 0.
        if (brightness.read(kBrightnessReadBytes).trimmed().toInt() > 0) StateOf(states, lights_[i].first) = true;
    }
    // Erasing from the highest index down keeps the remaining indices valid: with 1 and 3 gone,
    // removing 1 first would move entry 3 to position 2.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) lights_.erase(lights_.begin() + static_cast<long>(*it));
    return states;
}

std::unique_ptr<LockStateSource> DefaultLockStateSource() {
    if (auto server = DisplayServerLockSource()) return server;
    auto files = std::make_unique<LedFileLockSource>();
    if (files->HasLights()) return files;
    return nullptr;
}

LockKeyIndicators::LockKeyIndicators(QWidget* owner, std::unique_ptr<LockStateSource> source)
    : QObject(owner),
      caps_(MakePane(owner, QStringLiteral("CAP"))),
      num_(MakePane(owner, QStringLiteral("NUM"))),
      scroll_(MakePane(owner, QStringLiteral("SCRL"))),
      source_(std::move(source)) {
    if (!source_) return;
    // The queued call runs Update later from the event loop, not inside the source's callback, and
    // Qt drops it if this object is destroyed first.
    const bool told = source_->WatchChanges(
        [this] { QMetaObject::invokeMethod(this, &LockKeyIndicators::Update, Qt::QueuedConnection); });
    if (!told) {
        connect(&timer_, &QTimer::timeout, this, &LockKeyIndicators::Update);
        timer_.start(kPollMs);
    }
    // Neither way reports the present state at once, so the panes are filled here. Watching starts
    // before this read, so a change in between is not missed.
    Update();
}

void LockKeyIndicators::Update() {
    if (!source_) return;
    const std::optional<LockStates> states = source_->Read();
    if (!states) return;  // keep what is shown until the next read works
    Show(caps_, states->caps);
    Show(num_, states->num);
    Show(scroll_, states->scroll);
}

}  // namespace arvenza::console
