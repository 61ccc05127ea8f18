// The host program with real bundles: binding, refusal, faults, dumps, reloading.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kHost = std::string(ZUL_OUT_DIR) + "/zulhost" + std::to_string(ZUL_HOST_VERSION);

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A member of a JSON object; a missing one fails the test and reads as null.
const rapidjson::Value& at(const rapidjson::Value& v, const char* key) {
    static const rapidjson::Value null;
    if (!v.IsObject() || !v.HasMember(key)) {
        ADD_FAILURE() << "no member " << key;
        return null;
    }
    return v[key];
}

// An element of a JSON array; a missing one fails the test and reads as null.
const rapidjson::Value& at(const rapidjson::Value& v, rapidjson::SizeType i) {
    static const rapidjson::Value null;
    if (!v.IsArray() || i >= v.Size()) {
        ADD_FAILURE() << "no element " << i;
        return null;
    }
    return v[i];
}

// Scalars of a JSON value, with a value no test expects for a value of another kind.
long long num(const rapidjson::Value& v) {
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

struct HostRun {
    int status = -1;
    std::string err;
    std::string out;
    std::string log;
    rapidjson::Document dump;
};

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zulhost-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the host on a scenario, with its own temporary root.
    HostRun run(const std::string& scenario, const std::string& extra = "") {
        std::ofstream(dir_ / "scenario.txt", std::ios::binary) << scenario;
        const std::string command =
            "env -u ZULPLUGIN_ROOT '" + kHost + "' --log '" + (dir_ / "log.txt").string() + "' --dump '" +
            (dir_ / "dump.json").string() + "' " + extra + " '" + (dir_ / "scenario.txt").string() + "' > '" +
            (dir_ / "out.txt").string() + "' 2> '" + (dir_ / "err.txt").string() + "'";
        HostRun r;
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = readFile(dir_ / "err.txt");
        r.out = readFile(dir_ / "out.txt");
        r.log = readFile(dir_ / "log.txt");
        const std::string dump = readFile(dir_ / "dump.json");
        r.dump.Parse(dump.c_str());
        return r;
    }

    fs::path dir_;
};

