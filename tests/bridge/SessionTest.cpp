// Browser sessions over a real pipe, with the browser stand-in as a separate process.
#include "SessionSupport.hpp"

#include "bridge/PipeSession.hpp"
#include "bridge/RequestDispatch.hpp"
#include "bridge/ipc_server.hpp"
#include "FixedPaths.hpp"

#include "GSRoot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace IPC_ZUL44_;
using zultest::Captured;
using zultest::captureOutput;
using zultest::counted;
using zultest::TranscriptEntry;

// Answers each request with the next scripted text, or refuses it.
struct ScriptedAnswers {
    // goOn is what the answerer returns and text is what it copies into the answer buffer. A
    // refusal is goOn false, and it still carries a text, which may be empty.
    struct Answer {
        bool goOn;
        std::string text;
    };
    std::vector<Answer> answers;
    // Messages in the order they came, kept byte for byte. Its size is also the index of the next
    // answer to give.
    std::vector<std::string> requests;

    // The returned function keeps a pointer to this object, so the object must outlive each call
    // made to it.
    RequestAnswerer answerer() {
        return [this](const std::string& message, char*& answer, int& length) {
            // The index is the number of requests seen before this one. With two answers scripted,
            // the third request finds size 2, which is not below 2, and is refused with an empty
            // text.
            const Answer next =
                requests.size() < answers.size() ? answers[requests.size()] : Answer{false, ""};
            // Recorded only after the answer has been picked. Done earlier, the first request
            // would get answers[1].
            requests.push_back(message);
            // The buffer comes from GS_realloc, with one byte more than the text for the closing
            // zero. An empty text still gets a buffer of one byte.
            answer = static_cast<char*>(GS_realloc(nullptr, next.text.size() + 1));
            std::memcpy(answer, next.text.c_str(), next.text.size() + 1);
            // The length counts the closing zero too: a text of 3 characters is reported as 4, an
            // empty one as 1.
            length = static_cast<int>(next.text.size()) + 1;
            // As the add-on's handlers may: an error of some call of theirs is left behind.
            errno = E2BIG;
            return next.goOn;
        };
    }
};

const std::string Ok = OkAnswer;

// How a scripted session runs: its bounds (the add-on's own unless a test shortens them)
// and whether signals keep interrupting the host's thread.
struct SessionSetup {
    // Milliseconds for the whole handshake, from the start of the wait to its end of file. Bytes
    // that arrive in between do not extend it.
    int handshakeMs = HandshakeTimeoutMs;
    // Milliseconds allowed for one step of the browser after the handshake: sending the next bytes
    // of a message, or opening the pipe to read its answer.
    int browserStepMs = BrowserStepTimeoutMs;
    // When true, runScripted keeps a SignalStorm alive around the whole session, so that waits are
    // hit wherever they happen to be.
    bool signals = false;
};

