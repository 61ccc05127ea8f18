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
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    struct Answer {
        bool goOn;
        std::string text;
    };
    std::vector<Answer> answers;
    std::vector<std::string> requests;

    RequestAnswerer answerer() {
        return [this](const std::string& message, char*& answer, int& length) {
            const Answer next =
                requests.size() < answers.size() ? answers[requests.size()] : Answer{false, ""};
            requests.push_back(message);
            answer = static_cast<char*>(GS_realloc(nullptr, next.text.size() + 1));
            std::memcpy(answer, next.text.c_str(), next.text.size() + 1);
            length = static_cast<int>(next.text.size()) + 1;
            return next.goOn;
        };
    }
};

const std::string Ok = OkAnswer;

class SessionTest : public zultest::SessionFixture {
protected:
    // One session over a transport whose requests go to `answers`.
    Captured runScripted(ScriptedAnswers& answers, const std::string& launchLine, int* result = nullptr) {
        zultest::Watchdog watchdog(pipePath());
        return captureOutput([&] {
            IPC_Server::Impl pipe(answers.answerer());
            const int r = runSession(pipe, launchLine.c_str());
            if (result != nullptr)
                *result = r;
        });
    }
    // One session through the add-on's own session object and automaton.
    Captured runHost(const std::string& launchLine, int* result = nullptr) {
        zultest::Watchdog watchdog(pipePath());
        return captureOutput([&] {
            ProcessHost host;
            const int r = host.Run(launchLine.c_str());
            if (result != nullptr)
                *result = r;
        });
    }
};

TEST_F(SessionTest, HandshakeIsIgnoredAndAnswersAreWrittenExactly) {
    const std::string first = R"(123456789{"data":{"nazev":"A"}})";
    const std::string second = R"(purejson|{"data":{"nazev":"a name longer than twenty-nine characters"}})";
    const std::string longAnswer = "purejson|{\"command\":\"" + std::string(5000, 'x') + "\"}";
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
    EXPECT_EQ(output.out, "Openning\nUser1: " + first + "\nUser1: " + second + "\n");
    // The empty message ends the session.
    EXPECT_EQ(output.err.rfind("fdopen/fgets: ", 0), 0u) << output.err;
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
    EXPECT_EQ(answers.requests[0],
              "123456789{\n  \"data\": {\"nazev\": \"Beton C20/25\"},\n  \"command\": \"insert\"}");
    const std::vector<std::string> lines = transcriptLines(path("t.txt"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "sent " + counted("handshake"));
    EXPECT_EQ(lines.back(), "done");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "answer " + counted(Ok)), lines.end());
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
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"(123456789{"nodata":1})", {"IDDLE", "Json is invalid.", "FAIL"}},
        {R"(123456789{"data":)", {"Error: Invalid JSON have been recieved."}},
        {R"(123456789{"type":"skladby","data":{}})", {"IDDLE", "Missing MaterialsThicknesses", "FAIL"}},
    };
    for (const auto& [request, logStart] : cases) {
        SCOPED_TRACE(request);
        clearLog();
        const std::string session =
            writeSession("s.txt", "send hi\nsend " + request + "\nno-answer\nexpect-answer\n");
        int result = -1;
        const Captured output = runHost(browserLine(session, path("t.txt"), "--timeout 500"), &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(output.out, "Openning\nUser1: " + request + "\n");
        const std::vector<std::string> log = logLines();
        ASSERT_GE(log.size(), logStart.size());
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + logStart.size()), logStart);
        // Nothing came back: the browser's read found no writer.
        const std::vector<TranscriptEntry> expected = {
            {"sent", "hi"}, {"sent", request}, {"no-answer", ""}, {"error", "no whole answer 0:"}};
        EXPECT_EQ(transcriptEntries(path("t.txt")), expected);
    }
}

TEST_F(SessionTest, BundleAnswersOkThenAsksBackAcrossSessions) {
    // The bundle's own automaton and material handler over the host's project.
    const std::string material =
        R"(123456789{"data":{"nazev":"Cihla \"P15\"","popis":"p","color":"#102030"}})";
    const std::string session = writeSession("s.txt", "send hi\nsend " + material + "\nexpect-answer\n");
    const std::vector<std::string> answers = {
        Ok, R"(purejson|{"command":"EXISTASK","subtype":"material","data":{"name": "Cihla \"P15\""}})"};
    for (const std::string& expected : answers) {
        int result = -1;
        runHost(browserLine(session, path("t.txt")), &result);
        EXPECT_EQ(result, 0);
        const std::vector<TranscriptEntry> entries = transcriptEntries(path("t.txt"));
        ASSERT_GE(entries.size(), 3u);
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
    EXPECT_EQ(lines[1], "inherited-pipe-descriptors 0");
}

