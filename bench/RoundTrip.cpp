// The round trip of one request over the pipe: through the add-on's session (its transport
// and request automaton) and, side by side in the same run, through a bare loop that speaks
// the same open/write/close protocol with the same peer, alone and with an in-place parse of
// each request; and the add-on's handling of real fill requests beside that floor.
//
//   Answered/AddOn/N   a material request of N bytes whose name is taken: asked back (EXISTASK)
//   Answered/New/N     the same with a new name each time: the material is created (OK)
//   Answered/Bare/N    the bare protocol alone
//   Answered/Floor/N   the bare protocol and an in-place parse of the same bytes: the floor of
//                      every request case
//   Fill/<kind>/AddOn  a new material with a fill of 10,000 entries (a new name each time, so
//                      the handler does all its work)
//   Fill/<kind>/Floor  the bare protocol and an in-place parse of the same requests
//
// Every parse here is built with the add-on's rapidjson settings (its vector scans included).
// For instructions, run one case under callgrind with --toggle-collect='*ServeSession*': the
// figure covers the serving thread's sessions only; divide it by the requests served (the
// warm-up included, see --requests).
//
// One sample is one session of several requests; the figure of a
// sample is its mean per request. Samples of every case are run in one random order, so that
// the machine's drift falls on all cases alike. The peer never sleeps to separate messages: it
// waits until the server has closed its reading end of the handshake (inotify).
//
// usage: bench_roundtrip_NN [--samples N] [--seed N] [--only PREFIX] [--requests]
//        --requests: print, per case, the requests that its sessions served
//        bench_roundtrip_NN --peak MB   the add-on's peak memory over one request of MB
//                                       megabytes, sent by a peer process of its own
#include "FloorParse.hpp"
#include "bridge/ipc_server.hpp"
#include "FixedPaths.hpp"

#include "ACAPinc.h"
#include "APIHostTable.h"
#include "HostTable.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string pipePath() {
    return FixedPaths::Place(FixedPaths::Pipe);
}

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    // The handshake, then a wait until the server has closed its reading end of it, so that
    // the first request never joins the handshake.
    static void handshake() {
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, pipePath().c_str(), IN_CLOSE_NOWRITE);
        send("hello");
        pollfd watched{watch, POLLIN, 0};
        while (poll(&watched, 1, -1) < 0) {
        }
        ::close(watch);
    }
};

// The bare loop: the same protocol with nothing behind it; with `Parse`, each request is
// parsed in place before its answer.
template <bool Parse> class BareServer {
public:
    bool open() {
        unlink(pipePath().c_str());
        if (mkfifo(pipePath().c_str(), 0600) != 0)
            return false;
        fd_ = ::open(pipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    }
    // Serves until the empty message.
    void listen() {
        pollfd watched{fd_, POLLIN, 0};
        poll(&watched, 1, 30001);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        readAll(fd_);
        for (;;) {
            const int in = ::open(pipePath().c_str(), O_RDONLY | O_CLOEXEC);
            std::string request = readAll(in);
            if (request.empty())
                return;
            if (Parse)
                bench::parseInPlace(request);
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

// The add-on's transport with the bundle's automaton: the steps of Run after the shell.
struct AddOnServer {
    IPC_ZUL44_::IPC_Server server;
    bool open() { return server.open(); }
    void listen() { server.listen(); }
};

int requestSerial = 0;

// A material request of `size` bytes; with `fresh`, of a name never used before.
std::string paddedRequest(size_t size, bool fresh = false) {
    const std::string name = fresh ? "Bench material " + std::to_string(++requestSerial) : "Bench material";
    const std::string head = R"(123456789{"data":{"nazev":")" + name + R"("},"pad":")";
    const size_t padding = size > head.size() + 2 ? size - head.size() - 2 : 0;
    return head + std::string(padding, 'x') + "\"}";
}

// A vector fill of `lines` hatch lines of two parts each.
std::string vectorFill(const std::string& name, int lines) {
    std::string fill = R"({"subtype":0,"name":")" + name +
                       R"(","flags":65537,"bitPattern":"ff","hXSpac":1.5,"hYSpac":2,"hAngle":90,"linNumb":)" +
                       std::to_string(lines) +
                       R"(,"percent":0.5,"textureStatus":65539,"textureXSize":1,"textureYSize":2,)"
                       R"("textureRotAng":90,"noLineParts":)" +
                       std::to_string(2 * lines) + R"(,"lines":[)";
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            fill += ',';
        fill +=
            R"({"lFreq":0.5,"lDir":90,"lOffsetLine":0.125,"lOffsetX":0.25,"lOffsetY":0.375,"lPartNumb":2,)"
            R"("lPartOffs":)" +
            std::to_string(2 * i) + R"(,"parts":[[)" + std::to_string(2 * i) + ",0.25],[" +
            std::to_string(2 * i + 1) + ",0.5]]}";
    }
    return fill + "]}";
}

