// Helpers of the session tests: the browser stand-in's session files and transcripts, and
// the standard output and error of a session.
#pragma once

#include "HostFixture.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zultest {

// What a piece of code wrote to standard output and standard error.
struct Captured {
    std::string out;
    std::string err;
};
Captured captureOutput(const std::function<void()>& body);

// One line of a transcript, split into its kind and its text ("sent 5:hello").
struct TranscriptEntry {
    std::string kind;
    std::string text;
    bool operator==(const TranscriptEntry& other) const { return kind == other.kind && text == other.text; }
    friend std::ostream& operator<<(std::ostream& out, const TranscriptEntry& entry) {
        return out << entry.kind << " [" << entry.text << "]";
    }
};

// Frees a session that hangs: after `patienceMs` it keeps opening and closing the pipe at
// `pipePath` for reading and for writing, which ends any wait of the add-on's, until the
// session is over. A rescue is a test failure (reported when the watchdog is destroyed).
class Watchdog {
public:
    explicit Watchdog(std::string pipePath, int patienceMs = 20000);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    State* state_;
};

// Interrupts the thread that creates it with a handled signal (SIGUSR1, no restart) each time
// that thread is asleep in a system call, until destroyed: every wait of a session on that
// thread sees EINTR again and again.
class SignalStorm {
public:
    SignalStorm();
    ~SignalStorm();
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    // How many signals the thread has taken so far.
    static int delivered();

private:
    struct State;
    State* state_;
};

class SessionFixture : public HostFixture {
protected:
    void SetUp() override;

    // The pipe of the sessions, under this test's root.
    std::string pipePath() const;
    // Writes a session file for the browser stand-in; answers its path.
    std::string writeSession(const std::string& name, const std::string& commands);
    // A shell line that starts the browser stand-in in the background.
    std::string browserLine(const std::string& session, const std::string& transcript,
                            const std::string& options = "--timeout 3000") const;
    // The transcript once the browser wrote its last line (bounded wait), split into lines.
    std::vector<std::string> transcriptLines(const std::string& path) const;
    // The same, message lines parsed ("launch", "inherited-pipe-descriptors" and "done" left out).
    std::vector<TranscriptEntry> transcriptEntries(const std::string& path) const;

    std::string path(const std::string& name) const { return root() + "/" + name; }
};

// A text in the transcript's "<count>:<bytes>" form.
std::string counted(const std::string& bytes);

} // namespace zultest
