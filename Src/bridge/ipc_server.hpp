// The browser session and its named-pipe transport.
#pragma once

#include <string>

namespace IPC_ZUL44_ {

// The named-pipe transport of one session.
class IPC_Server {
public:
    IPC_Server();
    ~IPC_Server();
    IPC_Server(const IPC_Server&) = delete;
    IPC_Server& operator=(const IPC_Server&) = delete;

    // Creates the pipe anew and opens it for reading.
    bool open();
    // Serves the session on the open pipe: the handshake, then the requests. False at its end.
    bool listen();

    class Impl;

private:
    Impl* impl_;
};

// One browser session, for the length of a catalog menu command.
class ProcessHost {
public:
    ProcessHost();
    ~ProcessHost();
    ProcessHost(const ProcessHost&) = delete;
    ProcessHost& operator=(const ProcessHost&) = delete;

    // 1 when the pipe could not be created (the browser is not started); 0 after the session.
    int Run(const char* launchLine);

    class Impl;

private:
    Impl* impl_;
};

} // namespace IPC_ZUL44_