// A symbol fill of `polygons` closed squares.
std::string symbolFill(const std::string& name, int polygons) {
    std::string fill =
        R"({"subtype":1,"name":")" + name +
        R"(","flags":0,"bitPattern":"8000000000000000","hXSpac":1,"hYSpac":1,"hAngle":0,)"
        R"("linNumb":0,"hotNumb":0,"arcNumb":0,"filNumb":)" +
        std::to_string(polygons) +
        R"(,"percent":0,"textureStatus":0,"textureXSize":0,"textureYSize":0,"textureRotAng":0,)"
        R"("hotspots":[],"lineItems":[],"arcs":[],"noCoords":)" +
        std::to_string(5 * polygons) + R"(,"noSubPolys":)" + std::to_string(polygons) +
        R"(,"noPolyArcs":0,"fills":[)";
    for (int i = 0; i < polygons; ++i) {
        if (i > 0)
            fill += ',';
        const std::string x = std::to_string(i % 100);
        const std::string x1 = std::to_string(i % 100 + 1);
        const std::string y = std::to_string(i / 100);
        const std::string y1 = std::to_string(i / 100 + 1);
        fill += R"({"coords":[{"x":)" + x + R"(,"y":)" + y + R"(},{"x":)" + x1 + R"(,"y":)" + y +
                R"(},{"x":)" + x1 + R"(,"y":)" + y1 + R"(},{"x":)" + x + R"(,"y":)" + y1 + R"(},{"x":)" + x +
                R"(,"y":)" + y +
                R"(}],"subPolys":[{"SubPolys":5}],"subArcs":[],"nCoords":4,"nSubPolys":1,"nArcs":0})";
    }
    return fill + R"(],"C1X":1,"C1Y":0,"C2X":0,"C2Y":1})";
}

// A material request of a name never used before, with its own fill.
std::string fillRequest(bool symbol) {
    const std::string serial = std::to_string(++requestSerial);
    const std::string fill =
        symbol ? symbolFill("Velmaro symbol " + serial, 10000) : vectorFill("Velmaro hatch " + serial, 10000);
    return R"(123456789{"data":{"nazev":"Velmaro material )" + serial +
           R"(","popis":"Bench","color":"#102030","plugin_data":{"ArchicadPattern":{"archicad_data":)" +
           fill + "}}}}";
}

struct Figures {
    double wall; // seconds per request
    double cpu;  // seconds of the serving (or parsing) thread per request
};

// The serving thread's whole work for one session of `S` (the figure callgrind collects).
template <typename S> __attribute__((noinline)) void ServeSession(std::promise<void>& opened) {
    S s;
    const bool ok = s.open();
    opened.set_value();
    if (ok)
        s.listen();
}

// One session of the server `S`; `requests` are sent in turn and timed from the first send to
// the last answer. `warmUp` is sent and answered first, untimed. Answers must begin with
// `expected`.
template <typename S>
Figures session(const std::string& warmUp, const std::vector<std::string>& requests, const char* expected,
                std::string& error) {
    std::promise<void> opened;
    std::future<void> isOpen = opened.get_future();
    std::thread server([&opened] { ServeSession<S>(opened); });
    isOpen.wait();
    clockid_t serverClock{};
    pthread_getcpuclockid(server.native_handle(), &serverClock);
    Peer::handshake();
    if (!warmUp.empty()) {
        Peer::send(warmUp);
        Peer::receive();
    }
    const double cpuStart = cpuSeconds(serverClock);
    const auto start = Clock::now();
    for (const std::string& request : requests) {
        Peer::send(request);
        const std::string answer = Peer::receive();
        if (answer.rfind(expected, 0) != 0 && error.empty())
            error = "unexpected answer: " + answer.substr(0, 80);
    }
    const double wall = secondsSince(start);
    const double cpu = cpuSeconds(serverClock) - cpuStart;
    Peer::send("");
    server.join();
    const double n = static_cast<double>(requests.size());
    return {wall / n, cpu / n};
}