// Tests run a session in one of two ways. runScripted drives the transport with canned answers and
// adjustable bounds, to test the pipe alone; runHost goes through ProcessHost, so the bundle's
// handlers, log and project take part. Both hand back what the session printed and store its
// result through an optional pointer.
class SessionTest : public zultest::SessionFixture {
protected:
    // One session over a transport whose requests go to `answers`; an empty launch line
    // starts nothing.
    Captured runScripted(ScriptedAnswers& answers, const std::string& launchLine, int* result = nullptr,
                         const SessionSetup& setup = {}) {
        // Stands outside the captured function, so it covers the whole session and the destruction
        // of the transport as well.
        zultest::Watchdog watchdog(pipePath());
        return captureOutput([&] {
            // Lives inside the captured function, so whatever the transport prints while being
            // destroyed is captured too.
            IPC_Server::Impl pipe(answers.answerer());
            // Has to come before runSession, whose waits are measured against these bounds.
            pipe.setTimeoutsForTest(setup.handshakeMs, setup.browserStepMs);
            // Declared after the transport and so destroyed before it. It is created ahead of
            // runSession so that the handshake wait is covered as well.
            std::unique_ptr<zultest::SignalStorm> storm;
            if (setup.signals)
                storm = std::make_unique<zultest::SignalStorm>();
            // A null launch line is what tells runSession to start no browser; an empty string
            // stands for that here.
            const int r = runSession(pipe, launchLine.empty() ? nullptr : launchLine.c_str());
            if (result != nullptr)
                *result = r;
        });
    }
    // Lets a stand-in that holds the pipe go on.
    void release(const std::string& name = "release") { std::ofstream(path(name)) << "go"; }
    // One session through the add-on's own session object and automaton.
    Captured runHost(const std::string& launchLine, int* result = nullptr) {
        zultest::Watchdog watchdog(pipePath());
        return captureOutput([&] {
            // A new host for each call. What one session leaves for the next is in the fixture's
            // project, as when a material made by the first makes the second ask back.
            ProcessHost host;
            const int r = host.Run(launchLine.c_str());
            if (result != nullptr)
                *result = r;
        });
    }
    // The session "send hi" runs whole, and leaves a FIFO (not a link) of mode 0600 at the path.
    void servesOneSessionOverItsOwnPipe(const std::string& session) {
        // Starts at -1, a value no test expects, so a run that never stored its result cannot pass
        // for a success.
        int result = -1;
        runHost(browserLine(session, path("t.txt")), &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(transcriptEntries(path("t.txt")),
                  (std::vector<TranscriptEntry>{{"sent", "hi"}, {"sent", ""}}));
        struct stat info {};
        // lstat looks at the path itself. With stat, a link leading to a FIFO would pass the check
        // below.
        ASSERT_EQ(lstat(pipePath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        // The mask 07777 keeps the set-user, set-group and sticky bits along with the permissions,
        // so the mode must be 0600 with nothing added.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // Callers run this in a loop with the same transcript path, so each round must start
        // without the last one's entries.
        std::remove(path("t.txt").c_str());
    }
};

TEST_F(SessionTest, HandshakeIsIgnoredAndAnswersAreWrittenExactly) {
    // The leading 123456789 is part of the message as far as the transport goes: it is neither
    // checked nor stripped, and the answerer gets it whole. The second request starts with another
    // prefix to show the same.
    const std::string first = R"(123456789{"data":{"nazev":"A"}})";
    const std::string second = R"(purejson|{"data":{"nazev":"a name longer than twenty-nine characters"}})";
    // 21 + 5000 + 2 = 5023 characters, more than the 4096 bytes Linux writes to a pipe in one
    // piece, or the 512 of macOS. The answer must arrive complete even if the write is split.
    const std::string longAnswer = "purejson|{\"command\":\"" + std::string(5000, 'x') + "\"}";
    // The first send is the handshake and is read and dropped, which is why text that is no JSON
    // does no harm there. Requests start with the second send.
    const std::string session =
        writeSession("s.txt", "send handshake {not json at all\nsend " + first + "\nexpect-answer\nsend " +
                                  second + "\nexpect-answer\n");
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}, {true, longAnswer}};
    int result = -1;
    const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(answers.requests, (std::vector<std::string>{first, second}));
    const std::vector<TranscriptEntry> expected = {{"sent", "handshake {not json at all"},
                                                   {"sent", first},
                                                   {"answer", Ok},
                                                   {"sent", second},
                                                   {"answer", longAnswer},
                                                   {"sent", ""}};
    EXPECT_EQ(transcriptEntries(path("t.txt")), expected);
    // Only requests are echoed as User1 lines. The handshake leaves no trace in the output.
    EXPECT_EQ(output.out, "Openning\nUser1: " + first + "\nUser1: " + second + "\n");
    // The empty message ends the session; the line tells of the read that found it.
    EXPECT_EQ(output.err, "fdopen/fgets: Success\n");
}

TEST_F(SessionTest, MessagesWrittenInPiecesWithPausesAreReadWhole) {
    // The handshake too arrives in pieces: none of it may be taken for the first request.
    const std::string session = writeSession("s.txt", "begin\n"
                                                      "piece hand\n"
                                                      "pause 300\n"
                                                      "piece shake\n"
                                                      "end\n"
                                                      "begin\n"
                                                      "piece 123456789\n"
                                                      "line {\n"
                                                      "pause 200\n"
                                                      "line   \"data\": {\"nazev\": \"Beton C20/25\"},\n"
                                                      "pause 200\n"
                                                      "piece   \"command\": \"insert\"}\n"
                                                      "end\n"
                                                      "expect-answer\n");
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}};
    runScripted(answers, browserLine(session, path("t.txt")));
    ASSERT_EQ(answers.requests.size(), 1u);
    // piece adds nothing to its text while line adds a newline, so "piece 123456789" and "line {"
    // give "123456789{" and a line break. Of the three spaces after the command one separates, and
    // two stay in the message. Neither newlines nor pauses end a message.
    EXPECT_EQ(answers.requests[0],
              "123456789{\n  \"data\": {\"nazev\": \"Beton C20/25\"},\n  \"command\": \"insert\"}");
    const std::vector<std::string> lines = transcriptLines(path("t.txt"));
    // Guards the fixed index and back() below; a failed launch could leave a transcript too short
    // for them.
    ASSERT_GE(lines.size(), 4u);
    // The first two transcript lines tell of the launch and the inherited descriptors, so the
    // first message sent is at index 2. The two pieces of the handshake count as one message.
    EXPECT_EQ(lines[2], "sent " + counted("handshake"));
    EXPECT_EQ(lines.back(), "done");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "answer " + counted(Ok)), lines.end());
}

