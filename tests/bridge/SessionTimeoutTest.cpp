// A browser that never sends its handshake: every session waits 30 s and 1 ms, then ends.
#include "SessionSupport.hpp"

#include "bridge/ipc_server.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class SessionTimeoutTest : public zultest::SessionFixture {};

TEST_F(SessionTimeoutTest, EverySessionTimesOutWithoutHandshake) {
    const std::string session = writeSession("s.txt", "quit\n");
    for (int sessionNo = 1; sessionNo <= 2; ++sessionNo) {
        SCOPED_TRACE(sessionNo);
        const auto start = std::chrono::steady_clock::now();
        int result = -1;
        const zultest::Captured output = zultest::captureOutput([&] {
            IPC_ZUL44_::ProcessHost host;
            result = host.Run(browserLine(session, path("t.txt")).c_str());
        });
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(output.out, "Openning\ntimeout\n");
        EXPECT_EQ(output.err, "");
        // The wait is the handshake's whole time-out, not cut short.
        EXPECT_GE(waited, std::chrono::microseconds(30001000));
        EXPECT_EQ(transcriptLines(path("t.txt")).back(), "done");
    }
}

} // namespace
