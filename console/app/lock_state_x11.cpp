// The lock keys' state from the X11 keyboard extension. Kept apart: the
// X11 headers define macros (None, Bool, Status, ...) that clash with Qt's.
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include "app/lock_key_indicators.h"

#ifdef ARVENZA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace arvenza::console {

#ifdef ARVENZA_HAVE_X11
namespace {

constexpr int kIndicatorCount = 32;

struct NamedIndicator {
    LockKey key;
    const char* name;
};

constexpr NamedIndicator kIndicators[] = {
    {LockKey::Caps, "Caps Lock"},
    {LockKey::Num, "Num Lock"},
    {LockKey::Scroll, "Scroll Lock"},
};

// Hands the keyboard extension's indicator events to the source. Qt reads
// the connection; every event passes the application's native filters
// first, as the raw wire event: byte 0 its type, byte 1 the extension's own
// event kind.
class IndicatorEventFilter final : public QAbstractNativeEventFilter {
public:
    IndicatorEventFilter(int eventBase, std::function<void()> changed)
        : eventBase_(eventBase), changed_(std::move(changed)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        Q_UNUSED(result);
        if (eventType != QByteArrayLiteral("xcb_generic_event_t") || !message) return false;
        const auto* bytes = static_cast<const unsigned char*>(message);
        constexpr unsigned char kSentBit = 0x80;  // set on events another client sent
        if ((bytes[0] & ~kSentBit) == eventBase_ && bytes[1] == XkbIndicatorStateNotify) changed_();
        return false;  // Qt handles the event as ever
    }

private:
    int eventBase_;
    std::function<void()> changed_;
};

class XkbLockSource final : public LockStateSource {
public:
    XkbLockSource(Display* display, int eventBase) : display_(display), eventBase_(eventBase) {
        // The keymap names its indicators; their numbers are looked up once.
        for (const NamedIndicator& indicator : kIndicators) {
            const Atom name = XInternAtom(display_, indicator.name, True);
            if (name == 0) continue;
            int index = -1;
            if (XkbGetNamedIndicator(display_, name, &index, nullptr, nullptr, nullptr) && index >= 0 &&
                index < kIndicatorCount)
                Mask(indicator.key) = 1u << index;
        }
    }

    ~XkbLockSource() override {
        if (filter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    }

    bool Usable() const { return caps_ != 0 || num_ != 0 || scroll_ != 0; }

    bool WatchChanges(std::function<void()> changed) override {
        auto* application = QCoreApplication::instance();
        if (!application) return false;
        const unsigned int watched = caps_ | num_ | scroll_;
        if (!XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbIndicatorStateNotify, watched, watched)) return false;
        XFlush(display_);  // Xlib keeps requests until flushed
        filter_ = std::make_unique<IndicatorEventFilter>(eventBase_, std::move(changed));
        application->installNativeEventFilter(filter_.get());
        return true;
    }

    std::optional<LockStates> Read() override {
        unsigned int state = 0;
        if (XkbGetIndicatorState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
        LockStates states;
        states.caps = (state & caps_) != 0;
        states.num = (state & num_) != 0;
        states.scroll = (state & scroll_) != 0;
        return states;
    }

private:
    unsigned int& Mask(LockKey key) {
        switch (key) {
            case LockKey::Caps: return caps_;
            case LockKey::Num: return num_;
            case LockKey::Scroll: return scroll_;
        }
        return caps_;
    }

    Display* display_;
    int eventBase_;
    std::unique_ptr<IndicatorEventFilter> filter_;
    unsigned int caps_ = 0;
    unsigned int num_ = 0;
    unsigned int scroll_ = 0;
};

}  // namespace
#endif

std::unique_ptr<LockStateSource> DisplayServerLockSource() {
#ifdef ARVENZA_HAVE_X11
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return nullptr;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return nullptr;
    auto source = std::make_unique<XkbLockSource>(display, event);
    if (!source->Usable()) return nullptr;
    return source;
#else
    return nullptr;
#endif
}

}  // namespace arvenza::console
