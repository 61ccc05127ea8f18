/*
 * Runs a session under test conditions and collects what it leaves behind. Standard output and
 * error are captured by pointing their descriptors at temporary files, while two helper threads
 * can end a hanging session or keep interrupting its system calls. Each helper shares a
 * heap-allocated State with its thread, and its destructor sets `ended` and joins before deleting
 * it. The fixture writes a session file, builds the shell line that plays it, then polls the
 * transcript until its closing "done" line and splits it into entries.
 */
#include "SessionSupport.hpp"

#include "BrowserFacts.hpp"
#include "RootRelocation.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zultest {
namespace {

// A file that does not exist reads as empty, which transcriptLines relies on while the browser has
// not yet created its transcript.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points descriptor `fd` at a fresh file until restored.
class Redirect {
public:
    Redirect(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        saved_ = dup(fd_);
        // O_CLOEXEC stays with this descriptor alone: the copy dup2 makes on `fd_` is inherited,
        // so programs started meanwhile write to the file too.
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, fd_);
        close(file);
    }
    // Must be called once by the owner, as destruction does not put the descriptor back.
    std::string restore() {
        dup2(saved_, fd_);
        close(saved_);
        return readFile(path_);
    }

private:
    int fd_;
    std::string path_;
    int saved_;
};

} // namespace

Captured captureOutput(const std::function<void()>& body) {
    static int serial = 0;
    // Process id and serial number keep the files of parallel test processes and of successive
    // calls apart.
    const std::string base =
        testing::TempDir() + "zulbridge-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // Text still buffered from before would otherwise land in the capture; the flush after the
    // body likewise keeps its text from reaching the real output.
    std::fflush(stdout);
    std::fflush(stderr);
    Redirect out(STDOUT_FILENO, base + ".out");
    Redirect err(STDERR_FILENO, base + ".err");
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    Captured captured;
    captured.err = err.restore();
    captured.out = out.restore();
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return captured;
}

struct Watchdog::State {
    std::atomic<bool> ended{false};
    std::atomic<bool> rescued{false};
    std::thread thread;
};

// Waits in steps of 10 ms until the session ends or the patience runs out. Only in the second case
// does the rescue loop run and set `rescued`.
Watchdog::Watchdog(std::string pipePath, int patienceMs) : state_(new State) {
    state_->thread = std::thread([state = state_, pipePath = std::move(pipePath), patienceMs] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
        while (!state->ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!state->ended) {
            state->rescued = true;
            // Opening a pipe for reading frees a writer waiting in open, and opening it for
            // writing frees a reader. O_NONBLOCK keeps the watchdog from hanging itself; a failed
            // open is simply tried again in the next round.
            for (int flags : {O_RDONLY | O_NONBLOCK, O_WRONLY | O_NONBLOCK}) {
                const int fd = ::open(pipePath.c_str(), flags | O_CLOEXEC);
                if (fd >= 0)
                    close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

Watchdog::~Watchdog() {
    state_->ended = true;
    state_->thread.join();
    EXPECT_FALSE(state_->rescued) << "the session hung and was ended from outside";
    delete state_;
}

namespace {

// Global because a signal handler gets no pointer to a storm. It is not reset, so delivered()
// counts across all storms of the process.
std::atomic<int> signalsTaken{0};

void takeSignal(int) {
    ++signalsTaken;
}

// True when the thread `tid` of this process sleeps (state S: blocked in a system call).
bool asleep(long tid) {
    const std::string stat = readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    // The command name stands in parentheses and may contain some itself, so the last one is
    // sought: in "12 (a) b) S 1" the state is two characters after it.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

} // namespace

struct SignalStorm::State {
    pthread_t target;
    // The kernel's thread id names the /proc entry, while pthread_kill needs the pthread_t.
    long targetTid;
    struct sigaction previous {};
    std::atomic<bool> ended{false};
    std::thread thread;
};

SignalStorm::SignalStorm() : state_(new State) {
    state_->target = pthread_self();
    state_->targetTid = static_cast<long>(syscall(SYS_gettid));
    struct sigaction take {};
    take.sa_handler = takeSignal;
    sigemptyset(&take.sa_mask);
    take.sa_flags = 0; // no SA_RESTART: each signal interrupts the call it meets
    // Installed before the thread starts, since an unhandled SIGUSR1 would end the process.
    sigaction(SIGUSR1, &take, &state_->previous);
    state_->thread = std::thread([state = state_] {
        while (!state->ended) {
            if (!asleep(state->targetTid)) {
                std::this_thread::yield();
                continue;
            }
            // One signal at a time: the next once the thread has taken this one.
            const int before = signalsTaken;
            pthread_kill(state->target, SIGUSR1);
            // Also watches `ended`, so the destructor's join cannot wait on a signal that is not
            // taken.
            while (!state->ended && signalsTaken == before)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

SignalStorm::~SignalStorm() {
    state_->ended = true;
    state_->thread.join();
    // A signal sent last is taken by now: the thread made system calls to join.
    sigaction(SIGUSR1, &state_->previous, nullptr);
    delete state_;
}

int SignalStorm::delivered() {
    return signalsTaken;
}

std::string counted(const std::string& bytes) {
    return std::to_string(bytes.size()) + ":" + bytes;
}

void SessionFixture::SetUp() {
    HostFixture::SetUp();
}

std::string SessionFixture::pipePath() const {
    return FixedPaths::Place(BrowserFacts::Pipe);
}

// The temporary stream closes at the end of its statement, so the file is complete before its path
// is returned.
std::string SessionFixture::writeSession(const std::string& name, const std::string& commands) {
    const std::string file = path(name);
    std::ofstream(file, std::ios::binary) << commands;
    return file;
}

std::string SessionFixture::browserLine(const std::string& session, const std::string& transcript,
                                        const std::string& options) const {
    // The single quotes hold paths with blanks together, but not paths with a single quote. The
    // options stay unquoted so that the shell splits them, and the & lets the command return at
    // once.
    return std::string("'") + ZUL_BIN_DIR + "/zulbrowser' " + options + " --session '" + session +
           "' --transcript '" + transcript + "' >/dev/null 2>&1 &";
}

std::vector<std::string> SessionFixture::transcriptLines(const std::string& file) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text;
    for (;;) {
        text = readFile(file);
        // Requiring the line break too means the last line was written in full.
        if (text.size() >= 5 && text.compare(text.size() - 5, 5, "done\n") == 0)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            // After 60 seconds the test fails, but the lines so far are still returned.
            ADD_FAILURE() << "the browser did not finish; transcript so far:\n" << text;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<TranscriptEntry> SessionFixture::transcriptEntries(const std::string& file) const {
    std::vector<TranscriptEntry> entries;
    for (const std::string& line : transcriptLines(file)) {
        const size_t blank = line.find(' ');
        const std::string kind = line.substr(0, blank);
        if (kind == "launch" || kind == "inherited-pipe-descriptors" || kind == "done")
            continue;
        std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        const size_t colon = text.find(':');
        // "sent 5:hello" becomes "sent" and "hello". Only the first colon ends the count, so later
        // ones stay in the message; an error's text is kept whole.
        if (kind != "error" && colon != std::string::npos)
            text = text.substr(colon + 1);
        entries.push_back({kind, text});
    }
    return entries;
}

} // namespace zultest