struct Case {
    std::string name;
    std::function<Figures(std::string&)> sample;
    std::vector<Figures> figures;
    std::string error;
    int requestsPerSample = 0; // served by the serving thread, the warm-up included
};

constexpr const char* AskOrOk = "purejson|";
constexpr const char* Ok = "purejson|{\"command\":\"OK\"}";

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const size_t low = static_cast<size_t>(at);
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

const Case* find(const std::vector<Case>& cases, const std::string& name) {
    for (const Case& c : cases)
        if (c.name == name)
            return &c;
    return nullptr;
}

double medianWall(const Case& c) {
    std::vector<double> v;
    for (const Figures& f : c.figures)
        v.push_back(f.wall);
    return quantile(v, 0.5);
}

double medianCpu(const Case& c) {
    std::vector<double> v;
    for (const Figures& f : c.figures)
        v.push_back(f.cpu);
    return quantile(v, 0.5);
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One session over one request of `megabytes`: the growth of this process's peak memory.
int peakOfOneRequest(FILE* report, int megabytes) {
    const size_t size = static_cast<size_t>(megabytes) * 1024 * 1024;
    AddOnServer server;
    if (!server.open())
        return 1;
    const long before = peakKilobytes();
    const pid_t peer = fork();
    if (peer == 0) {
        // No descriptor of the server's may keep its end of the pipe open.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        Peer::handshake();
        Peer::send(paddedRequest(size));
        Peer::receive();
        Peer::send("");
        std::_Exit(0);
    }
    const auto start = Clock::now();
    server.listen();
    const double seconds = secondsSince(start);
    waitpid(peer, nullptr, 0);
    const long after = peakKilobytes();
    std::fprintf(report,
                 "one request of %d MB: peak memory grew by %.1f MB (%.2f times the message), %.2f s\n",
                 megabytes, static_cast<double>(after - before) / 1024.0,
                 static_cast<double>(after - before) * 1024.0 / static_cast<double>(size), seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int samples = 15;
    unsigned seed = 20261226;
    std::string only;
    int peakMegabytes = 0;
    bool printRequests = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--requests") == 0)
            printRequests = true;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--peak") == 0)
            peakMegabytes = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--samples") == 0)
            samples = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    }

    // The pipe under a folder of its own; the host's table behind the add-on's calls.
    char root[] = "/tmp/zulbench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 1;
    mkdir((std::string(root) + "/tmp").c_str(), 0700);
    setenv(FixedPaths::RootVariable, root, 1);
    SetImportedFuncAddrs(zulhost::hostTable());

    // The session's own lines on standard output go nowhere; the figures keep the terminal.
    const int terminal = dup(STDOUT_FILENO);
    FILE* report = fdopen(terminal, "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);

    if (peakMegabytes > 0) {
        const int failed = peakOfOneRequest(report, peakMegabytes);
        std::fclose(report);
        unlink(pipePath().c_str());
        rmdir((std::string(root) + "/tmp").c_str());
        rmdir(root);
        return failed;
    }

    std::vector<Case> cases;
    const std::pair<const char*, size_t> sizes[] = {
        {"100B", 100}, {"10KB", 10 * 1024}, {"1MB", 1024 * 1024}, {"10MB", 10 * 1024 * 1024}};
    for (const auto& [label, size] : sizes) {
        const std::string message = paddedRequest(size);
        const size_t count = size >= 10 * 1024 * 1024 ? 2
                             : size >= 1024 * 1024    ? 5
                             : size >= 10 * 1024      ? 50
                                                      : 100;
        const int served = static_cast<int>(count) + 1;
        const std::vector<std::string> requests(count, message);
        cases.push_back(
            {std::string("Answered/AddOn/") + label,
             [=](std::string& error) { return session<AddOnServer>(message, requests, AskOrOk, error); },
             {},
             {},
             served});
        cases.push_back({std::string("Answered/New/") + label,
                         [size, count](std::string& error) {
                             const std::string warmUp = paddedRequest(size, true);
                             std::vector<std::string> fresh;
                             for (size_t i = 0; i < count; ++i)
                                 fresh.push_back(paddedRequest(size, true));
                             return session<AddOnServer>(warmUp, fresh, Ok, error);
                         },
                         {},
                         {},
                         served});
        cases.push_back({std::string("Answered/Bare/") + label,
                         [=](std::string& error) {
                             return session<BareServer<false>>(message, requests, AskOrOk, error);
                         },
                         {},
                         {},
                         served});
        cases.push_back(
            {std::string("Answered/Floor/") + label,
             [=](std::string& error) { return session<BareServer<true>>(message, requests, AskOrOk, error); },
             {},
             {},
             served});
    }
    for (const bool symbol : {false, true}) {
        const std::string kind = symbol ? "Symbol10000" : "Vector10000";
        const auto fills = [symbol] {
            std::vector<std::string> requests;
            for (int i = 0; i < 3; ++i)
                requests.push_back(fillRequest(symbol));
            return requests;
        };
        cases.push_back(
            {"Fill/" + kind + "/AddOn",
             [fills](std::string& error) { return session<AddOnServer>(std::string(), fills(), Ok, error); },
             {},
             {},
             3});
        cases.push_back({"Fill/" + kind + "/Floor",
                         [fills](std::string& error) {
                             return session<BareServer<true>>(std::string(), fills(), Ok, error);
                         },
                         {},
                         {},
                         3});
    }

    // Every sample of every case, in one random order.
    if (!only.empty())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [&only](const Case& c) { return c.name.rfind(only, 0) != 0; }),
                    cases.end());
    std::vector<size_t> order;
    for (size_t c = 0; c < cases.size(); ++c)
        for (int s = 0; s < samples; ++s)
            order.push_back(c);
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t c : order)
        cases[c].figures.push_back(cases[c].sample(cases[c].error));

    std::fprintf(report, "%d samples per case, seed %u; figures per request, in microseconds\n", samples,
                 seed);
    std::fprintf(report, "%-26s %9s %9s %9s %9s %9s   %9s %9s %9s\n", "case", "wall med", "p25", "p75", "min",
                 "max", "cpu med", "p25", "p75");
    for (const Case& c : cases) {
        std::vector<double> wall;
        std::vector<double> cpu;
        for (const Figures& f : c.figures) {
            wall.push_back(f.wall * 1e6);
            cpu.push_back(f.cpu * 1e6);
        }
        std::fprintf(report, "%-26s %9.1f %9.1f %9.1f %9.1f %9.1f   %9.1f %9.1f %9.1f", c.name.c_str(),
                     quantile(wall, 0.5), quantile(wall, 0.25), quantile(wall, 0.75), quantile(wall, 0),
                     quantile(wall, 1), quantile(cpu, 0.5), quantile(cpu, 0.25), quantile(cpu, 0.75));
        if (printRequests)
            std::fprintf(report, "  (%d requests served)", c.requestsPerSample * samples);
        std::fprintf(report, "%s%s\n", c.error.empty() ? "" : "  ERROR ", c.error.c_str());
    }
    std::fprintf(report, "\nratios of medians (wall; cpu of the serving thread)\n");
    const auto ratio = [&](const std::string& label, const std::string& of, const std::string& to) {
        const Case* a = find(cases, of);
        const Case* b = find(cases, to);
        if (a != nullptr && b != nullptr)
            std::fprintf(report, "  %-40s %6.2fx  %6.2fx\n", label.c_str(), medianWall(*a) / medianWall(*b),
                         medianCpu(*a) / medianCpu(*b));
    };
    for (const auto& [label, size] : sizes) {
        const std::string at = std::string("/") + label;
        ratio(std::string("answered ") + label + " add-on / bare", "Answered/AddOn" + at,
              "Answered/Bare" + at);
        ratio(std::string("answered ") + label + " add-on / floor", "Answered/AddOn" + at,
              "Answered/Floor" + at);
        ratio(std::string("new      ") + label + " add-on / floor", "Answered/New" + at,
              "Answered/Floor" + at);
    }
    for (const char* kind : {"Vector10000", "Symbol10000"})
        ratio(std::string("fill ") + kind + " add-on / floor", std::string("Fill/") + kind + "/AddOn",
              std::string("Fill/") + kind + "/Floor");
    std::fclose(report);

    unlink(pipePath().c_str());
    rmdir((std::string(root) + "/tmp").c_str());
    rmdir(root);
    return 0;
}