TEST_F(HostProgram, RefusesABundleOfAnotherVersion) {
    const HostRun r = run("load ZulPlugin19.so\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("zulhost23: ZulPlugin19.so was built for API 0x130001 (host 19); this host serves "
                         "0x170001 (host 23)\n"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    EXPECT_EQ(str(at(at(r.dump, "addOn"), "state")), "");
    EXPECT_TRUE(r.log.empty());
}

TEST_F(HostProgram, StartsInTheHostsOrderAndLogsByteForByte) {
    const HostRun r = run("config ResourceNo = 32500\n"
                          "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    const auto& addOn = at(r.dump, "addOn");
    EXPECT_EQ(str(at(addOn, "state")), "loaded");
    EXPECT_EQ(num(at(addOn, "checkEnvironment")), 1);
    EXPECT_EQ(num(at(addOn, "registerInterface")), 0);
    EXPECT_EQ(str(at(addOn, "name")), "VELMARO BIM Plugin");
    const auto& menus = at(r.dump, "menus");
    ASSERT_TRUE(menus.IsArray());
    ASSERT_GE(menus.Size(), 1u);
    EXPECT_EQ(num(at(at(menus, 0u), "number")), 32500);
    EXPECT_TRUE(flag(at(at(menus, 0u), "handlerInstalled")));
    EXPECT_EQ(str(at(r.dump, "debugOutput")), r.log);
    EXPECT_NE(r.err.find("ZULPLUGIN_ROOT="), std::string::npos);
}

TEST_F(HostProgram, InjectedFaultStopsRegistration) {
    const HostRun r = run("config ResourceNo = 32500,32501,32502\n"
                          "fault ACAPI_Register_Menu APIERR_BADID from 2\n"
                          "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    EXPECT_TRUE(at(r.dump, "menus").IsArray() && at(r.dump, "menus").Size() == 1u);
    EXPECT_EQ(num(at(at(r.dump, "addOn"), "registerInterface")), static_cast<int>(0x81060065u));
    const auto& rules = at(at(r.dump, "faults"), "rules");
    ASSERT_TRUE(rules.IsArray() && rules.Size() == 1u);
    EXPECT_EQ(num(at(at(rules, 0u), "hits")), 1);
    EXPECT_EQ(num(at(at(at(r.dump, "faults"), "calls"), "ACAPI_Register_Menu")), 2);
}

TEST_F(HostProgram, UnloadsAndLoadsAgain) {
    const HostRun r = run("config ResourceNo = 32500\n"
                          "load\n"
                          "unload\n"
                          "config-clear\n"
                          "config ResourceNo = 32501\n"
                          "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The second load reads the configuration afresh.
    EXPECT_NE(r.log.find("Registering 32500"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Registering 32501"), std::string::npos) << r.log;
    ASSERT_TRUE(r.dump.IsObject());
    // The menus of the first load went with it.
    const auto& menus = at(r.dump, "menus");
    ASSERT_TRUE(menus.IsArray() && menus.Size() == 1u);
    EXPECT_EQ(num(at(at(menus, 0u), "number")), 32501);
    EXPECT_EQ(num(at(at(r.dump, "addOn"), "freeData")), 0);
    EXPECT_EQ(str(at(at(r.dump, "addOn"), "state")), "loaded");
}

TEST_F(HostProgram, ProjectDocumentRoundTrip) {
    const std::string saved = (dir_ / "saved.json").string();
    HostRun first = run("wall W1 composite=3 floor=1\n"
                        "slab S1\n"
                        "sectelem X1 parent=W1\n"
                        "object O1 libInd=4\n"
                        "label \"L 1\"\n"
                        "select X1 W1\n"
                        "save " +
                        saved + "\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const HostRun second = run("dump\n", "--project '" + saved + "'");
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(second.dump.IsObject());
    for (const char* key : {"elements", "selection", "preferences", "attributes"})
        EXPECT_EQ(json(at(first.dump, key)), json(at(second.dump, key))) << key;
    EXPECT_TRUE(at(second.dump, "elements").IsArray() && at(second.dump, "elements").Size() == 5u);
    const auto& elements = at(second.dump, "elements");
    EXPECT_EQ(str(at(at(elements, 0u), "structure")), "composite");
    EXPECT_EQ(str(at(at(elements, 2u), "parent")), str(at(at(elements, 0u), "guid")));
    // `dump` without a file wrote to the --dump file; standard output stays empty.
    EXPECT_TRUE(second.out.empty());
}

TEST_F(HostProgram, ScenarioErrorsNameTheLine) {
    struct Case {
        const char* scenario;
        const char* message;
    };
    const Case cases[] = {
        {"# comment\nfrobnicate\n", "scenario.txt:2: unknown command \"frobnicate\""},
        {"select W9\n", "scenario.txt:1: select: no element named W9"},
        {"wall W1\nwall W1\n", "scenario.txt:2: wall: element name \"W1\" is taken"},
        {"fault ACAPI_Register_Menu APIERR_NOPE\n", "unknown error code APIERR_NOPE"},
        {"menu 32500 1\n", "no handler is installed for menu 32500"},
        {"label \"open\n", "unclosed quote"},
    };
    for (const Case& c : cases) {
        const HostRun r = run(c.scenario);
        EXPECT_NE(r.status, 0) << c.scenario;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.scenario << " gave: " << r.err;
    }
}

TEST(HostProgramHelp, ListsTheCommands) {
    const std::string out =
        (fs::temp_directory_path() / ("zulhost-help-" + std::to_string(getpid()))).string();
    ASSERT_EQ(std::system(("'" + kHost + "' --help > '" + out + "'").c_str()), 0);
    const std::string text = readFile(out);
    fs::remove(out);
    for (const char* word :
         {"usage:", "load [BUNDLE]", "fault <ACAPI_Name>", "sectelem", "alert-answer", "dump"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

} // namespace