TEST_F(SessionTest, MessagesAroundTheSizeOfOneReadAreReadWhole) {
    // One read takes at most 64 KB; a message ends only where the pipe is empty and closed.
    std::vector<std::string> messages;
    std::string commands = "send hello\n";
    // One byte below, at and above a full read of 65536, then two full reads and one byte more. At
    // 65536 and 131072 the last read is full, so a full read alone must not be taken for "more to
    // come", nor its end for the end of the message.
    for (const size_t size : {65535, 65536, 65537, 131072, 131073}) {
        // The size includes the 9 characters of the prefix. Each message is filled with its own
        // letter, a to e, so bytes of one that slip into another show up.
        messages.push_back("123456789" + std::string(size - 9, static_cast<char>('a' + messages.size())));
        commands += "send " + messages.back() + "\nexpect-answer\n";
    }
    ScriptedAnswers answers;
    answers.answers.assign(messages.size(), {true, Ok});
    int result = -1;
    runScripted(answers, browserLine(writeSession("s.txt", commands), path("t.txt")), &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(answers.requests.size(), messages.size());
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not two strings of up
    // to 128 KB.
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_TRUE(answers.requests[i] == messages[i])
            << messages[i].size() << " bytes came as " << answers.requests[i].size();
}

TEST_F(SessionTest, EmptyFirstRequestEndsTheSessionWithoutTheAutomaton) {
    const std::string session = writeSession("s.txt", "send hello\n");
    ScriptedAnswers answers;
    int result = -1;
    const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(answers.requests.empty());
    EXPECT_EQ(output.out, "Openning\n");
    EXPECT_EQ(transcriptEntries(path("t.txt")),
              (std::vector<TranscriptEntry>{{"sent", "hello"}, {"sent", ""}}));
}

TEST_F(SessionTest, EmptyHandshakeEndsTheSession) {
    const std::string session = writeSession("s.txt", "send\nquit\n");
    ScriptedAnswers answers;
    int result = -1;
    const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(answers.requests.empty());
    EXPECT_EQ(output.out, "Openning\n");
    EXPECT_EQ(output.err, "");
}

TEST_F(SessionTest, RefusedRequestsGetNoAnswerAndEndTheSession) {
    // Each request is paired with the first lines its refusal writes to the log. Text that parses
    // gets as far as the automaton and logs its states, IDDLE to FAIL; text that does not parse is
    // turned down before that with a single error line.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"(123456789{"nodata":1})", {"IDDLE", "Json is invalid.", "FAIL"}},
        {R"(123456789{"data":)", {"Error: Invalid JSON have been recieved."}},
        {R"(123456789{"type":"skladby","data":{}})", {"IDDLE", "Missing MaterialsThicknesses", "FAIL"}},
        // A raw zero byte: the message is refused whole, never cut short at it.
        {std::string(R"(123456789{"data":{"nazev":"ABC)") + '\0' + R"(MNOPQRSTUVWXYZ0123456789"}})",
         {"Error: Invalid JSON have been recieved."}},
    };
    for (const auto& [request, logStart] : cases) {
        SCOPED_TRACE(request);
        // The log is compared from its first line on, so lines of the previous case would break
        // the match.
        clearLog();
        const std::string session =
            writeSession("s.txt", "send hi\nsend " + request + "\nno-answer\nexpect-answer\n");
        int result = -1;
        const Captured output = runHost(browserLine(session, path("t.txt"), "--timeout 500"), &result);
        EXPECT_EQ(result, 0);
        // The echo stops at a zero byte, and c_str() cuts the expected text the same way: the last
        // case prints as far as "ABC", although the message is refused as a whole.
        EXPECT_EQ(output.out, "Openning\nUser1: " + std::string(request.c_str()) + "\n");
        // A refused request must leave no material behind. A message cut at its zero byte and then
        // patched up could have made one named ABC.
        EXPECT_EQ(project().attributes.count(zulhost::AttrKind::BuildingMaterial), 0);
        const std::vector<std::string> log = logLines();
        // Without this the range built below could run past the end of the log. Further lines are
        // allowed; only the beginning is fixed.
        ASSERT_GE(log.size(), logStart.size());
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + logStart.size()), logStart);
        // Nothing came back: the browser's read found no writer.
        const std::vector<TranscriptEntry> expected = {
            {"sent", "hi"}, {"sent", request}, {"no-answer", ""}, {"error", "no whole answer 0:"}};
        EXPECT_EQ(transcriptEntries(path("t.txt")), expected);
    }
}

// The bundle's automaton finds no memory for an answer: the browser gets none, not an empty
// one, and the session ends; the next session is answered again.
TEST_F(SessionTest, AnAnswerWithoutMemoryIsNotSentAndEndsTheSession) {
    const std::string first = R"(123456789{"data":{"nazev":"Beton C16/20","popis":"p","color":"#102030"}})";
    const std::string second = R"(123456789{"data":{"nazev":"Beton C20/25","popis":"p","color":"#102030"}})";
    // The rule strikes a single GS_realloc call. That leaves the later session below with working
    // memory and no need to clear the fault.
    fault(zulhost::FaultRule::once("GS_realloc", APIERR_MEMFULL));
    const std::string session = writeSession("s.txt", "send hi\nsend " + first + "\nexpect-answer\nsend " +
                                                          second + "\nexpect-answer\n");
    int result = -1;
    Captured output = runHost(browserLine(session, path("t.txt"), "--timeout 500"), &result);
    EXPECT_EQ(result, 0);
    // Shows that the fault was really met, so the missing answer is due to it and not to some
    // other failure.
    EXPECT_EQ(project().faults.rule("GS_realloc")->hits, 1u);
    EXPECT_EQ(output.out, "Openning\nUser1: " + first + "\n");
    EXPECT_EQ(output.err, "");
    const std::vector<std::string> log = logLines();
    ASSERT_GE(log.size(), 3u);
    // Counted from the end because the handler logs lines of its own first. The handler had
    // already settled on the usual answer, as the Uplink line shows; only the buffer to send it in
    // was lacking.
    EXPECT_EQ(log[log.size() - 3], "Error: No memory for the answer.");
    EXPECT_EQ(log[log.size() - 2], "Uplink: " + Ok);
    EXPECT_EQ(
        transcriptEntries(path("t.txt")),
        (std::vector<TranscriptEntry>{{"sent", "hi"}, {"sent", first}, {"error", "no whole answer 0:"}}));
    std::remove(path("t.txt").c_str());

    // The second material was never sent in the first session, so its name is still new to the
    // project. Sending the first one again might bring the question about an existing name in
    // place of the plain answer.
    const std::string again = writeSession("a.txt", "send hi\nsend " + second + "\nexpect-answer\n");
    runHost(browserLine(again, path("t.txt")), &result);
    EXPECT_EQ(transcriptEntries(path("t.txt")),
              (std::vector<TranscriptEntry>{{"sent", "hi"}, {"sent", second}, {"answer", Ok}, {"sent", ""}}));
}

