// The `open` stand-in started by a parent that ignores SIGCHLD: it still waits for its
// child, returns, and hands the browser every signal at its default disposition.
#include "FixedPaths.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Generous bounds for a program that ends at once: only a hang exceeds them.
constexpr int kPollMs = 10;
constexpr int kDeadlineMs = 60000;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OpenStandIn, ReturnsAndResetsSignalsWhenItsParentIgnoresSigchld) {
    std::string pattern = (fs::temp_directory_path() / "zulopen-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path report = dir / "sigign.txt";
    // The browser notes the signals it ignores, written whole by the rename; the launch
    // line's arguments go to the final `true`.
    const std::string browser = "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status > '" +
                                (dir / "part").string() + "' && mv '" + (dir / "part").string() + "' '" +
                                report.string() + "'; true";
    const std::string open = std::string(ZUL_BIN_DIR) + "/open";

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGCHLD, SIG_IGN);
        std::signal(SIGPIPE, SIG_IGN);
        setenv("ZULHOST_BROWSER", browser.c_str(), 1);
        execl(open.c_str(), "open", FixedPaths::BrowserApplication, "--args", "--lang=cz", nullptr);
        _exit(127);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < kDeadlineMs && done == 0; waited += kPollMs) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0)
            usleep(kPollMs * 1000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        fs::remove_all(dir);
        FAIL() << "open did not return";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    for (int waited = 0; waited < kDeadlineMs && !fs::exists(report); waited += kPollMs)
        usleep(kPollMs * 1000);
    ASSERT_TRUE(fs::exists(report)) << "the browser did not run";
    EXPECT_EQ(readAll(report), "0000000000000000\n");
    fs::remove_all(dir);
}

} // namespace
