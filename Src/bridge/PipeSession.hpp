// The pipe transport's inner side: the pipe's path and descriptor and the operations of one
// session over it. The requests go to an answerer with the automaton's call signature.
#pragma once

#include "bridge/ipc_server.hpp"

#include <cstdlib>
#include <functional>
#include <string>

namespace IPC_ZUL44_ {

// Answers one request: the request automaton's call (see CommunicationPushdownAutomaton).
using RequestAnswerer = std::function<bool(const std::string& message, char*& answer, int& answerLength)>;

// How long the handshake may take to arrive: 30 s and 1000 us.
inline constexpr int HandshakeTimeoutMs = 30001;
// No time-out.
inline constexpr int WaitForever = -1;

class IPC_Server::Impl {
public:
    explicit Impl(RequestAnswerer answerer);

    // Creates the pipe anew (mode 0600) and opens it for reading without blocking.
    bool open();
    // The session on the open pipe: the handshake, then the request loop. False at its end.
    bool listen();

    // Waits until the descriptor is readable, at most `timeoutMs` (WaitForever: no limit).
    bool listenForMessage(int timeoutMs);
    // Reads one message to its end of file and closes the descriptor; false when empty.
    bool readMessage(std::string& message);
    bool openForListen();
    bool openForWrite();
    // Writes one answer and closes the descriptor; false when it could not be written.
    bool sendMessage(const std::string& text);
    // The request loop, on the calling thread.
    void InstanceThread();

    const char* path;
    int descriptor = 0;

private:
    std::string placedPath_;
    RequestAnswerer answerer_;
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