TEST_F(SessionTest, BundleAnswersOkThenAsksBackAcrossSessions) {
    // The bundle's own automaton and material handler over the host's project.
    const std::string material =
        R"(123456789{"data":{"nazev":"Cihla \"P15\"","popis":"p","color":"#102030"}})";
    const std::string session = writeSession("s.txt", "send hi\nsend " + material + "\nexpect-answer\n");
    // One answer per session for the same request. The first session makes the material; the
    // second finds the name in the project and asks. The quotes in the name must come back
    // escaped, or the question would be broken JSON.
    const std::vector<std::string> answers = {
        Ok, R"(purejson|{"command":"EXISTASK","subtype":"material","data":{"name": "Cihla \"P15\""}})"};
    for (const std::string& expected : answers) {
        int result = -1;
        runHost(browserLine(session, path("t.txt")), &result);
        EXPECT_EQ(result, 0);
        const std::vector<TranscriptEntry> entries = transcriptEntries(path("t.txt"));
        ASSERT_GE(entries.size(), 3u);
        // Entry 0 is the handshake, entry 1 the request and entry 2 its answer.
        EXPECT_EQ(entries[2], (TranscriptEntry{"answer", expected}));
        std::remove(path("t.txt").c_str());
    }
}

TEST_F(SessionTest, BrowserGoingAwayMidMessageEndsTheSession) {
    const std::string session =
        writeSession("s.txt", "send hi\nbegin\npiece 123456789{\"data\":\npause 100\nquit\nend\n");
    int result = -1;
    const Captured output = runHost(browserLine(session, path("t.txt")), &result);
    EXPECT_EQ(result, 0);
    // The fragment is therefore handed on as a request and echoed; it is the JSON check that turns
    // it down, as the log shows.
    EXPECT_EQ(output.out, "Openning\nUser1: 123456789{\"data\":\n");
    EXPECT_EQ(logLines().front(), "Error: Invalid JSON have been recieved.");
}

