// The browser stand-in: speaks the pipe protocol from the browser's side. See --help.
#include "BrowserFacts.hpp"
#include "RootRelocation.hpp"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The commands listed here are carried out by readSession, Session::play and Session::sendMessage,
// so a new command or step needs a branch there as well as a line here.
const char* const Usage =
    R"(usage: zulbrowser [--session FILE] [--transcript FILE] [--timeout MS] [--settle MS]
                  [--url=URL] [--pipe=NAME] [--pluginapp=APP] [--lang=LANG] [other launch arguments]

Plays one browser session over the add-on's pipe ($ZULPLUGIN_ROOT/tmp/myfifo_..._velmaro,
or the fixed path when ZULPLUGIN_ROOT is unset).

  --session FILE     the session to play (else $ZULHOST_SESSION; without one: the handshake
                     "hello" and the empty message)
  --transcript FILE  where to write the transcript (else $ZULHOST_TRANSCRIPT; else nowhere)
  --timeout MS       longest wait for the add-on at any step (default 10000)
  --settle MS        ignored (kept for older command lines): before a message that follows
                     another message with no answer read between them, the stand-in waits
                     until the add-on has closed its reading end of the earlier one

Session file: one command a line; blank lines and lines starting with "#" are skipped.
  send TEXT          one message written in one piece: TEXT is the rest of the line after
                     "send " exactly ("send" alone: the empty message). The first message
                     of a session is its handshake.
  begin              a message written in several pieces, up to "end":
    piece TEXT         one write of TEXT (no line end)
    line TEXT          one write of TEXT and a line end
    pause MS           wait MS milliseconds with the pipe open
    wait-file FILE     keep the pipe open, unwritten, until FILE exists
    trickle MS FILE    write one "." every MS milliseconds until FILE exists
    quit               go away now, with the message unfinished
  end
  expect-answer      open the pipe for reading and read the answer to its end of file
  no-answer          read no answer (the add-on is expected to send none)
  abandon-answer     open the pipe for reading and close it at once, unread
  sleep MS           wait MS milliseconds
  wait-file FILE     wait until FILE exists (at most the time-out)
  quit               go away now, without the empty message
At the end of the file the empty message is sent.

Transcript: one line a step, texts as "<byte count>:<bytes>":
  launch url=... pipe=... pluginapp=... lang=...   (the launch arguments given)
  inherited-pipe-descriptors N                     (descriptors of the pipe it was handed)
  sent N:TEXT | answer N:TEXT | no-answer | abandoned | quit | error TEXT
  done
)";

// parseArguments overrides these starting values, first from the environment and then from the
// command line. The url, pipeName, pluginApp and lang values only go into the launch line of the
// transcript; pipeName does not choose the pipe that is opened, which comes from
// BrowserFacts::Pipe.
struct Options {
    std::string session;
    std::string transcript;
    int timeoutMs = 10000;
    int settleMs = 100;
    std::string url, pipeName, pluginApp, lang;
};

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Waits until `path` exists, at most `timeoutMs`; false when it does not come.
bool waitForFile(const std::string& path, int timeoutMs) {
    // The steady clock keeps the deadline in place when the system time is changed. The file is
    // looked for before the deadline is tested, so one that is already there counts even with a
    // time-out of 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!fileExists(path)) {
        if (Clock::now() >= deadline)
            return false;
        sleepMs(2);
    }
    return true;
}

