#include "bridge/ipc_server.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "bridge/PipeSession.hpp"
#include "FixedPaths.hpp"

#include "GSRoot.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IPC_ZUL44_ {

// The request automaton of the whole bundle: its stack lives from load to unload.
static CommunicationPushdownAutomaton getAnswerToRequest;

namespace {

// Holds SIGPIPE back while an answer is written, so that a reader that has gone away makes
// the write fail instead of ending the process. A SIGPIPE that the write raised is consumed;
// one that was pending before is left alone, and the signal mask is restored.
class SigpipeHold {
public:
    SigpipeHold() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
        wasPending_ = isPending();
    }
    ~SigpipeHold() {
        const int savedErrno = errno;
        if (!wasPending_ && isPending()) {
            const timespec noWait{0, 0};
            sigtimedwait(&pipeSet_, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = savedErrno;
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

private:
    static bool isPending() {
        sigset_t pending;
        sigemptyset(&pending);
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    sigset_t pipeSet_;
    sigset_t previous_;
    bool wasPending_ = false;
};

// open() that goes on when a signal interrupts its wait for the other side.
int openPipe(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool answerWithAutomaton(const std::string& message, char*& answer, int& answerLength) {
    return getAnswerToRequest(message, answer, answerLength);
}

} // namespace

IPC_Server::Impl::Impl(RequestAnswerer answerer)
    : placedPath_(FixedPaths::Place(FixedPaths::Pipe)), answerer_(std::move(answerer)) {
    path = placedPath_.c_str();
}

bool IPC_Server::Impl::open() {
    unlink(path);
    // The mode is set again after the creation: the process's umask must not narrow it.
    if (mkfifo(path, 0600) != 0 || chmod(path, 0600) != 0) {
        perror("mkfifo");
        return false;
    }
    puts("Openning");
    descriptor = openPipe(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        perror("open");
        return false;
    }
    return true;
}

bool IPC_Server::Impl::listenForMessage(int timeoutMs) {
    // poll waits like select but takes any descriptor number.
    pollfd watched{descriptor, POLLIN, 0};
    int ready;
    do {
        ready = poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (watched.revents & POLLNVAL) != 0) {
        errno = EBADF;
        ready = -1;
    }
    if (ready < 0) {
        perror("select");
        return false;
    }
    if (ready == 0) {
        puts("timeout");
        return false;
    }
    if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        fputs("Is not set after select.\n", stderr);
        return false;
    }
    return true;
}

bool IPC_Server::Impl::readMessage(std::string& message) {
    // The reader waits for the writer's end of file, also on a descriptor opened without blocking.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0)
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);

    FILE* in = fdopen(descriptor, "r");
    if (in == nullptr) {
        perror("fdopen");
        close(descriptor);
        return false;
    }
    message.clear();
    char piece[30];
    while (fgets(piece, sizeof piece, in) != nullptr)
        message += piece;
    fclose(in);
    return !message.empty();
}

bool IPC_Server::Impl::openForListen() {
    descriptor = openPipe(path, O_RDONLY);
    if (descriptor < 0) {
        perror("open");
        return false;
    }
    return true;
}

bool IPC_Server::Impl::openForWrite() {
    descriptor = openPipe(path, O_WRONLY);
    if (descriptor < 0) {
        perror("open");
        return false;
    }
    return true;
}

bool IPC_Server::Impl::sendMessage(const std::string& text) {
    SigpipeHold hold;
    FILE* out = fdopen(descriptor, "a");
    if (out == nullptr) {
        const int savedErrno = errno;
        close(descriptor);
        errno = savedErrno;
        return false;
    }
    // The stream is flushed before it is closed, so that a failed write is seen.
    bool written = fprintf(out, "%s", text.c_str()) >= 0;
    written = fflush(out) == 0 && written;
    written = fclose(out) == 0 && written;
    return written;
}

void IPC_Server::Impl::InstanceThread() {
    for (;;) {
        if (!openForListen())
            return;
        if (!listenForMessage(WaitForever)) {
            close(descriptor);
            return;
        }
        std::string message;
        if (!readMessage(message)) {
            perror("fdopen/fgets");
            return;
        }
        printf("User1: %s\n", message.c_str());

        char* answer = nullptr;
        int answerLength = 0;
        if (!answerer_(message, answer, answerLength)) {
            if (answer != nullptr)
                GS_free(answer);
            return;
        }
        const std::string text = answer != nullptr ? std::string(answer) : std::string();
        if (answer != nullptr)
            GS_free(answer);

        if (!openForWrite())
            return;
        if (!sendMessage(text)) {
            perror("fprintf");
            return;
        }
    }
}

bool IPC_Server::Impl::listen() {
    if (!listenForMessage(HandshakeTimeoutMs)) {
        close(descriptor);
        return false;
    }
    std::string handshake;
    if (!readMessage(handshake))
        return false;
    InstanceThread();
    return false;
}

IPC_Server::IPC_Server() : impl_(new Impl(answerWithAutomaton)) {}

IPC_Server::~IPC_Server() {
    delete impl_;
}

bool IPC_Server::open() {
    return impl_->open();
}

bool IPC_Server::listen() {
    return impl_->listen();
}

class ProcessHost::Impl {
public:
    IPC_Server server;
};

ProcessHost::ProcessHost() : impl_(new Impl) {}

ProcessHost::~ProcessHost() {
    delete impl_;
}

int ProcessHost::Run(const char* launchLine) {
    return runSession(impl_->server, launchLine);
}

} // namespace IPC_ZUL44_