TEST_F(SessionTest, LaunchThroughOpenPassesTheLaunchArguments) {
    const std::string session = writeSession("s.txt", "send hi\n");
    setenv("ZULHOST_SESSION", session.c_str(), 1);
    setenv("ZULHOST_TRANSCRIPT", path("t.txt").c_str(), 1);
    const std::string line = std::string("open \"") + FixedPaths::BrowserApplication +
                             "\" --args --url='https://katalog.example.com/?pluginapp=archicad&groups=12' "
                             "--pipe=BrowserPipeName --pluginapp=archicad --lang=cs";
    int result = -1;
    runHost(line, &result);
    // Cleared before the checks, since a failed ASSERT returns at once and would leave the
    // variables set for the tests that follow.
    unsetenv("ZULHOST_SESSION");
    unsetenv("ZULHOST_TRANSCRIPT");
    EXPECT_EQ(result, 0);
    const std::vector<std::string> lines = transcriptLines(path("t.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "launch url=https://katalog.example.com/?pluginapp=archicad&groups=12 "
                        "pipe=BrowserPipeName pluginapp=archicad lang=cs");
    EXPECT_EQ(lines[1], "inherited-pipe-descriptors 0");
}

TEST_F(SessionTest, TheBrowserInheritsNoDescriptorOfThePipe) {
    // Started straight from the shell, without `open` closing descriptors for it.
    const std::string session = writeSession("s.txt", "send hi\n");
    runHost(browserLine(session, path("t.txt")));
    const std::vector<std::string> lines = transcriptLines(path("t.txt"));
    ASSERT_GE(lines.size(), 2u);
    // A write end held open in the browser would keep the pipe from reaching end of file, and end
    // of file is what ends a message.
    EXPECT_EQ(lines[1], "inherited-pipe-descriptors 0");
}

TEST_F(SessionTest, EverySessionRecreatesThePipeWithMode0600) {
    namespace fs = std::filesystem;
    // Written before the mask changes, so that the script keeps its usual mode.
    const std::string session = writeSession("s.txt", "send hi\n");
    // A narrow umask must not narrow the pipe's mode; whatever lies at the path is replaced.
    const mode_t previousMask = umask(0277);
    // Under the mask 0277 a mode of 0600 passed to mkfifo comes out as 0400, so the host has to
    // set the mode itself. Only the plain file is prepared here; the "fifo" round finds the pipe
    // that the round before it left, so the order counts.
    for (const char* leftOver : {"", "a plain file", "fifo"}) {
        SCOPED_TRACE(leftOver);
        if (std::string(leftOver) == "a plain file") {
            fs::remove(pipePath());
            std::ofstream(pipePath()) << "left over";
            // The mask would have made the file 0400. It is opened wide on purpose: the new pipe
            // must not take over the mode of what it replaces.
            chmod(pipePath().c_str(), 0666);
        }
        servesOneSessionOverItsOwnPipe(session);
    }
    // The mask belongs to the whole process. A failed ASSERT in the helper returns only from the
    // helper, so this line is still reached.
    umask(previousMask);
}

TEST_F(SessionTest, NoPipeNoBrowser) {
    namespace fs = std::filesystem;
    // The launch line creates this file, so its absence proves that the line was not run.
    const std::string marker = path("started");
    const std::string line = "touch '" + marker + "'";
    // The pipe's folder is missing, or a folder that is not empty stands at the pipe's path.
    for (bool folderAtPath : {false, true}) {
        SCOPED_TRACE(folderAtPath);
        // Takes the pipe's folder away too, so mkfifo has nowhere to put the pipe.
        fs::remove_all(fs::path(pipePath()).parent_path());
        if (folderAtPath) {
            // Makes the missing folder again along with a folder at the pipe's own path. The file
            // inside keeps that folder from being removed as an empty one would be.
            fs::create_directories(pipePath());
            std::ofstream(pipePath() + "/kept") << "Acme Stavby";
        }
        int result = -1;
        const Captured output = runHost(line, &result);
        // A session without a pipe is a failure, with result 1; sessions that merely end early or
        // time out return 0.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(output.out, "");
        // rfind with position 0 tests for the prefix only, since the system's error text after it
        // differs by case and platform.
        EXPECT_EQ(output.err.rfind("mkfifo: ", 0), 0u) << output.err;
        // One newline means one message: the session stops at the first failure and does not go on
        // to others.
        EXPECT_EQ(std::count(output.err.begin(), output.err.end(), '\n'), 1) << output.err;
        EXPECT_FALSE(fs::exists(marker));
        if (folderAtPath) {
            // The host may clear an empty folder out of its way but must not delete one with
            // contents.
            EXPECT_TRUE(fs::exists(pipePath() + "/kept"));
        }
    }
    // Removes the folder at the pipe's path and leaves its parent in place.
    fs::remove_all(pipePath());
}

// Whatever stands at the pipe's path is replaced, and a link is never followed.
TEST_F(SessionTest, WhateverStandsAtThePathIsReplacedAndNoLinkIsFollowed) {
    namespace fs = std::filesystem;
    // The file a link at the pipe's path leads to. Its 7 bytes and its mode 0644 are the evidence:
    // writing or setting a mode through the link would change one of them.
    const std::string victim = path("victim.txt");
    const std::string session = writeSession("s.txt", "send hi\n");
    const std::vector<std::string> leftOvers = {"link to a file", "dangling link", "empty folder",
                                                "pipe open to all"};
    for (const std::string& leftOver : leftOvers) {
        SCOPED_TRACE(leftOver);
        std::ofstream(victim) << "Velmaro";
        // Set outright so that the check at the end does not depend on the umask of the test run.
        chmod(victim.c_str(), 0644);
        // Clears the pipe left by the previous round. remove_all deletes a link itself and leaves
        // its target alone.
        fs::remove_all(pipePath());
        if (leftOver == "link to a file")
            fs::create_symlink(victim, pipePath());
        else if (leftOver == "dangling link")
            fs::create_symlink(path("nothing"), pipePath());
        else if (leftOver == "empty folder")
            fs::create_directory(pipePath());
        else {
            // The mode goes through the umask in mkfifo, where 0666 would become 0644 under 022,
            // so chmod sets the open mode afterwards.
            mkfifo(pipePath().c_str(), 0600);
            chmod(pipePath().c_str(), 0666);
        }
        servesOneSessionOverItsOwnPipe(session);
        struct stat info {};
        ASSERT_EQ(stat(victim.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_EQ(info.st_size, 7);
    }
}

// The path changes under a running session: the transport talks only to the pipe it made.
TEST_F(SessionTest, APathSwappedAfterTheStartIsRefused) {
    namespace fs = std::filesystem;
    const std::string victim = path("victim.txt");
    for (const std::string swapped : {"link", "file"}) {
        SCOPED_TRACE(swapped);
        std::ofstream(victim) << "Velmaro";
        IPC_Server::Impl transport(ScriptedAnswers{}.answerer());
        // open() makes the pipe, and with it the device and inode that later opens of the path are
        // held against.
        Captured output = captureOutput([&] { ASSERT_TRUE(transport.open()); });
        close(transport.descriptor);
        // From here on the path leads to something the transport did not make, while the transport
        // still remembers its own pipe.
        fs::remove(pipePath());
        if (swapped == std::string("link"))
            fs::create_symlink(victim, pipePath());
        else
            std::ofstream(pipePath()) << "{}";
        // Both start as true, so the false expected below can only come from the calls.
        bool listened = true;
        bool wrote = true;
        output = captureOutput([&] {
            listened = transport.openForListen();
            wrote = transport.openForWrite();
        });
        EXPECT_FALSE(listened);
        EXPECT_FALSE(wrote);
        // Two newlines for two refused opens: each one reports itself once.
        EXPECT_EQ(std::count(output.err.begin(), output.err.end(), '\n'), 2) << output.err;
        std::ifstream in(victim);
        // The text is unchanged, so the open for writing did not reach the file through the link.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Velmaro");
        fs::remove(pipePath());
    }
}

// The check behind every open of the path, over stat records: a FIFO of the user, and once the
// session has made its pipe, that pipe by device and inode both.
TEST(PipeCheck, OnlyThePipeTheSessionMadePasses) {
    constexpr uid_t user = 501;
    constexpr dev_t device = 0x2a;
    constexpr ino_t inode = 7001;
    // Fills just the fields the check is about: kind and mode, owner, device and inode. The rest
    // stay zero.
    const auto record = [](mode_t mode, uid_t owner, dev_t dev, ino_t ino) {
        struct stat info {};
        info.st_mode = mode;
        info.st_uid = owner;
        info.st_dev = dev;
        info.st_ino = ino;
        return info;
    };
    struct Case {
        const char* name;
        struct stat found;
        // What the session remembers of its pipe. Inode 0 stands for "none made yet"; device 0
        // does not, as it may be a real device. So 0 and 0 let any FIFO of the user pass, while 0
        // and 7001 still demand a match of both.
        dev_t madeDevice;
        ino_t madeInode;
        bool passes;
    };
    // The cases change one thing at a time from a record that passes, such as device 0x2b for
    // 0x2a, so a check that leaves out one comparison fails on the case named for it.
    const std::vector<Case> cases = {
        {"the pipe it made", record(S_IFIFO | 0600, user, device, inode), device, inode, true},
        {"same inode, another device", record(S_IFIFO | 0600, user, device + 1, inode), device, inode, false},
        {"same device, another inode", record(S_IFIFO | 0600, user, device, inode + 1), device, inode, false},
        {"another device and inode", record(S_IFIFO | 0600, user, device + 1, inode + 1), device, inode,
         false},
        {"a file in its place", record(S_IFREG | 0600, user, device, inode), device, inode, false},
        {"another user's pipe", record(S_IFIFO | 0600, user + 1, device, inode), device, inode, false},
        {"the first open: any pipe of the user", record(S_IFIFO | 0600, user, device, inode), 0, 0, true},
        {"the first open: a file", record(S_IFREG | 0600, user, device, inode), 0, 0, false},
        {"the first open: another user's pipe", record(S_IFIFO | 0600, user + 1, device, inode), 0, 0, false},
        {"made on device 0", record(S_IFIFO | 0600, user, 0, inode), 0, inode, true},
        {"made on device 0, found on another", record(S_IFIFO | 0600, user, device, inode), 0, inode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSessionPipe(c.found, user, c.madeDevice, c.madeInode), c.passes);
    }
}

TEST_F(SessionTest, StackCarriesOverFromOneSessionToTheNext) {
    // The automaton's steps behind a transport of its own, kept across two sessions.
    struct Automaton {
        // Outside any transport, so it outlives each session. Were it made anew every time, states
        // left over from one session could not show up in the next.
        std::vector<TSTATE_ITEM> stack{};
        // Sorting the requests and asking for a name use the bundle's own functions. The other
        // steps are fixed results that steer the path: END finishes a material, ASK leads a
        // composition on to onAskName.
        int onIddle(rapidjson::Document& request, std::string&) { return classifyRequest(request); }
        int onAskName(rapidjson::Document& document, std::string& answer) {
            return askName(stack, document, answer);
        }
        int onComposition(rapidjson::Document&, API_AttributeIndex&) { return ASK; }
        int onApplyComposition(rapidjson::Document&) { return FAIL; }
        int onMaterial(const rapidjson::Value&, std::string&) { return END; }
        int onObject(const rapidjson::Value&, std::string&) { return FAIL; }
        int onDetail(const rapidjson::Value&, std::string&) { return FAIL; }
    } automaton;
    // The resting state at the bottom of the stack. A request pushes and pops above it, so a size
    // of 1 afterwards means that nothing was left over.
    automaton.stack.emplace_back(IDDLE);
    // Refers to the one automaton, so the three sessions below work on the same stack.
    const RequestAnswerer answerer = [&](const std::string& message, char*& answer, int& length) {
        return dispatchRequest(automaton, automaton.stack, message, answer, length);
    };
    const std::string material = R"(123456789{"data":{"nazev":"M"}})";
    const std::string session = writeSession("s.txt", "send hi\nsend " + material + "\nexpect-answer\n");
    for (int sessionNo = 1; sessionNo <= 2; ++sessionNo) {
        SCOPED_TRACE(sessionNo);
        zultest::Watchdog watchdog(pipePath());
        captureOutput([&] {
            IPC_Server::Impl pipe(answerer);
            runSession(pipe, browserLine(session, path("t.txt")).c_str());
        });
        // onMaterial does not touch the answer text, yet the browser gets the usual answer: that
        // is what goes out when no step sets another.
        EXPECT_EQ(transcriptEntries(path("t.txt"))[2], (TranscriptEntry{"answer", Ok}));
        EXPECT_EQ(automaton.stack.size(), 1u);
        std::remove(path("t.txt").c_str());
    }
    // The type and command lead to onComposition, whose ASK passes the request to askName. The
    // question carries the name S, which shows that the right path was taken after two earlier
    // sessions.
    const std::string composition =
        R"(123456789{"type":"skladby","command":"insert","data":{"nazev":"S","MaterialsThicknesses":[]}})";
    const std::string asking = writeSession("a.txt", "send hi\nsend " + composition + "\nexpect-answer\n");
    zultest::Watchdog watchdog(pipePath());
    captureOutput([&] {
        IPC_Server::Impl pipe(answerer);
        runSession(pipe, browserLine(asking, path("t.txt")).c_str());
    });
    EXPECT_EQ(transcriptEntries(path("t.txt"))[2],
              (TranscriptEntry{
                  "answer", R"(purejson|{"command":"EXISTASK","subtype":"skladba","data":{"name": "S"}})"}));
    EXPECT_EQ(automaton.stack.size(), 1u);
}

// A reader that goes away before the answer is written must not end the process.
TEST_F(SessionTest, AnswerToAReaderThatLeftFailsWithoutSigpipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // With no read end left, a write to the other end fails with EPIPE and raises SIGPIPE, which
    // by default ends the process.
    close(ends[0]);
    sigset_t before;
    // A null new set changes nothing and only reads the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);

    IPC_Server::Impl transport(ScriptedAnswers{}.answerer());
    // Gives the write end to the transport, which closes it when sendMessage fails; hence no close
    // in the test itself.
    transport.descriptor = ends[1];
    bool written = true;
    const Captured output = captureOutput([&] {
        // Holds SIGPIPE back while the message is sent. It goes out of scope inside the captured
        // function, so the mask is already restored at the checks below.
        const SessionSignals session;
        written = transport.sendMessage(Ok);
    });
    EXPECT_FALSE(written);
    // F_GETFD fails on a descriptor that is not open, so it serves as a probe.
    EXPECT_EQ(fcntl(ends[1], F_GETFD), -1) << "the descriptor is closed";

    sigset_t after, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
    // A SIGPIPE raised while blocked stays pending and would strike as soon as the mask is
    // restored. It has to be taken off before then.
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// SIGPIPE is held back once for the whole session, requests included, and given back after.
TEST_F(SessionTest, SigpipeIsHeldForTheWholeSessionAndTheMaskRestoredAfter) {
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGPIPE);
    sigset_t before;
    // Starts from a known state: with SIGPIPE already blocked by the test runner, the checks would
    // hold even if the session did nothing. The old mask is kept for the end.
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &unblocked, &before), 0);
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}, {true, Ok}};
    std::vector<int> heldDuringRequest;
    const RequestAnswerer scripted = answers.answerer();
    // Notes the mask as seen from within a request, then passes the call on to the scripted
    // answers.
    const RequestAnswerer answerer = [&](std::string& message, char*& answer, int& length) {
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        heldDuringRequest.push_back(sigismember(&now, SIGPIPE));
        return scripted(message, answer, length);
    };
    const std::string request = R"(123456789{"data":{}})";
    const std::string session = writeSession("s.txt", "send hi\nsend " + request + "\nexpect-answer\nsend " +
                                                          request + "\nexpect-answer\n");
    {
        zultest::Watchdog watchdog(pipePath());
        captureOutput([&] {
            IPC_Server::Impl pipe(answerer);
            runSession(pipe, browserLine(session, path("t.txt")).c_str());
        });
    }
    // One entry per request, 1 meaning blocked. The second shows that the signal was not let go
    // after the first answer.
    EXPECT_EQ(heldDuringRequest, (std::vector<int>{1, 1}));
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), 0);
    // Gives the thread back the mask it had before the test, whatever that was.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST_F(SessionTest, BrowserThatNeverReadsItsAnswerEndsTheSession) {
    // The browser dies, in effect, after its request: it never opens the pipe for reading.
    const std::string request = R"(123456789{"data":{}})";
    const std::string session =
        writeSession("s.txt", "send hi\nsend " + request + "\nwait-file " + path("release") + "\nquit\n");
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}};
    SessionSetup setup;
    setup.browserStepMs = 200;
    int result = -1;
    const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result, setup);
    release();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answers.requests.size(), 1u);
    EXPECT_EQ(output.out,
              "Openning\nUser1: " + request + "\ntimeout waiting for the browser to read the answer\n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(transcriptEntries(path("t.txt")),
              (std::vector<TranscriptEntry>{{"sent", "hi"}, {"sent", request}, {"quit", ""}}));
}

