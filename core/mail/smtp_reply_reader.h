// Assembles one SMTP reply from bytes as they arrive, in pieces of any
// size: every continuation line ("250-...") up to the last one ("250 ...").
// It owns no socket and never waits; the connection feeds it what it
// receives and asks whether the reply is whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace arvenza {

// One reply line may fill this many bytes, its CR LF included; a line that
// needs more cannot be taken whole and ends the reply as too long.
inline constexpr size_t kSmtpReplyLineBytes = 999;
// A whole reply, all of its lines, is bounded as well.
inline constexpr size_t kSmtpReplyMaxBytes = 16384;

class SmtpReplyReader {
public:
    enum class State { Incomplete, Complete, TooLong };

    // `holdsSecret`: the reply answers a login, and a server may repeat the
    // credentials in it. Its buffers are then taken whole at the start (so
    // no growth leaves a copy behind) and overwritten when it goes.
    explicit SmtpReplyReader(bool holdsSecret = false);
    ~SmtpReplyReader();
    SmtpReplyReader(const SmtpReplyReader&) = delete;
    SmtpReplyReader& operator=(const SmtpReplyReader&) = delete;

    // Takes bytes until the reply is whole or too long; returns how many it
    // took. What is left over was sent after the reply and is not part of it.
    size_t Feed(const char* data, size_t size);

    State GetState() const { return state_; }
    bool Done() const { return state_ != State::Incomplete; }

    // The reply's code: the number in the first three characters when every
    // line carries the same one, otherwise 0 (never an expected code).
    int Code() const;
    // Everything received for the reply, without the final CR LF.
    std::string Text() const;
    // The complete lines, each without its CR LF.
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void EndLine();

    bool holdsSecret_ = false;
    State state_ = State::Incomplete;
    std::string received_;  // every byte taken so far
    std::string line_;      // the line being received
    std::vector<std::string> lines_;
};

// The code in the first three characters of a reply line, or 0 when they
// are not three digits.
int SmtpReplyLineCode(const std::string& line);

}  // namespace arvenza
