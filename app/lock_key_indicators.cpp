/*
 * Polls the keyboard lights with a timer and mirrors them in three status bar panes. Update asks
 * LockLightOn about each key in turn, and Show then writes or clears that pane's text. MakePane
 * stores the text on the label itself as a property, so blanking a pane loses nothing.
 */
#include "app/lock_key_indicators.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>

namespace arvenza::console {

namespace {

constexpr int kPollMs = 500;

const char* LightSuffix(LockKey key) {
    switch (key) {
        case LockKey::Caps: return "capslock";
        case LockKey::Num: return "numlock";
        case LockKey::Scroll: return "scrolllock";
    }
    return "";
}

QLabel* MakePane(QWidget* owner, const QString& text) {
    auto* pane = new QLabel(owner);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // As wide as its text so the bar does not jump when a light changes.
    pane->setMinimumWidth(QFontMetrics(pane->font()).horizontalAdvance(text) + 12);
    pane->setProperty("indicatorText", text);
    return pane;
}

void Show(QLabel* pane, bool on) { pane->setText(on ? pane->property("indicatorText").toString() : QString()); }

}  // namespace

bool LockLightOn(LockKey key, const QString& ledsFolder) {
    const QDir folder(ledsFolder);
    // With two keyboards, input3::capslock and input7::capslock both match "*::capslock", and one
    // lit light among them is enough.
    const QStringList lights =
        folder.entryList({QStringLiteral("*::") + LightSuffix(key)}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& light : lights) {
        QFile brightness(folder.filePath(light + QStringLiteral("/brightness")));
        // A light that cannot be opened, for example because its keyboard was just unplugged, is
        // skipped and the others still count.
        if (!brightness.open(QIODevice::ReadOnly)) continue;
        // The file holds text such as "1" and a newline; toInt yields 0 for text that is not a
        // number, which reads as off.
        if (brightness.read(16).trimmed().toInt() > 0) return true;
    }
    return false;
}

LockKeyIndicators::LockKeyIndicators(QWidget* owner)
    : QObject(owner),
      caps_(MakePane(owner, QStringLiteral("CAP"))),
      num_(MakePane(owner, QStringLiteral("NUM"))),
      scroll_(MakePane(owner, QStringLiteral("SCRL"))) {
    connect(&timer_, &QTimer::timeout, this, &LockKeyIndicators::Update);
    timer_.start(kPollMs);
    // The timer first fires after a full interval, so the panes are filled once here.
    Update();
}

void LockKeyIndicators::Update() {
    Show(caps_, LockLightOn(LockKey::Caps));
    Show(num_, LockLightOn(LockKey::Num));
    Show(scroll_, LockLightOn(LockKey::Scroll));
}

}  // namespace arvenza::console
