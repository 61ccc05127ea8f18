// The round trip of one request over the pipe: through the add-on's session (its transport
// and request automaton) and, side by side, through a bare loop that speaks the same
// open/write/close protocol with the same peer.
//
//   Refused/*  one session per iteration: handshake, a request refused at classification,
//              end of the session (timed from the request to the session's end).
//   Answered/* one session for all iterations: a request and its answer, read to end of file.
#include "bridge/ipc_server.hpp"
#include "FixedPaths.hpp"

#include "ACAPinc.h"
#include "APIHostTable.h"
#include "HostTable.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string pipePath() {
    return FixedPaths::Place(FixedPaths::Pipe);
}

// The browser's side: blocking opens, whole messages, answers read to end of file.
struct Peer {
    static void send(const std::string& message) {
        int fd;
        while ((fd = ::open(pipePath().c_str(), O_WRONLY | O_CLOEXEC)) < 0) {
        }
        for (size_t done = 0; done < message.size();) {
            const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    static std::string receive() {
        const int fd = ::open(pipePath().c_str(), O_RDONLY | O_CLOEXEC);
        std::string answer;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return answer;
    }
    // Lets the server close the reading end of the handshake before the first request.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
};

// The bare loop: the same protocol with nothing behind it.
class BareServer {
public:
    bool open() {
        unlink(pipePath().c_str());
        if (mkfifo(pipePath().c_str(), 0600) != 0)
            return false;
        fd_ = ::open(pipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    }
    // Serves until the empty message; `answers`: whether a request gets an answer.
    void listen(bool answers) {
        pollfd watched{fd_, POLLIN, 0};
        poll(&watched, 1, 30001);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        readAll(fd_);
        for (;;) {
            const int in = ::open(pipePath().c_str(), O_RDONLY | O_CLOEXEC);
            const std::string request = readAll(in);
            if (request.empty() || !answers)
                return;
            const int out = ::open(pipePath().c_str(), O_WRONLY | O_CLOEXEC);
            const char answer[] = "purejson|{\"command\":\"OK\"}";
            if (::write(out, answer, sizeof answer - 1) < 0) {
            }
            ::close(out);
        }
    }

private:
    static std::string readAll(int fd) {
        std::string text;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return text;
    }
    int fd_ = -1;
};

std::string request(bool answerable, size_t size) {
    const std::string head = answerable ? R"(123456789{"data":{"nazev":"Bench material"},"pad":")"
                                        : R"(123456789{"nodata":{},"pad":")";
    const size_t padding = size > head.size() + 2 ? size - head.size() - 2 : 0;
    return head + std::string(padding, 'x') + "\"}";
}

// Starts a session on its own thread once the pipe is open, and sends the handshake.
template <typename Server> std::thread startSession() {
    std::promise<void> opened;
    std::future<void> isOpen = opened.get_future();
    std::thread server([opened = std::move(opened)]() mutable {
        Server session;
        const bool ok = session.open();
        opened.set_value();
        if (ok)
            session.listen();
    });
    isOpen.wait();
    Peer::send("hello");
    Peer::settle();
    return server;
}

// One whole session per iteration around a refused request.
template <typename Server> void refusedRoundTrip(benchmark::State& state) {
    const std::string message = request(false, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::thread server = startSession<Server>();
        const auto start = Clock::now();
        Peer::send(message);
        server.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

// One session; each iteration one request and its answer.
template <typename Server> void answeredRoundTrip(benchmark::State& state) {
    const std::string message = request(true, static_cast<size_t>(state.range(0)));
    std::thread server = startSession<Server>();
    // The first request may create the material; every later one is answered the same way.
    Peer::send(message);
    const std::string first = Peer::receive();
    if (first.rfind("purejson|", 0) != 0)
        state.SkipWithError(("no answer: " + first).c_str());
    for (auto _ : state) {
        if (first.empty())
            break;
        const auto start = Clock::now();
        Peer::send(message);
        const std::string answer = Peer::receive();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(answer);
    }
    if (!first.empty())
        Peer::send("");
    server.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

// The add-on's transport with the bundle's automaton: the steps of Run after the shell.
struct AddOnSession {
    IPC_ZUL44_::IPC_Server server;
    bool open() { return server.open(); }
    void listen() { server.listen(); }
};
struct BareRefusing {
    BareServer server;
    bool open() { return server.open(); }
    void listen() { server.listen(false); }
};
struct BareAnswering {
    BareServer server;
    bool open() { return server.open(); }
    void listen() { server.listen(true); }
};

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(10 * 1024)->Arg(1024 * 1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
}
// A whole session per iteration, with a pause after each handshake: a fixed count.
void sessions(benchmark::internal::Benchmark* b) {
    sizes(b->Iterations(200));
}

BENCHMARK_TEMPLATE(refusedRoundTrip, AddOnSession)->Name("Refused/AddOn")->Apply(sessions);
BENCHMARK_TEMPLATE(refusedRoundTrip, BareRefusing)->Name("Refused/Bare")->Apply(sessions);
BENCHMARK_TEMPLATE(answeredRoundTrip, AddOnSession)->Name("Answered/AddOn")->Apply(sizes);
BENCHMARK_TEMPLATE(answeredRoundTrip, BareAnswering)->Name("Answered/Bare")->Apply(sizes);

} // namespace

int main(int argc, char** argv) {
    // The pipe under a folder of its own; the host's table behind the add-on's calls.
    char root[] = "/tmp/zulbench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 1;
    mkdir((std::string(root) + "/tmp").c_str(), 0700);
    setenv(FixedPaths::RootVariable, root, 1);
    SetImportedFuncAddrs(zulhost::hostTable());

    // The session's own lines on standard output go nowhere; the figures keep the terminal.
    const int terminal = dup(STDOUT_FILENO);
    std::ofstream report("/proc/self/fd/" + std::to_string(terminal));
    const int devNull = ::open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);

    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    unlink(pipePath().c_str());
    rmdir((std::string(root) + "/tmp").c_str());
    rmdir(root);
    return 0;
}
