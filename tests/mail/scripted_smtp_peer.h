// An SMTP peer for tests: a thread with a listening socket on 127.0.0.1
// (a free port) that plays a fixed script against the first connection and
// records every byte the client sends. Every wait is bounded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace arvenza::testing {

struct PeerStep {
    enum Kind { Send, ExpectLine, ExpectData, Pause, Close } kind;
    std::string text;  // Send: the bytes
    int ms = 0;        // Pause: how long
};

inline PeerStep Say(std::string text) { return {PeerStep::Send, std::move(text), 0}; }
inline PeerStep Hear() { return {PeerStep::ExpectLine, {}, 0}; }
inline PeerStep HearData() { return {PeerStep::ExpectData, {}, 0}; }  // up to "\r\n.\r\n"
inline PeerStep Wait(int ms) { return {PeerStep::Pause, {}, ms}; }
inline PeerStep Hang() { return {PeerStep::Close, {}, 0}; }

class ScriptedSmtpPeer {
public:
    // `acceptWithinMs`: how long to wait for the client to connect.
    explicit ScriptedSmtpPeer(std::vector<PeerStep> script, int acceptWithinMs = 5000);
    ~ScriptedSmtpPeer();

    uint16_t port() const { return port_; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits for the script to end (and the client to close), then tells
    // what the client sent and whether it connected at all.
    std::string Received();
    bool Connected();

private:
    void Run(std::vector<PeerStep> script, int acceptWithinMs);
    bool ReadUntil(int fd, const std::string& terminator);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
    bool connected_ = false;
};

}  // namespace arvenza::testing