TEST_F(SessionTest, EverySessionRecreatesThePipeWithMode0600) {
    namespace fs = std::filesystem;
    const std::string session = writeSession("s.txt", "send hi\n");
    // A narrow umask must not narrow the pipe's mode; whatever lies at the path is replaced.
    const mode_t previousMask = umask(0277);
    for (const char* leftOver : {"", "a plain file", "fifo"}) {
        SCOPED_TRACE(leftOver);
        if (std::string(leftOver) == "a plain file") {
            fs::remove(pipePath());
            std::ofstream(pipePath()) << "left over";
            chmod(pipePath().c_str(), 0666);
        }
        int result = -1;
        runHost(browserLine(session, path("t.txt")), &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(transcriptEntries(path("t.txt")),
                  (std::vector<TranscriptEntry>{{"sent", "hi"}, {"sent", ""}}));
        struct stat info {};
        ASSERT_EQ(stat(pipePath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        std::remove(path("t.txt").c_str());
    }
    umask(previousMask);
}

TEST_F(SessionTest, NoPipeNoBrowser) {
    namespace fs = std::filesystem;
    const std::string marker = path("started");
    const std::string line = "touch '" + marker + "'";
    // The pipe's folder is missing, or a folder stands at the pipe's path.
    for (bool folderAtPath : {false, true}) {
        SCOPED_TRACE(folderAtPath);
        fs::remove_all(fs::path(pipePath()).parent_path());
        if (folderAtPath)
            fs::create_directories(pipePath());
        int result = -1;
        const Captured output = runHost(line, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err.rfind("mkfifo: ", 0), 0u) << output.err;
        EXPECT_FALSE(fs::exists(marker));
    }
}

TEST_F(SessionTest, StackCarriesOverFromOneSessionToTheNext) {
    // The automaton's steps behind a transport of its own, kept across two sessions.
    struct Automaton {
        std::vector<TSTATE_ITEM> stack{};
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
    automaton.stack.emplace_back(IDDLE);
    const RequestAnswerer answerer = [&](const std::string& message, char*& answer, int& length) {
        return dispatchRequest(automaton, automaton.stack, message, answer, length);
    };
    const std::string material = R"(123456789{"data":{"nazev":"M"}})";
    const std::string session = writeSession("s.txt", "send hi\nsend " + material + "\nexpect-answer\n");
    for (size_t sessionNo = 1; sessionNo <= 2; ++sessionNo) {
        zultest::Watchdog watchdog(pipePath());
        captureOutput([&] {
            IPC_Server::Impl pipe(answerer);
            runSession(pipe, browserLine(session, path("t.txt")).c_str());
        });
        EXPECT_EQ(transcriptEntries(path("t.txt"))[2], (TranscriptEntry{"answer", Ok}));
        EXPECT_EQ(automaton.stack.size(), 1 + sessionNo);
        std::remove(path("t.txt").c_str());
    }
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
    close(ends[0]);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);

    IPC_Server::Impl transport(ScriptedAnswers{}.answerer());
    transport.descriptor = ends[1];
    bool written = true;
    const Captured output = captureOutput([&] { written = transport.sendMessage(Ok); });
    EXPECT_FALSE(written);
    EXPECT_EQ(fcntl(ends[1], F_GETFD), -1) << "the descriptor is closed";

    sigset_t after, pending;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(SessionTest, BrowserThatNeverReadsItsAnswerEndsTheSession) {
    const std::string session =
        writeSession("s.txt", "send hi\nsend 123456789{\"data\":{}}\nabandon-answer\nquit\n");
    ScriptedAnswers answers;
    answers.answers = {{true, Ok}};
    // Should the answer slip into the pipe before the reader leaves, the session would wait
    // for a next request, and the watchdog would end it and fail the test.
    int result = -1;
    const Captured output = runScripted(answers, browserLine(session, path("t.txt")), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answers.requests.size(), 1u);
    EXPECT_NE(output.err.find("fprintf: "), std::string::npos) << output.err;
    EXPECT_EQ(transcriptEntries(path("t.txt")).back(), (TranscriptEntry{"quit", ""}));
}

} // namespace
