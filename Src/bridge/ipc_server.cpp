#include "bridge/ipc_server.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "bridge/PipeSession.hpp"
#include "bridge/RequestDispatch.hpp"
#include "FixedPaths.hpp"

#include "GSRoot.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IPC_ZUL44_ {

// The request automaton of the whole bundle: its stack lives from load to unload.
static CommunicationPushdownAutomaton getAnswerToRequest;

namespace {

// Lines written when the browser does not take its next step in time.
constexpr const char* HandshakeTimeoutLine = "timeout";
constexpr const char* MessageTimeoutLine = "timeout waiting for the rest of the browser's message";
constexpr const char* AnswerTimeoutLine = "timeout waiting for the browser to read the answer";

// The most bytes that one read takes from the pipe (a pipe's own buffer holds 64 KB).
constexpr size_t ReadChunkBytes = 64 * 1024;
// The largest buffer kept from one request for the next; a larger one is given back.
constexpr size_t KeptBufferBytes = 4 * 1024 * 1024;
// The pause between two tries to open for writing grows from the first to the last.
constexpr long FirstOpenPauseUs = 20;
constexpr long LastOpenPauseUs = 5000;

bool answerWithAutomaton(std::string& message, char*& answer, int& answerLength) {
    return getAnswerToRequest.answerInPlace(message, answer, answerLength);
}

// Waits until `fd` shows one of `events` or `deadline` passes; a signal resumes the wait for
// what is left of it. 1: ready (`revents` set), 0: the deadline passed, -1: failed (errno).
int waitFor(int fd, short events, const Deadline& deadline, short& revents) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, deadline.pollTimeoutMs());
        if (ready > 0) {
            if ((watched.revents & POLLNVAL) != 0) {
                errno = EBADF;
                return -1;
            }
            revents = watched.revents;
            return 1;
        }
        if (ready == 0 && deadline.passed())
            return 0;
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}

// Sleeps `us` microseconds, never past `deadline`; a signal only shortens the pause.
void pauseWithin(long us, const Deadline& deadline) {
    const int leftMs = deadline.pollTimeoutMs();
    if (leftMs >= 0 && static_cast<long>(leftMs) * 1000 < us)
        us = static_cast<long>(leftMs) * 1000;
    const timespec pause{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&pause, nullptr);
}

// Removes whatever stands at `path`: a file, a link, a pipe or an empty folder. False, with
// errno set, when something stays there.
bool clearPath(const char* path) {
    if (unlink(path) == 0 || errno == ENOENT)
        return true;
    const int unlinkErrno = errno;
    if (rmdir(path) == 0)
        return true;
    if (errno == ENOTDIR)
        errno = unlinkErrno;
    return false;
}

} // namespace

SessionSignals::SessionSignals() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    wasPending_ = isPending();
}