// Watches the pipe for a reading end being closed: the add-on's, once it has read a message.
class CloseWatch {
public:
    // The kernel queues events from this moment on, so a close that happens before wait() is
    // called is still seen there. That is why the watch has to exist before the message it belongs
    // to is written.
    explicit CloseWatch(const std::string& path) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_CLOSE_NOWRITE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CloseWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    // Waits for the first close since the watch began, at most `timeoutMs`.
    void wait(int timeoutMs) const {
        // Without a watch there is nothing to wait for, and the caller goes on at once.
        if (fd_ < 0)
            return;
        // The event itself is not read from the descriptor, so once a close has been seen, later
        // calls on the same watch return immediately. Each message therefore gets a fresh
        // CloseWatch.
        pollfd watched{fd_, POLLIN, 0};
        while (poll(&watched, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    }

private:
    int fd_ = -1;
};

class Transcript {
public:
    // Opening with "w" empties a transcript left by an earlier run. With an empty path, or when
    // the open fails, file_ stays null and line() drops its text.
    explicit Transcript(const std::string& path) {
        if (!path.empty())
            file_ = std::fopen(path.c_str(), "w");
    }
    ~Transcript() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    void line(const std::string& text) {
        if (file_ == nullptr)
            return;
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fputc('\n', file_);
        // Each line is flushed because the "quit" step ends the process with _Exit, which does not
        // flush stdio buffers.
        std::fflush(file_);
    }
    void text(const char* kind, const std::string& bytes) {
        // The byte count goes first because the bytes may contain line ends themselves: "a", a
        // line end and "b" are written as "sent 3:a" with "b" on the next line. Whoever parses the
        // transcript must go by the count, not by lines.
        line(std::string(kind) + " " + std::to_string(bytes.size()) + ":" + bytes);
    }

private:
    FILE* file_ = nullptr;
};

// The browser's side of the pipe; every wait is bounded by the time-out.
class Pipe {
public:
    Pipe(std::string path, int timeoutMs) : path_(std::move(path)), timeoutMs_(timeoutMs) {}

    // Opens for writing once the add-on reads; -1 when it does not within the time-out.
    int openForWriting() const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
        for (;;) {
            // A non-blocking open for writing fails with ENXIO while nobody has the pipe open for
            // reading, which turns the wait for the add-on into a loop that can be timed. The
            // descriptor stays non-blocking afterwards, and writeAll is written for that.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                return fd;
            // ENOENT is retried too, since the pipe may not have been created yet. Other errors,
            // such as missing permission, will not pass by waiting and end the loop at once.
            if ((errno != ENXIO && errno != ENOENT && errno != EINTR) || Clock::now() >= deadline)
                return -1;
            sleepMs(2);
        }
    }

    // Writes all of `bytes`; false when the add-on stops reading.
    bool writeAll(int fd, const std::string& bytes) const {
        // An empty text writes nothing and succeeds, so an empty message is just an open followed
        // by a close.
        size_t done = 0;
        while (done < bytes.size()) {
            pollfd watched{fd, POLLOUT, 0};
            // The time-out starts anew for each write, so a long text may take longer in total as
            // long as the add-on keeps reading.
            if (poll(&watched, 1, timeoutMs_) <= 0)
                return false;
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            // With no reader left, write fails with EPIPE, provided that SIGPIPE is ignored as
            // main arranges; otherwise the signal would end the process here.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0)
                done += static_cast<size_t>(n);
        }
        return true;
    }

    // Opens for reading as the browser does, blocking until the add-on opens for writing (so
    // that it never reads a request of its own), and reads to end of file; false when no
    // whole answer comes in time.
    bool readAnswer(std::string& answer) const {
        answer.clear();
        const int fd = openBlockingForReading();
        if (fd < 0)
            return false;
        // The reading gets a time-out of its own, counted from the moment the pipe is open, so
        // together with the blocking open the call can take up to about twice timeoutMs_.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
        bool complete = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd watched{fd, POLLIN, 0};
            // On a time-out or an interrupted poll the loop goes round again, and the test of the
            // remaining time above decides whether to stop.
            if (poll(&watched, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                answer.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                // A read of 0 bytes means that the writing end has been closed, which is the one
                // sign that the answer is whole. On the other ways out, the part read so far stays
                // in `answer` for the error line of the transcript.
                complete = true;
                break;
            } else if (errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
        ::close(fd);
        return complete;
    }

    // Shows itself as a reader and goes away, so that an add-on waiting to write wakes
    // into a pipe without a reader.
    void abandon() const {
        // A non-blocking open for reading succeeds at once even without a writer, so one try could
        // come and go before the add-on waits to write. Three tries, 50 ms apart, cover about 150
        // ms.
        for (int attempt = 0; attempt < 3; ++attempt) {
            sleepMs(50);
            const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    // A blocking open() that an interval timer interrupts after the time-out.
    int openBlockingForReading() const {
        struct sigaction wake {};
        // The handler does nothing but has to exist: the default action of SIGALRM would end the
        // process instead of interrupting the open.
        wake.sa_handler = [](int) {};
        sigemptyset(&wake.sa_mask);
        wake.sa_flags = 0; // no restart: the timer ends the open
        struct sigaction previous {};
        sigaction(SIGALRM, &wake, &previous);
        itimerval timer{};
        // The time-out is split into seconds and microseconds because tv_usec must stay below one
        // million: 1500 ms becomes 1 s and 500000 us.
        timer.it_value.tv_sec = timeoutMs_ / 1000;
        timer.it_value.tv_usec = (timeoutMs_ % 1000) * 1000;
        setitimer(ITIMER_REAL, &timer, nullptr);
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const itimerval off{};
        // The timer is stopped before the previous handler comes back, so that a late alarm does
        // not reach that one.
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous, nullptr);
        // The open had to block, but the reading must not: readAnswer bounds its waits with poll
        // and expects EAGAIN from a read that finds nothing.
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return fd;
    }

    std::string path_;
    int timeoutMs_;
};

// Counts the open descriptors that lead to the pipe by reading the links in /proc/self/fd; -1
// means that the directory could not be opened. It has to run before the session opens the pipe
// itself, or that descriptor would be counted too.
int inheritedPipeDescriptors(const std::string& pipePath) {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Skips the standard streams and the descriptor of this very listing. The entries "." and
        // ".." become 0 in atoi and drop out here as well.
        if (fd <= 2 || fd == own)
            continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // readlink does not end its result with a null byte, hence the explicit length. The path
        // is compared as a prefix, so a link to a removed pipe, shown with " (deleted)" after the
        // path, still counts.
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(pipePath, 0) == 0)
            ++count;
    }
    closedir(dir);
    return count;
}

// Splits "word rest" into the word and the rest after one blank.
void splitCommand(const std::string& line, std::string& word, std::string& rest) {
    // Only the first blank separates: "send  hi" gives "send" and " hi", with the second blank
    // kept as part of the text. Without a blank the whole line is the word and the rest is empty.
    const size_t blank = line.find(' ');
    word = line.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

// Runs the script against one Pipe and records each outcome. Between messages it carries
// lastWasMessage_ and closeWatch_, which together decide whether the next message must first wait
// for the add-on to finish with the previous one.
class Session {
public:
    Session(const Options& options, Transcript& transcript)
        : options_(options), transcript_(transcript), pipePath_(FixedPaths::Place(BrowserFacts::Pipe)),
          pipe_(pipePath_, options.timeoutMs) {}

    // Plays the commands, then the empty message; stops at the first step that fails.
    void play(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string word, rest;
            splitCommand(lines[i], word, rest);
            if (word == "send") {
                if (!sendMessage({{"piece", rest}}))
                    return;
            } else if (word == "begin") {
                std::vector<std::pair<std::string, std::string>> steps;
                // The outer index is moved along, so it stands on "end" afterwards and the outer
                // loop steps past it. If "end" is missing, the rest of the file is taken as steps
                // of this message.
                for (++i; i < lines.size() && lines[i] != "end"; ++i) {
                    std::string stepWord, stepRest;
                    splitCommand(lines[i], stepWord, stepRest);
                    steps.emplace_back(stepWord, stepRest);
                }
                if (!sendMessage(steps))
                    return;
            } else if (word == "expect-answer") {
                closeWatch_.reset();
                std::string answer;
                if (!pipe_.readAnswer(answer)) {
                    transcript_.text("error no whole answer", answer);
                    return;
                }
                transcript_.text("answer", answer);
                lastWasMessage_ = false;
            } else if (word == "no-answer") {
                // Unlike the two answer commands around it, this leaves lastWasMessage_ and the
                // watch alone, so the next message still waits for the add-on to close its reading
                // end.
                transcript_.line("no-answer");
            } else if (word == "abandon-answer") {
                closeWatch_.reset();
                pipe_.abandon();
                transcript_.line("abandoned");
                lastWasMessage_ = false;
            } else if (word == "sleep") {
                sleepMs(std::atoi(rest.c_str()));
            } else if (word == "wait-file") {
                if (!waitForFile(rest, options_.timeoutMs)) {
                    transcript_.line("error no file " + rest);
                    return;
                }
            } else if (word == "quit") {
                transcript_.line("quit");
                return;
            } else {
                transcript_.line("error unknown command " + word);
                return;
            }
        }
        // Reached only when the commands ran to their end; "quit" and each failed step return
        // earlier and send no closing message.
        sendMessage({{"piece", ""}});
    }

private:
    // One message: opens, runs the steps (pieces, line ends, pauses), closes.
    bool sendMessage(const std::vector<std::pair<std::string, std::string>>& steps) {
        // The add-on must have closed its reading end of the last message, or this one would
        // join it.
        if (lastWasMessage_ && closeWatch_)
            closeWatch_->wait(options_.timeoutMs);
        // The new watch must be in place before the message is opened, because the add-on may read
        // it and close its end before this method returns. Replacing the watch also drops the old
        // one, which has served its purpose by now.
        closeWatch_ = std::make_unique<CloseWatch>(pipePath_);
        const int fd = pipe_.openForWriting();
        if (fd < 0) {
            transcript_.line("error the add-on does not read");
            return false;
        }
        // Collects the pieces that were written in full. After a failed write the error line shows
        // these; a part of the failing piece may have gone out without being listed.
        std::string sent;
        for (const auto& [word, text] : steps) {
            if (word == "piece" || word == "line") {
                const std::string bytes = word == "line" ? text + "\n" : text;
                if (!pipe_.writeAll(fd, bytes)) {
                    ::close(fd);
                    transcript_.text("error write failed after", sent);
                    return false;
                }
                sent += bytes;
            } else if (word == "pause") {
                sleepMs(std::atoi(text.c_str()));
            } else if (word == "wait-file") {
                // The result is not used: if the file does not come in time, the message simply
                // goes on with its next step. The session command of the same name ends the
                // session instead.
                waitForFile(text, options_.timeoutMs);
            } else if (word == "trickle") {
                std::string ms, file;
                // The text holds two values itself: "5 /tmp/x" gives 5 ms and the file "/tmp/x".
                splitCommand(text, ms, file);
                const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
                while (!fileExists(file) && Clock::now() < deadline) {
                    if (!pipe_.writeAll(fd, "."))
                        break;
                    sent += ".";
                    sleepMs(std::atoi(ms.c_str()));
                }
            } else if (word == "quit") {
                transcript_.text("quit while sending", sent);
                transcript_.line("done");
                // Leaves without destructors or closing the message properly; the kernel closes
                // the pipe as the process ends, and the add-on sees the writer vanish. The "done"
                // line is written here because main does not get to it.
                std::_Exit(0);
            }
        }
        ::close(fd);
        transcript_.text("sent", sent);
        // Set only after the message was closed, so a following message knows that it has
        // something to wait for.
        lastWasMessage_ = true;
        return true;
    }

    // Both references must outlive the session, so main declares the options and the transcript
    // before it.
    const Options& options_;
    Transcript& transcript_;
    // Stands before pipe_ because members are initialised in the order of declaration and pipe_ is
    // built from it.
    std::string pipePath_;
    Pipe pipe_;
    bool lastWasMessage_ = false;
    std::unique_ptr<CloseWatch> closeWatch_;
};

// Fills `value` only when the prefix matches: "--pipe=abc" with the prefix "--pipe=" gives "abc".
// A false result leaves `value` as it was, which lets the caller try one prefix after another.
bool takeValue(const std::string& arg, const char* prefix, std::string& value) {
    const size_t length = std::strlen(prefix);
    if (arg.compare(0, length, prefix) != 0)
        return false;
    value = arg.substr(length);
    return true;
}

bool parseArguments(int argc, char** argv, Options& options) {
    if (const char* session = std::getenv("ZULHOST_SESSION"))
        options.session = session;
    if (const char* transcript = std::getenv("ZULHOST_TRANSCRIPT"))
        options.transcript = transcript;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (arg == "--session" && hasNext) {
            options.session = argv[++i];
        } else if (arg == "--transcript" && hasNext) {
            options.transcript = argv[++i];
        } else if (arg == "--timeout" && hasNext) {
            options.timeoutMs = std::atoi(argv[++i]);
        } else if (arg == "--settle" && hasNext) {
            options.settleMs = std::atoi(argv[++i]);
        } else if (takeValue(arg, "--url=", options.url) || takeValue(arg, "--pipe=", options.pipeName) ||
                   takeValue(arg, "--pluginapp=", options.pluginApp) ||
                   takeValue(arg, "--lang=", options.lang)) {
        }
    }
    return true;
}

std::vector<std::string> readSession(const std::string& path, bool& ok) {
    ok = true;
    // The default session has one command, and play() adds the empty message after it.
    if (path.empty())
        return {"send hello"};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ok = false;
        return {};
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of a file with CRLF line ends, which would otherwise become
        // part of a text or a file name. Other blanks are kept, so commands must begin in the
        // first column.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    parseArguments(argc, argv, options);
    Transcript transcript(options.transcript);
    transcript.line("launch url=" + options.url + " pipe=" + options.pipeName +
                    " pluginapp=" + options.pluginApp + " lang=" + options.lang);
    // Session works out the same path in its constructor, so the descriptors counted here are
    // those of the pipe it will play on.
    const std::string pipePath = FixedPaths::Place(BrowserFacts::Pipe);
    transcript.line("inherited-pipe-descriptors " + std::to_string(inheritedPipeDescriptors(pipePath)));

    bool ok = false;
    const std::vector<std::string> lines = readSession(options.session, ok);
    if (!ok) {
        transcript.line("error cannot read session " + options.session);
        transcript.line("done");
        return 1;
    }
    Session session(options, transcript);
    // A step that fails shows up as an "error" line in the transcript and not in the exit status,
    // which is 1 only when the session file cannot be read.
    session.play(lines);
    transcript.line("done");
    return 0;
}