TEST_F(SessionTest, BrowserThatAbandonsItsAnswerEndsTheSession) {
    // The browser opens the pipe for reading and leaves unread. Whether the answer lands in the
    // pipe before it leaves, fails to be written, or finds no reader at all, the session ends.
    const std::string session =
        writeSession("s.txt", "send hi\nsend 123456789{\"data\":{}}\nabandon-answer\n");
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}};
    SessionSetup setup;
    setup.browserStepMs = 200;
    int result = -1;
    // The output is not kept, because it differs with the moment the reader leaves; only the
    // result and the request count are the same in each case.
    runScripted(answers, browserLine(session, path("t.txt"), "--timeout 1000"), &result, setup);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answers.requests.size(), 1u);
    EXPECT_EQ(transcriptLines(path("t.txt")).back(), "done");
}

// A browser that opens the pipe for writing and stops: before its first byte, or midway.
TEST_F(SessionTest, MessageWhoseNextBytesDoNotComeEndsTheSession) {
    // The empty text opens the pipe and writes nothing; the other stops in the middle of its JSON.
    // Both must end by the same bound and with the same line.
    for (const std::string& begun : {std::string(), std::string(R"(123456789{"data":)")}) {
        SCOPED_TRACE(begun);
        // A file left by the previous round would let wait-file go on at once, and the message
        // would be finished in time.
        std::remove(path("release").c_str());
        const std::string session = writeSession("s.txt", "send hi\nbegin\npiece " + begun + "\nwait-file " +
                                                              path("release") + "\nend\nquit\n");
        ScriptedAnswers answers;
        SessionSetup setup;
        setup.browserStepMs = 200;
        int result = -1;
        const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result, setup);
        release();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(answers.requests.empty()) << "the message goes to nobody";
        EXPECT_EQ(output.out, "Openning\ntimeout waiting for the rest of the browser's message\n");
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(transcriptLines(path("t.txt")).back(), "done");
    }
}

