// What the frame and the command table need to know about the mirror tasks
// and verifications that run. The main view owns the tasks and implements
// this; until it does, NoRunningTasks stands in.
#pragma once

#include "driver/driver_api.h"

namespace arvenza::console {

class RunningTasks {
public:
    virtual ~RunningTasks() = default;

    // MirrorKind (1, 2, 4 or 8) of the first mirror task on `array`, 0 for none.
    virtual int MirrorTaskKind(DeviceId array) const = 0;
    // A verification runs on `array`.
    virtual bool HasVerifyTask(DeviceId array) const = 0;

    virtual bool AnyMirrorTasks() const = 0;
    virtual bool AnyVerifyTasks() const = 0;

    // Offer every task for abort; false when the user keeps one running.
    virtual bool AbortAllMirrorTasks() = 0;
    virtual bool AbortAllVerifyTasks() = 0;

    bool AnyTasks() const { return AnyMirrorTasks() || AnyVerifyTasks(); }
};

class NoRunningTasks final : public RunningTasks {
public:
    int MirrorTaskKind(DeviceId) const override { return 0; }
    bool HasVerifyTask(DeviceId) const override { return false; }
    bool AnyMirrorTasks() const override { return false; }
    bool AnyVerifyTasks() const override { return false; }
    bool AbortAllMirrorTasks() override { return true; }
    bool AbortAllVerifyTasks() override { return true; }
};

}  // namespace arvenza::console