SessionSignals::~SessionSignals() {
    const int savedErrno = errno;
    if (!wasPending_ && isPending()) {
        const timespec noWait{0, 0};
        sigtimedwait(&pipeSet_, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = savedErrno;
}

bool SessionSignals::isPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

Deadline Deadline::after(int ms) {
    Deadline deadline;
    if (ms >= 0) {
        deadline.never_ = false;
        deadline.end_ = Clock::now() + std::chrono::milliseconds(ms);
    }
    return deadline;
}

Deadline Deadline::earlier(const Deadline& a, const Deadline& b) {
    if (a.never_)
        return b;
    if (b.never_)
        return a;
    return a.end_ <= b.end_ ? a : b;
}

int Deadline::pollTimeoutMs() const {
    if (never_)
        return -1;
    const auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool isSessionPipe(const struct stat& found, uid_t owner, dev_t madeDevice, ino_t madeInode) {
    if (!S_ISFIFO(found.st_mode) || found.st_uid != owner)
        return false;
    const bool known = madeDevice != 0 || madeInode != 0;
    return !known || (found.st_dev == madeDevice && found.st_ino == madeInode);
}

IPC_Server::Impl::Impl(RequestAnswerer answerer)
    : placedPath_(FixedPaths::Place(FixedPaths::Pipe)), answerer_(std::move(answerer)) {
    path = placedPath_.c_str();
}

int IPC_Server::Impl::openChecked(int flags) {
    int fd;
    do {
        fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !isSessionPipe(info, owner_, pipeDevice_, pipeInode_)) {
        close(fd);
        fprintf(stderr, "open: %s is not the pipe that this session made\n", path);
        errno = 0;
        return -2;
    }
    pipeDevice_ = info.st_dev;
    pipeInode_ = info.st_ino;
    return fd;
}

bool IPC_Server::Impl::open() {
    if (!clearPath(path)) {
        fprintf(stderr, "mkfifo: %s cannot be replaced: %s\n", path, strerror(errno));
        return false;
    }
    if (mkfifo(path, 0600) != 0) {
        perror("mkfifo");
        return false;
    }
    puts("Openning");
    owner_ = geteuid();
    pipeDevice_ = 0;
    pipeInode_ = 0;
    descriptor = openChecked(O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        if (descriptor == -1)
            perror("open");
        return false;
    }
    // The mode is set on the pipe itself: the process's umask must not narrow it.
    if (fchmod(descriptor, 0600) != 0) {
        perror("open");
        close(descriptor);
        return false;
    }
    return true;
}

bool IPC_Server::Impl::listenForMessage(const MessageBound& bound) {
    short revents = 0;
    const int ready =
        waitFor(descriptor, POLLIN, Deadline::earlier(bound.end, Deadline::after(bound.stepMs)), revents);
    if (ready < 0) {
        perror("select");
        return false;
    }
    if (ready == 0) {
        puts(bound.timeoutLine);
        return false;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        fputs("Is not set after select.\n", stderr);
        return false;
    }
    writerGone_ = (revents & POLLHUP) != 0;
    return true;
}

IPC_Server::Impl::Read IPC_Server::Impl::readMessage(std::string& message, const MessageBound& bound) {
    // The descriptor is readable (listenForMessage): each further read waits for the pipe
    // first, within `bound`, so that no read blocks whatever the descriptor's flags.
    message.clear();
    char chunk[ReadChunkBytes];
    Read result = Read::Whole;
    for (bool ready = true;;) {
        if (!ready) {
            short revents = 0;
            const int waited = waitFor(descriptor, POLLIN,
                                       Deadline::earlier(bound.end, Deadline::after(bound.stepMs)), revents);
            if (waited <= 0) {
                if (waited == 0)
                    puts(bound.timeoutLine);
                else
                    perror("select");
                result = Read::TimedOut;
                break;
            }
            writerGone_ = (revents & POLLHUP) != 0;
        }
        // Cleared first: at the end of file errno tells of this read, not of an earlier call.
        errno = 0;
        const ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n > 0) {
            // Room for the bytes and for the parse's padding after them, grown geometrically.
            const size_t needed = message.size() + static_cast<size_t>(n) + InPlaceParsePadding;
            if (message.capacity() < needed)
                message.reserve(std::max(needed, 2 * message.capacity()));
            message.append(chunk, static_cast<size_t>(n));
            // A read stops short only where the pipe is empty: with the browser's end closed,
            // that is the end of the message.
            if (writerGone_ && static_cast<size_t>(n) < sizeof chunk)
                break;
            ready = false;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            ready = errno == EINTR;
            continue;
        }
        // The end of file, or a read error, which ends the message with what has come.
        result = message.empty() ? Read::Empty : Read::Whole;
        break;
    }
    close(descriptor);
    return result;
}

bool IPC_Server::Impl::openForListen() {
    descriptor = openChecked(O_RDONLY);
    if (descriptor < 0) {
        if (descriptor == -1)
            perror("open");
        return false;
    }
    return true;
}

bool IPC_Server::Impl::openForWrite() {
    // A non-blocking open finds a reader only once the browser has opened the pipe for reading.
    const Deadline deadline = Deadline::after(browserStepTimeoutMs_);
    for (long pauseUs = FirstOpenPauseUs;; pauseUs = std::min(pauseUs * 2, LastOpenPauseUs)) {
        descriptor = openChecked(O_WRONLY | O_NONBLOCK);
        if (descriptor >= 0)
            return true;
        if (descriptor == -2)
            return false;
        if (errno != ENXIO) {
            perror("open");
            return false;
        }
        if (deadline.passed()) {
            puts(AnswerTimeoutLine);
            return false;
        }
        pauseWithin(pauseUs, deadline);
    }
}

bool IPC_Server::Impl::sendMessage(const std::string& text) {
    // SIGPIPE is held back for the whole session (SessionSignals): a reader that has gone
    // away makes the write fail. The text up to its zero byte, as "%s" writes it; each wait
    // for room is bounded.
    const char* bytes = text.c_str();
    const size_t length = std::strlen(bytes);
    size_t done = 0;
    bool written = true;
    while (done < length) {
        const ssize_t n = ::write(descriptor, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            short revents = 0;
            const int ready = waitFor(descriptor, POLLOUT, Deadline::after(browserStepTimeoutMs_), revents);
            if (ready > 0)
                continue;
            if (ready == 0)
                errno = ETIMEDOUT;
        }
        written = false;
        break;
    }
    const int savedErrno = errno;
    if (close(descriptor) != 0 && written)
        return false;
    errno = savedErrno;
    return written;
}

void IPC_Server::Impl::InstanceThread() {
    // One buffer for the requests of the session, up to a size.
    std::string message;
    for (;;) {
        if (message.capacity() > KeptBufferBytes)
            std::string().swap(message);
        if (!openForListen())
            return;
        // Once the browser has opened the pipe, each of its next bytes is awaited a bounded time.
        const MessageBound bound{Deadline::never(), browserStepTimeoutMs_, MessageTimeoutLine};
        if (!listenForMessage(bound)) {
            close(descriptor);
            return;
        }
        const Read read = readMessage(message, bound);
        if (read == Read::TimedOut)
            return;
        if (read != Read::Whole) {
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
    const SessionSignals signals;
    // The whole handshake, to its end of file, within one bound from the start of the wait.
    const MessageBound bound{Deadline::after(handshakeTimeoutMs_), WaitForever, HandshakeTimeoutLine};
    if (!listenForMessage(bound)) {
        close(descriptor);
        return false;
    }
    std::string handshake;
    if (readMessage(handshake, bound) != Read::Whole)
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
