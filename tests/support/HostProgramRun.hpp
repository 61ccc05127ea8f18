// Running the host program of this build (zulhost<v>) on a scenario, and reading its
// project document.
#pragma once

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zultest {

// The host program of this build.
std::string hostProgram();

std::string readFile(const std::filesystem::path& path);

struct HostRun {
    int status = -1;
    std::string err;
    std::string out;
    std::string log;
    rapidjson::Document dump;
};

// Runs the host on `scenario` in `dir` (scenario.txt, log.txt, dump.json, out.txt, err.txt
// there), with a temporary root of its own unless `env` sets ZULPLUGIN_ROOT. `env` adds
// variables; `extraArgs` goes on the command line before the scenario.
HostRun runHostProgram(const std::filesystem::path& dir, const std::string& scenario,
                       const std::string& extraArgs = "",
                       const std::vector<std::pair<std::string, std::string>>& env = {});

// A test with a temporary folder of its own (`dir_`), removed afterwards unless ZULTEST_KEEP
// is set.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir_;
};

// The host on `scenario` while the browser stand-in plays `session` (written to session.txt in
// `dir`); the transcript is written to transcript.txt there.
HostRun runHostWithSession(const std::filesystem::path& dir, const std::string& scenario,
                           const std::string& session);

// A member of an object or an element of an array; a missing one fails the test and reads as
// null.
const rapidjson::Value& at(const rapidjson::Value& v, const char* key);
const rapidjson::Value& at(const rapidjson::Value& v, rapidjson::SizeType i);

// Scalars of a JSON value, with a value no test expects for a value of another kind.
long long num(const rapidjson::Value& v);
std::string str(const rapidjson::Value& v);
bool flag(const rapidjson::Value& v);
std::string json(const rapidjson::Value& v);
// The dump's preference bytes as UTF-8 text: its `text`, or else (the bytes of an 8-bit host's
// code) its `base64` bytes read in that code, one final zero byte left out.
std::string preferencesText(const rapidjson::Value& preferences);

} // namespace zultest
