/*
 * Forwards help requests through one process-wide pointer, which is not owned and is null until a
 * receiver is installed.
 */
#include "common/help_requests.h"

namespace arvenza::console {

namespace {
HelpRequests* g_receiver = nullptr;
}  // namespace

void InstallHelpReceiver(HelpRequests* receiver) { g_receiver = receiver; }

void RemoveHelpReceiver(const HelpRequests* receiver) {
    // The comparison keeps an old receiver's late removal from dropping its successor.
    if (g_receiver == receiver) g_receiver = nullptr;
}

void RequestHelpContents() {
    if (g_receiver) g_receiver->ShowHelpContents();
}

void RequestHelpTopic(uint32_t topic) {
    if (g_receiver) g_receiver->ShowHelpTopic(topic);
}

}  // namespace arvenza::console
