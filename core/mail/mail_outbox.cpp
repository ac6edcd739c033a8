/*
 * Passes mails from callers to one worker thread through a bounded queue. Queue adds an item and
 * wakes Run, which delivers it and calls its `done`; Finish sets the deadline and joins the
 * thread. One mutex guards the shared state, and it is released around deliveries and callbacks.
 */
#include "mail/mail_outbox.h"

#include <system_error>

namespace arvenza {

namespace {

MailDelivery NotAttempted(const char* why) {
    MailDelivery delivery;
    delivery.failure = why;
    return delivery;
}

}  // namespace

MailOutbox::MailOutbox(MailTransport& transport) : transport_(transport) {}

MailOutbox::~MailOutbox() { Finish(); }

void MailOutbox::Finish(std::chrono::milliseconds bound) {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            stopDeadline_ = std::chrono::steady_clock::now() + bound;
        }
        // Taken out under the lock so that one caller joins it. The join itself waits until the
        // lock is free, because Run needs it to finish. A `done` must not call Finish, as the
        // thread would join itself.
        thread.swap(thread_);
    }
    changed_.notify_all();
    if (thread.joinable()) thread.join();
}

void MailOutbox::Queue(MailRequest request, Done done) {
    const char* refusal = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            refusal = kMailNotSentAtStopText;
        } else if (queue_.size() >= kMailOutboxCapacity) {
            refusal = kMailQueueFullText;
        } else {
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { Run(); });
                } catch (const std::system_error&) {
                    // No thread to send beside: sent here below, as it would be.
                }
            }
            if (thread_.joinable()) {
                queue_.push_back({std::move(request), std::move(done)});
                changed_.notify_all();
                return;
            }
        }
    }
    // Reached without the lock, so `done` may call Queue again. The request is still intact, being
    // moved only when queued.
    const MailDelivery delivery = refusal ? NotAttempted(refusal) : transport_.Deliver(request);
    if (done) done(delivery);
}

bool MailOutbox::WaitUntilIdle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return queue_.empty() && !busy_; });
}

void MailOutbox::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        Item item = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop; otherwise WaitUntilIdle could see an empty queue
        // while this mail is still being sent.
        busy_ = true;
        // Tested per mail: if one delivery runs past the deadline, those behind it are reported as
        // not sent.
        const bool late = stopping_ && std::chrono::steady_clock::now() >= stopDeadline_;
        lock.unlock();
        const MailDelivery delivery = late ? NotAttempted(kMailNotSentAtStopText) : transport_.Deliver(item.request);
        if (item.done) item.done(delivery);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace arvenza
