// Alert mail beside the caller: critical entries are handed in and the
// caller goes on at once, while one thread of the outbox delivers them in
// the order they came, each bounded by the SMTP client's own time-outs. A
// slow or silent server delays only the mail behind it, never the one who
// wrote the entry (the monitor's loop, the console's window).
//
// Owns its thread, started with the first mail. `Queue` may be called from
// any thread; the `done` callback runs on the outbox's thread after each
// delivery, and for a mail that is never attempted (the queue is full, or
// the outbox stops) with a failure saying why. The transport must outlive
// the outbox. Finishing or destroying it delivers what is queued, up to
// kMailOutboxStopBound; what is left after that is reported to its `done`
// as not sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "mail/send_mail.h"

namespace arvenza {

// Mails waiting at most; a storm beyond it is told, not queued without end.
inline constexpr size_t kMailOutboxCapacity = 64;
// How long a stopping outbox goes on sending what is queued.
inline constexpr std::chrono::seconds kMailOutboxStopBound{15};

inline constexpr const char* kMailQueueFullText = "too many alert mails are waiting to be sent";
inline constexpr const char* kMailNotSentAtStopText = "the program stopped before the mail could be sent";

class MailOutbox {
public:
    using Done = std::function<void(const MailDelivery& delivery)>;

    explicit MailOutbox(MailTransport& transport);
    ~MailOutbox();
    MailOutbox(const MailOutbox&) = delete;
    MailOutbox& operator=(const MailOutbox&) = delete;

    // Returns at once. A full queue calls `done` here, with the failure.
    void Queue(MailRequest request, Done done);

    // Waits until every mail queued so far has been delivered or failed and
    // its `done` has returned; false when `bound` passed first.
    bool WaitUntilIdle(std::chrono::milliseconds bound);

    // Sends what is queued for up to `bound` more (the mail under way ends
    // by its own limits), reports the rest as not sent and ends the thread.
    // Later mails are reported as not sent at once. Called again, or by the
    // destructor, it only waits for the thread.
    void Finish(std::chrono::milliseconds bound = kMailOutboxStopBound);

private:
    struct Item {
        MailRequest request;
        Done done;
    };
    void Run();

    MailTransport& transport_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool busy_ = false;  // a delivery or its `done` is running
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stopDeadline_{};
    std::thread thread_;
};

}  // namespace arvenza
