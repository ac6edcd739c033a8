// Records the WM_START_MIRROR_TASK requests sent or posted to the main view
// and keeps them from it: a real task would call the fake driver from its
// worker thread while the test's thread does too.
#pragma once

#include <QEvent>
#include <QObject>

#include <utility>
#include <vector>

#include "common/window_messages.h"

namespace arvenza::console {

class StartRequestSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!IsWindowMessage(event->type())) return false;
        auto* m = static_cast<WindowMessageEvent*>(event);
        if (m->message() != kStartMirrorTask) return false;
        starts.emplace_back(m->wParam(), m->deviceId());
        return true;
    }
    std::vector<std::pair<uintptr_t, DeviceId>> starts;
};

}  // namespace arvenza::console
