/*
 * Keeps a per-thread nesting depth and one pending stop level, so that a request marks a scope and
 * the next checkpoint throws.
 */
#include "tasks/flow_control.h"

namespace arvenza {

namespace {
constexpr int32_t kNoLevel = -1;
thread_local int32_t nestingDepth = 0;
thread_local int32_t pendingLevel = kNoLevel;
}  // namespace

FlowControlScope::FlowControlScope(StopRequest& request) : request_(request) {
    ++nestingDepth;
    request_.level = nestingDepth;
    if (request_.idle == 0) pendingLevel = request_.level;  // asked for before the scope opened
}

// Clears a pending stop only at its own level: with level 1 pending, closing the scope at depth 2
// leaves it for the outer one.
FlowControlScope::~FlowControlScope() {
    request_.idle = 1;
    request_.level = kNoLevel;
    if (pendingLevel == nestingDepth) pendingLevel = kNoLevel;
    --nestingDepth;
}

void FlowControlScope::Request(StopRequest& request) {
    if (request.level == kNoLevel) {
        request.idle = 0;
        return;
    }
    if (pendingLevel == kNoLevel || pendingLevel > request.level) pendingLevel = request.level;
}

void FlowControlScope::Check() {
    if (pendingLevel != kNoLevel) throw XFlowControl_Go{};
}

bool FlowControlScope::Pending() { return pendingLevel != kNoLevel; }

}  // namespace arvenza
