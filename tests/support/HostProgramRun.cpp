#include "HostProgramRun.hpp"

#include "GSRoot.hpp"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zultest {

namespace fs = std::filesystem;

namespace {

// Single quotes keep the shell from interpreting the text; a quote inside closes the string, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

std::string hostProgram() {
    return std::string(ZUL_OUT_DIR) + "/zulhost" + std::to_string(ZUL_HOST_VERSION);
}

std::string readFile(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

HostRun runHostProgram(const fs::path& dir, const std::string& scenario, const std::string& extraArgs,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    // The temporary stream closes at the end of this statement, so the scenario is on disk before
    // the child starts.
    std::ofstream(dir / "scenario.txt", std::ios::binary) << scenario;
    // Drops an inherited root first; the assignments that follow can set it again.
    std::string command = "env -u ZULPLUGIN_ROOT";
    for (const auto& [name, value] : env)
        command += " " + name + "=" + quoted(value);
    // extraArgs goes in unquoted so that the shell can split it into several arguments; a caller
    // must quote special characters itself.
    command += " " + quoted(hostProgram()) + " --log " + quoted((dir / "log.txt").string()) + " --dump " +
               quoted((dir / "dump.json").string()) + " " + extraArgs + " " +
               quoted((dir / "scenario.txt").string()) + " > " + quoted((dir / "out.txt").string()) + " 2> " +
               quoted((dir / "err.txt").string());
    HostRun r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = readFile(dir / "err.txt");
    r.out = readFile(dir / "out.txt");
    r.log = readFile(dir / "log.txt");
    const std::string dump = readFile(dir / "dump.json");
    // A missing or malformed dump leaves a null document, which at() then reports as a missing
    // member.
    r.dump.Parse<rapidjson::kParseFullPrecisionFlag>(dump.c_str(), dump.size());
    return r;
}

const rapidjson::Value& at(const rapidjson::Value& v, const char* key) {
    // Static, so the returned reference stays valid after the call.
    static const rapidjson::Value null;
    if (!v.IsObject() || !v.HasMember(key)) {
        ADD_FAILURE() << "no member " << key;
        return null;
    }
    return v[key];
}

const rapidjson::Value& at(const rapidjson::Value& v, rapidjson::SizeType i) {
    static const rapidjson::Value null;
    if (!v.IsArray() || i >= v.Size()) {
        ADD_FAILURE() << "no element " << i;
        return null;
    }
    return v[i];
}

long long num(const rapidjson::Value& v) {
    // A number written as 1.0 is a double to the parser and gets the fallback as well.
    return v.IsInt64() ? v.GetInt64() : -0x7FFFFFFFFFFFll;
}

std::string str(const rapidjson::Value& v) {
    return v.IsString() ? v.GetString() : "<not a text>";
}

bool flag(const rapidjson::Value& v) {
    return v.IsBool() && v.GetBool();
}

std::string json(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return buffer.GetString();
}

void TempFolderTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zultest-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void TempFolderTest::TearDown() {
    // Any value of the variable keeps the folder, even an empty one.
    if (std::getenv("ZULTEST_KEEP") == nullptr)
        std::filesystem::remove_all(dir_);
}

HostRun runHostWithSession(const std::filesystem::path& dir, const std::string& scenario,
                           const std::string& session) {
    std::ofstream(dir / "session.txt") << session;
    return runHostProgram(dir, scenario, "",
                          {{"ZULHOST_SESSION", (dir / "session.txt").string()},
                           {"ZULHOST_TRANSCRIPT", (dir / "transcript.txt").string()}});
}

std::string preferencesText(const rapidjson::Value& preferences) {
    if (preferences.IsObject() && preferences.HasMember("text"))
        return str(at(preferences, "text"));
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    UInt32 acc = 0;
    int bits = 0;
    for (const char c : str(at(preferences, "base64"))) {
        const size_t d = digits.find(c);
        if (d == std::string::npos)
            break;
        // Each digit adds 6 bits and each full 8 give a byte; old high bits are masked off. "QUI="
        // has digits 16, 20 and 8: after 12 bits 1044 >> 4 is 65, then 66824 >> 2 masked is 66, so
        // "AB". The "=" ends the loop and the 2 spare bits are dropped.
        acc = (acc << 6) | static_cast<UInt32>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    const GS::UniString text(bytes.c_str(), static_cast<USize>(bytes.size()), CC_EE);
    return text.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

} // namespace zultest
