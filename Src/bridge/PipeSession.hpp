// The pipe transport's inner side: the pipe's path and descriptor and the operations of one
// session over it. The requests go to an answerer with the automaton's call signature.
#pragma once

#include "bridge/ipc_server.hpp"

#include <sys/stat.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace IPC_ZUL44_ {

// Answers one request: the request automaton's call (see CommunicationPushdownAutomaton).
// The answerer may change the message's bytes (it parses them in place).
using RequestAnswerer = std::function<bool(std::string& message, char*& answer, int& answerLength)>;

// How long the whole handshake may take, from the start of the wait to its end of file: 30 s
// and 1000 us.
inline constexpr int HandshakeTimeoutMs = 30001;
// How long the browser may take to open the pipe for reading its answer, and to send the next
// bytes of a message it has begun (or to take the next bytes of an answer).
inline constexpr int BrowserStepTimeoutMs = 30000;
static_assert(BrowserStepTimeoutMs >= 30000, "a live browser gets at least 30 s for each step");
// No time-out: the wait for the next request, while the user browses the catalog.
inline constexpr int WaitForever = -1;

// The end of a wait on the monotonic clock; a signal does not move it.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // `ms` from now; WaitForever: never.
    static Deadline after(int ms);
    static Deadline never() { return Deadline(); }
    // The earlier of the two.
    static Deadline earlier(const Deadline& a, const Deadline& b);

    bool isNever() const { return never_; }
    bool passed() const { return !never_ && Clock::now() >= end_; }
    // The time left as a poll() time-out: rounded up to whole milliseconds, -1 for never.
    int pollTimeoutMs() const;

private:
    Clock::time_point end_{};
    bool never_ = true;
};

// True when `found` (fstat of what an open of the pipe's path gave) is a FIFO of `owner` and,
// once the session knows the pipe it made (`madeDevice` and `madeInode`, not both 0), that
// very pipe: the same device and the same inode.
bool isSessionPipe(const struct stat& found, uid_t owner, dev_t madeDevice, ino_t madeInode);

// Holds SIGPIPE back on the calling thread for a whole session, so that a reader that has
// gone away makes a write fail instead of ending the process. At its end a SIGPIPE that the
// session's writes raised is consumed; one that was pending before is left alone, and the
// signal mask is restored.
class SessionSignals {
public:
    SessionSignals();
    ~SessionSignals();
    SessionSignals(const SessionSignals&) = delete;
    SessionSignals& operator=(const SessionSignals&) = delete;

private:
    static bool isPending();
    sigset_t pipeSet_;
    sigset_t previous_;
    bool wasPending_ = false;
};

class IPC_Server::Impl {
public:
    explicit Impl(RequestAnswerer answerer);

    // Creates the pipe anew (mode 0600), whatever stood at its path, and opens it for reading
    // without blocking.
    bool open();
    // The session on the open pipe: the handshake, then the request loop. False at its end.
    bool listen();

    // How a message read ended.
    enum class Read { Whole, Empty, TimedOut, Failed };
    // How long a message may take: a fixed end (the handshake's), and a bound on each wait
    // for its next bytes (a request's). `timeoutLine` is written when either passes.
    struct MessageBound {
        Deadline end;
        int stepMs;
        const char* timeoutLine;
    };

    // Waits until the descriptor is readable, within `bound`.
    bool listenForMessage(const MessageBound& bound);
    // Reads one message to its end of file and closes the descriptor. Once the browser has
    // closed its end, a read that leaves the pipe empty ends the message.
    Read readMessage(std::string& message, const MessageBound& bound);
    // Opens the pipe for reading, waiting for the browser without a bound.
    bool openForListen();
    // Opens the pipe for writing once the browser reads, at most BrowserStepTimeoutMs.
    bool openForWrite();
    // Writes one answer and closes the descriptor; false when it could not be written. Runs
    // within a session's SessionSignals.
    bool sendMessage(const std::string& text);
    // The request loop, on the calling thread.
    void InstanceThread();

    // Tests only: shorter bounds than the add-on's own.
    void setTimeoutsForTest(int handshakeMs, int browserStepMs) {
        handshakeTimeoutMs_ = handshakeMs;
        browserStepTimeoutMs_ = browserStepMs;
    }

    const char* path;
    int descriptor = 0;

private:
    // Opens the path with `flags` (never following a link) and checks that it is the pipe that
    // open() made; -1 with a line written when it is not.
    int openChecked(int flags);

    std::string placedPath_;
    RequestAnswerer answerer_;
    int handshakeTimeoutMs_ = HandshakeTimeoutMs;
    int browserStepTimeoutMs_ = BrowserStepTimeoutMs;
    // The pipe's owner, this process's user, taken when the pipe is made.
    uid_t owner_ = 0;
    // The last wait for the descriptor saw the browser's end closed.
    bool writerGone_ = false;
    dev_t pipeDevice_ = 0;
    ino_t pipeInode_ = 0;
};

// A whole session over `pipe` (an IPC_Server or its Impl): creates the pipe, hands the
// launch line to the shell and serves the session. 1 when the pipe could not be made
// (nothing is started), else 0.
template <typename Pipe> int runSession(Pipe& pipe, const char* launchLine) {
    if (!pipe.open())
        return 1;
    if (launchLine != nullptr)
        std::system(launchLine);
    pipe.listen();
    return 0;
}

} // namespace IPC_ZUL44_
