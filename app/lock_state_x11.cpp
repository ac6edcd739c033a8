// The lock keys' state from the X11 keyboard extension. Kept apart: the
// X11 headers define macros (None, Bool, Status, ...) that clash with Qt's.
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

// Turns the X server's indicator word into three on/off states. The constructor finds which bit
// belongs to which key, and Read then needs one request per call. A key whose indicator was not
// found keeps mask 0 and so reads as off.
class XkbLockSource final : public LockStateSource {
public:
    explicit XkbLockSource(Display* display) : display_(display) {
        // The keymap names its indicators; their numbers are looked up once.
        for (const NamedIndicator& indicator : kIndicators) {
            // True asks for an existing atom only; the result is 0 when nothing on the server has
            // used that name, and the key is then left without a mask.
            const Atom name = XInternAtom(display_, indicator.name, True);
            if (name == 0) continue;
            int index = -1;
            // The range check keeps the shift below within the 32 bits of the mask. An index of 1
            // gives the mask 2, so a later state of 3 reads as on and a state of 1 as off.
            if (XkbGetNamedIndicator(display_, name, &index, nullptr, nullptr, nullptr) && index >= 0 &&
                index < kIndicatorCount)
                Mask(indicator.key) = 1u << index;
        }
    }

    // One indicator found is enough; with none, Read would report each key as off whatever its
    // real state.
    bool Usable() const { return caps_ != 0 || num_ != 0 || scroll_ != 0; }

    std::optional<LockStates> Read() override {
        unsigned int state = 0;
        // An empty result means the state is unknown, which a caller can tell apart from all three
        // lights being off.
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

    // Borrowed from Qt and not closed here, so the source must not be used after the application
    // object is gone.
    Display* display_;
    unsigned int caps_ = 0;
    unsigned int num_ = 0;
    unsigned int scroll_ = 0;
};

}  // namespace
#endif

std::unique_ptr<LockStateSource> DisplayServerLockSource() {
#ifdef ARVENZA_HAVE_X11
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The cast gives null when no application exists yet or when it is not a GUI one.
    if (!application) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    // On a platform other than X11, such as Wayland, Qt hands out no X11 interface and the
    // function returns null.
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return nullptr;
    // The version numbers go in as those this program was built with and come back as the
    // server's, so they must be set before the call.
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) return nullptr;
    auto source = std::make_unique<XkbLockSource>(display);
    if (!source->Usable()) return nullptr;
    return source;
#else
    return nullptr;
#endif
}

}  // namespace arvenza::console