// The handshake's bound runs from the start of the wait to the handshake's end of file.
TEST_F(SessionTest, HandshakeThatIsNeverClosedEndsAtTheBound) {
    // One handshake stops after its first piece, the other trickles on until release. If each byte
    // restarted the bound of 300 ms, the second would not time out while bytes kept coming.
    const std::vector<std::string> handshakes = {
        "begin\npiece hello\nwait-file " + path("release") + "\nend\nquit\n",
        // Bytes keep coming, each soon after the last: the bound still holds for the whole.
        "begin\ntrickle 20 " + path("release") + "\nend\nquit\n",
    };
    for (const std::string& handshake : handshakes) {
        SCOPED_TRACE(handshake);
        std::remove(path("release").c_str());
        const std::string session = writeSession("s.txt", handshake);
        ScriptedAnswers answers;
        SessionSetup setup;
        setup.handshakeMs = 300;
        int result = -1;
        // A steady clock, since a change of the system time during the wait would spoil the
        // measurement.
        const auto start = std::chrono::steady_clock::now();
        const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result, setup);
        // Taken before release() so that it covers the session alone.
        const auto waited = std::chrono::steady_clock::now() - start;
        release();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(answers.requests.empty());
        EXPECT_EQ(output.out, "Openning\ntimeout\n");
        // Only the lower limit is checked. An upper one would depend on how busy the machine is.
        EXPECT_GE(waited, std::chrono::milliseconds(300));
        EXPECT_EQ(transcriptLines(path("t.txt")).back(), "done");
    }
}

