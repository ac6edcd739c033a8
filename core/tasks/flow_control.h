// Cooperative stop: a stop request is delivered inside the worker thread by
// throwing XFlowControl_Go from the task's checkpoint, and the task loop
// catches it just outside the scope it opened around its work. Scope
// nesting and the pending level belong to the worker thread alone, so a
// stop reaches only its own task.
#pragma once

#include <cstdint>

namespace arvenza {

// Unwinds a task loop after a stop request; never leaves the loop function.
class XFlowControl_Go {};

// A task's stop-request record: `idle` drops to 0 when a stop is asked for
// while no scope is open; `level` is the level of the scope bound to it.
struct StopRequest {
    uint8_t idle = 1;
    int32_t level = -1;
};

class FlowControlScope {
public:
    explicit FlowControlScope(StopRequest& request);
    ~FlowControlScope();
    FlowControlScope(const FlowControlScope&) = delete;
    FlowControlScope& operator=(const FlowControlScope&) = delete;

    // Asks for a stop on `request` (the outermost requested level wins).
    static void Request(StopRequest& request);

    // Throws XFlowControl_Go when a stop is pending in this thread.
    static void Check();

    // True when a stop is pending in this thread (no throw).
    static bool Pending();

private:
    StopRequest& request_;
};

inline void FlowControlCheck() { FlowControlScope::Check(); }

}  // namespace arvenza
