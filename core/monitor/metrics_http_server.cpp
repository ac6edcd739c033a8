/*
 * Accepts connections on one thread and serves them on a fixed set of workers.
 * process_and_close_socket either queues an accepted descriptor in waiting_ with its deadline or
 * refuses it; Work takes the oldest and Serve runs one request on it through a DeadlineStream.
 * inService_ counts a connection from its admission until its worker is done, queue time included.
 * mutex_ guards the queue, the counters, stopping_ and serving_, the set of sockets that
 * StopWorkers can abort.
 */
#include "monitor/metrics_http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/connection_socket.h"
#include "platform/descriptor_limit.h"

namespace arvenza {

namespace {

constexpr const char* kBusyReply =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr size_t kReadBufferBytes = 4096;

// Runs each task where it is queued: the admission decides at once, on the
// accepting thread, and the workers are this server's own.
class InPlaceTaskQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// The library reads and writes a request through this: every call waits on
// the connection's deadline, and reading stops at the request's size cap.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(ConnectionSocket& socket, size_t maxBytes) : socket_(socket), left_(maxBytes) {}

    // Bytes already buffered count as readable: the socket may have nothing more to give, and
    // polling it could then wait until the deadline.
    bool is_readable() const override { return begin_ < end_ || socket_.WaitReadable(); }
    bool is_writable() const override { return socket_.WaitWritable(); }

    ssize_t read(char* ptr, size_t size) override {
        if (begin_ == end_) {
            if (left_ == 0) return -1;  // the request is larger than it may be
            // The cap counts bytes taken from the socket, headers included. With 16384 allowed and
            // a 4096-byte buffer, four full reads use it up and the next refill returns -1.
            const ssize_t n = socket_.Receive(buffer_, std::min(sizeof buffer_, left_));
            if (n <= 0) return n;
            left_ -= static_cast<size_t>(n);
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t take = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, take);
        begin_ += take;
        return static_cast<ssize_t>(take);
    }
    ssize_t write(const char* ptr, size_t size) override { return socket_.Send(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { socket_.PeerAddress(ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { socket_.LocalAddress(ip, port); }
    socket_t socket() const override { return socket_.fd(); }

private:
    ConnectionSocket& socket_;
    size_t left_;
    char buffer_[kReadBufferBytes];
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace

MetricsHttpServer::MetricsHttpServer(const HttpServerLimits& limits)
    : limits_(limits), descriptorLimit_(SoftDescriptorLimit()) {
    new_task_queue = [] { return new InPlaceTaskQueue; };
    set_payload_max_length(limits.maxRequestBytes);
}

MetricsHttpServer::~MetricsHttpServer() { StopWorkers(); }

void MetricsHttpServer::WidenBacklog(int backlog) {
    // On a socket that already listens, a second listen just sets the new backlog.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, backlog);
}

void MetricsHttpServer::StartWorkers() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
    for (size_t i = workers_.size(); i < limits_.workers; ++i) workers_.emplace_back([this] { Work(); });
}

void MetricsHttpServer::StopWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (ConnectionSocket* socket : serving_) socket->Abort();
        // Moved out so that they are joined without the lock, which a worker needs to finish its
        // connection. A second call finds no workers, so the destructor may repeat the stop.
        workers.swap(workers_);
    }
    admittedChanged_.notify_all();
    for (std::thread& worker : workers) worker.join();
    std::lock_guard lock(mutex_);
    for (const Admitted& admitted : waiting_) RefuseConnection(admitted.fd, kBusyReply);
    waiting_.clear();
}

size_t MetricsHttpServer::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

bool MetricsHttpServer::process_and_close_socket(socket_t sock) {
    {
        std::lock_guard lock(mutex_);
        // With 32 connections and 4 workers, 4 can be served while 28 wait, and a 33rd is refused.
        const bool admit = !stopping_ && inService_ < limits_.maxConnections &&
                           LeavesDescriptorReserve(sock, descriptorLimit_, limits_.descriptorReserve);
        if (admit) {
            ++inService_;
            waiting_.push_back({sock, Clock::now() + limits_.requestDeadline});
            admittedChanged_.notify_one();
            return true;
        }
        ++refused_;
    }
    // Done after the lock is released, so that the workers aren't held up by a socket call.
    RefuseConnection(sock, kBusyReply);
    return false;
}

void MetricsHttpServer::Work() {
    for (;;) {
        Admitted admitted{};
        {
            std::unique_lock lock(mutex_);
            admittedChanged_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            admitted = waiting_.front();
            waiting_.pop_front();
        }
        Serve(admitted);
        std::lock_guard lock(mutex_);
        --inService_;
    }
}

void MetricsHttpServer::Serve(const Admitted& admitted) {
    ConnectionSocket socket(admitted.fd, admitted.deadline);
    if (socket.Expired()) return;  // waited out its time behind slow ones
    {
        std::lock_guard lock(mutex_);
        // StopWorkers may have run since Work made its own check. It aborts just the sockets in
        // serving_, so without this second check the request could go on until its deadline.
        if (stopping_) return;
        serving_.insert(&socket);
    }
    DeadlineStream stream(socket, limits_.maxRequestBytes);
    bool closed = true;
    process_request(stream, true, closed, nullptr);
    // The socket leaves the set before it is destroyed, so StopWorkers can't abort one that is
    // gone.
    std::lock_guard lock(mutex_);
    serving_.erase(&socket);
}

}  // namespace arvenza