// Signals on the host's thread during every wait: none restarts a bound or ends a wait early.
TEST_F(SessionTest, SignalsNeitherRestartNorCutTheHandshakeWait) {
    ScriptedAnswers answers;
    SessionSetup setup;
    setup.handshakeMs = 300;
    setup.signals = true;
    // delivered() counts on across storms, so the number for this test is a difference.
    const int before = zultest::SignalStorm::delivered();
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    // No browser: the wait ends only at its bound, signals or not.
    const Captured output = runScripted(answers, "", &result, setup);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.out, "Openning\ntimeout\n");
    EXPECT_EQ(output.err, "");
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // Recorded and not checked, as the number of signals depends on scheduling.
    RecordProperty("signals", zultest::SignalStorm::delivered() - before);
}

TEST_F(SessionTest, SignalsDuringASessionChangeNothing) {
    const std::string first = R"(123456789{"data":{"nazev":"Velmaro"}})";
    const std::string second = R"(123456789{"data":{"nazev":"Kladivo"}})";
    // The pauses fall inside messages and the sleeps between them, so signals meet both the wait
    // for more bytes and the wait for the next step. substr(9) drops the 123456789 that has
    // already gone out as a piece of its own.
    const std::string session = writeSession(
        "s.txt", "begin\npiece hand\npause 50\npiece shake\nend\nsend " + first +
                     "\nsleep 100\nexpect-answer\nsleep 100\nbegin\npiece 123456789\npause 50\npiece " +
                     second.substr(9) + "\nend\nexpect-answer\n");
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}, {true, Ok}};
    SessionSetup setup;
    setup.signals = true;
    int result = -1;
    const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result, setup);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answers.requests, (std::vector<std::string>{first, second}));
    EXPECT_EQ(output.out, "Openning\nUser1: " + first + "\nUser1: " + second + "\n");
    EXPECT_EQ(output.err, "fdopen/fgets: Success\n");
    const std::vector<TranscriptEntry> expected = {{"sent", "handshake"}, {"sent", first}, {"answer", Ok},
                                                   {"sent", second},      {"answer", Ok},  {"sent", ""}};
    EXPECT_EQ(transcriptEntries(path("t.txt")), expected);
}

TEST_F(SessionTest, SignalsDoNotCutTheBoundedWaits) {
    // The browser never reads its answer; then, in a second session, never finishes its message.
    const std::string request = R"(123456789{"data":{}})";
    // Each script comes with the output it must give: the lines are those of the tests without
    // signals, so a wait cut short or an error from an interrupted call would show as a
    // difference.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"send hi\nsend " + request + "\nwait-file " + path("release") + "\nquit\n",
         "Openning\nUser1: " + request + "\ntimeout waiting for the browser to read the answer\n"},
        {"send hi\nbegin\npiece 123\nwait-file " + path("release") + "\nend\nquit\n",
         "Openning\ntimeout waiting for the rest of the browser's message\n"},
    };
    for (const auto& [commands, out] : cases) {
        SCOPED_TRACE(commands);
        std::remove(path("release").c_str());
        ScriptedAnswers answers;
        // Used by the first script only; the second never completes a request.
        answers.answers = {{true, Ok}};
        SessionSetup setup;
        setup.browserStepMs = 300;
        setup.signals = true;
        int result = -1;
        const Captured output =
            runScripted(answers, browserLine(writeSession("s.txt", commands), path("t.txt")), &result, setup);
        release();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(output.out, out);
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(transcriptLines(path("t.txt")).back(), "done");
    }
}

} // namespace
