// The add-on's own bounds, through its session object and automaton: a browser that stops
// halfway gives the host back after the bound, however long it stays.
#include "SessionSupport.hpp"

#include "bridge/PipeSession.hpp"
#include "bridge/ipc_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

class SessionBoundsTest : public zultest::SessionFixture {
protected:
    // One session of the browser stand-in playing `commands`; the stand-in waits for the
    // file "release" (made afterwards) wherever the commands say.
    zultest::Captured run(const std::string& commands, std::chrono::steady_clock::duration& waited) {
        const std::string session = writeSession("s.txt", commands);
        const auto start = std::chrono::steady_clock::now();
        const zultest::Captured output = zultest::captureOutput([&] {
            IPC_ZUL44_::ProcessHost host;
            host.Run(browserLine(session, path("t.txt"), "--timeout 120000").c_str());
        });
        waited = std::chrono::steady_clock::now() - start;
        std::ofstream(path("release")) << "go";
        EXPECT_EQ(transcriptLines(path("t.txt")).back(), "done");
        return output;
    }
};

TEST_F(SessionBoundsTest, ABrowserThatNeverReadsItsAnswerIsLeftAfterTheBound) {
    const std::string request = R"(123456789{"data":{"nazev":"Velmaro Klinker"}})";
    std::chrono::steady_clock::duration waited{};
    const zultest::Captured output =
        run("send hi\nsend " + request + "\nwait-file " + path("release") + "\nquit\n", waited);
    EXPECT_EQ(output.out,
              "Openning\nUser1: " + request + "\ntimeout waiting for the browser to read the answer\n");
    EXPECT_GE(waited, std::chrono::milliseconds(IPC_ZUL44_::BrowserStepTimeoutMs));
    // The request was handled; only its answer was not written.
    EXPECT_NE(log().find("Uplink: purejson|{\"command\":\"OK\"}"), std::string::npos) << log();
}

TEST_F(SessionBoundsTest, AHandshakeThatIsNeverClosedEndsAtTheHandshakeBound) {
    std::chrono::steady_clock::duration waited{};
    const zultest::Captured output =
        run("begin\npiece hello\nwait-file " + path("release") + "\nend\nquit\n", waited);
    EXPECT_EQ(output.out, "Openning\ntimeout\n");
    EXPECT_GE(waited, std::chrono::milliseconds(IPC_ZUL44_::HandshakeTimeoutMs));
}

} // namespace
