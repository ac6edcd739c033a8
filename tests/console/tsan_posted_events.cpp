#include "tsan_posted_events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ARVENZA_UNDER_TSAN 1
#endif
#endif

#ifdef ARVENZA_UNDER_TSAN
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

// The post releases the event's address; the program's own calls come here
// (a definition in the program goes before the library's), and this one
// goes on to Qt's. The checker forgets the address when the event is freed.
void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority) {
    using Post = void (*)(QObject*, QEvent*, int);
    static const Post post =
        reinterpret_cast<Post>(::dlsym(RTLD_NEXT, "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi"));
    __tsan_release(event);
    post(receiver, event, priority);
}

namespace {

// Every event delivered on the GUI thread acquires its address first.
class PostedEventAcquirer final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        __tsan_acquire(event);
        return false;
    }
};

}  // namespace
#endif

namespace arvenza::console::apptest {

void ShowPostedEventsToThreadSanitizer([[maybe_unused]] QCoreApplication& application) {
#ifdef ARVENZA_UNDER_TSAN
    application.installEventFilter(new PostedEventAcquirer(&application));
#endif
}

}  // namespace arvenza::console::apptest
