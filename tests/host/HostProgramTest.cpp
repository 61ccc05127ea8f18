// The host program with real bundles: binding, refusal, faults, dumps, reloading.
#include "HostProgramRun.hpp"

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

using zultest::at;
using zultest::flag;
using zultest::HostRun;
using zultest::json;
using zultest::num;
using zultest::readFile;
using zultest::str;

const std::string kHost = zultest::hostProgram();

// Each test gets a fresh directory from SetUp, and TearDown deletes it with everything the host
// wrote there. The host program runs as a separate process, so a test sees it through its exit
// status, its output streams, the log and the JSON dump that come back in HostRun.
class HostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string. dir_
        // takes the path only after the call, when the real name stands in it.
        std::string pattern = (fs::temp_directory_path() / "zulhost-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the host on a scenario, with its own temporary root.
    HostRun run(const std::string& scenario, const std::string& extra = "") {
        // Runs within one test share dir_, which is how a file saved by a first run can be opened
        // by a second. Options in extra are passed as written, so a caller quotes its own paths.
        return zultest::runHostProgram(dir_, scenario, extra);
    }

    fs::path dir_;
};

TEST_F(HostProgram, RefusesABundleOfAnotherVersion) {
    // The set of built bundles depends on the build configuration, so a missing one skips the test
    // instead of failing it.
    if (!fs::exists(fs::path(ZUL_OUT_DIR) / "ZulPlugin19.so"))
        GTEST_SKIP() << "ZulPlugin19 is not among the builds (ZUL_VERSIONS)";
    const HostRun r = run("load ZulPlugin19.so\n");
    EXPECT_NE(r.status, 0);
    // The version word carries the host version above its low 16 bits: 0x130001 >> 16 is 0x13,
    // which is 19, and 0x170001 gives 0x17, which is 23.
    EXPECT_NE(r.err.find("zulhost23: ZulPlugin19.so was built for API 0x130001 (host 19); this host serves "
                         "0x170001 (host 23)\n"),
              std::string::npos)
        << r.err;
    // A refused bundle still leaves a readable dump. The empty state and the empty log show that
    // the refusal came before the add-on got as far as logging.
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
    // The same text arrives by two routes, inside the JSON dump and as the log itself. Comparing
    // them whole catches a lost newline or a badly escaped character.
    EXPECT_EQ(str(at(r.dump, "debugOutput")), r.log);
    EXPECT_NE(r.err.find("ZULPLUGIN_ROOT="), std::string::npos);
}

TEST_F(HostProgram, InjectedFaultStopsRegistration) {
    const HostRun r = run("config ResourceNo = 32500,32501,32502\n"
                          "fault ACAPI_Register_Menu APIERR_BADID from 2\n"
                          "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    // "from 2" lets the first registration through and fails the second. One menu therefore
    // exists, and the add-on gives up before it tries 32502.
    EXPECT_TRUE(at(r.dump, "menus").IsArray() && at(r.dump, "menus").Size() == 1u);
    // The code has its top bit set, so as a signed 32-bit value it is negative: 0x81060065 becomes
    // -2130313115, the form in which the dump holds it.
    EXPECT_EQ(num(at(at(r.dump, "addOn"), "registerInterface")), static_cast<int>(0x81060065u));
    const auto& rules = at(at(r.dump, "faults"), "rules");
    ASSERT_TRUE(rules.IsArray() && rules.Size() == 1u);
    EXPECT_EQ(num(at(at(rules, 0u), "hits")), 1);
    // Calls and hits are counted apart: two registrations were attempted, and the rule answered
    // one of them.
    EXPECT_EQ(num(at(at(at(r.dump, "faults"), "calls"), "ACAPI_Register_Menu")), 2);
}

// A list of codes answers successive calls; a qualified call is counted under both names.
TEST_F(HostProgram, FaultSequencesAndQualifiedCalls) {
    const HostRun r = run("config ResourceNo = 32500,32501,32502\n"
                          "fault ACAPI_Register_Menu 0,APIERR_BADID\n"
                          "fault ACAPI_Attribute_GetNum:pen APIERR_GENERAL always\n"
                          "load\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    EXPECT_EQ(at(r.dump, "menus").Size(), 1u);
    EXPECT_EQ(num(at(at(r.dump, "addOn"), "registerInterface")), static_cast<int>(0x81060065u));
    const auto& rules = at(at(r.dump, "faults"), "rules");
    ASSERT_EQ(rules.Size(), 2u);
    // The pen rule comes second in the scenario but first in the dump, so these indexes follow the
    // dump's order.
    EXPECT_EQ(str(at(at(rules, 0u), "call")), "ACAPI_Attribute_GetNum:pen");
    EXPECT_EQ(str(at(at(rules, 1u), "call")), "ACAPI_Register_Menu");
    EXPECT_EQ(json(at(at(rules, 1u), "codes")), "[0," + std::to_string(static_cast<int>(0x81060065u)) + "]");
    // The leading 0 in the list lets the first registration succeed and is not counted as a hit.
    // The second call gets APIERR_BADID, and that is the one hit.
    EXPECT_EQ(num(at(at(rules, 1u), "hits")), 1);

    // Refused forms.
    for (const char* line :
         {"fault ACAPI_Register_Menu 0,APIERR_NOPE\n", "fault ACAPI_Register_Menu 0,5 times 2\n"}) {
        // An unknown name is refused even when it is not first in the list, and a list cannot be
        // combined with a "times" count. Each line needs its own run, because the exit status
        // speaks for a whole scenario.
        const HostRun bad = run(line);
        EXPECT_NE(bad.status, 0) << line;
    }
}

// Fault rules can come with the project document.
TEST_F(HostProgram, FaultsFromTheProjectDocument) {
    {
        // The inner block closes the stream, which flushes the file to disk before the host
        // process opens it.
        std::ofstream project(dir_ / "project.json");
        project
            << R"({"faults":{"rules":[{"call":"ACAPI_Register_Menu","code":"APIERR_BADID","first":2,"count":0}]}})";
    }
    const HostRun r = run("config ResourceNo = 32500,32501,32502\nload\n",
                          "--project '" + (dir_ / "project.json").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(at(r.dump, "menus").Size(), 1u);
    EXPECT_EQ(num(at(at(at(at(r.dump, "faults"), "rules"), 0u), "first")), 2);
}

// A kill of a block the ledger does not know fails the run, and is named.
TEST_F(HostProgram, ADoubleFreeFailsTheRun) {
    const HostRun r = run("load BadFreeBundle23.so\n");
    // The load itself goes through and a dump is written; the bad kill alone turns the exit status
    // to 1. The number in the message and the one in the dump are the same count of kills.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("zulhost23: BMKillHandle of a block the host does not know (kill 1)\n"),
              std::string::npos)
        << r.err;
    ASSERT_TRUE(r.dump.IsObject());
    EXPECT_EQ(json(at(r.dump, "badFrees")), R"([{"call":"BMKillHandle","number":1}])");

    // The counterpart: a full load and unload of the regular add-on leaves the list empty, so the
    // failure above comes from the bundle and not from the host's own bookkeeping.
    const HostRun clean = run("config ResourceNo = 32500\nload\nunload\n");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(json(at(clean.dump, "badFrees")), "[]");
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
    // Without config-clear before the new value, this line could not tell a fresh read from
    // settings left over from the first load.
    EXPECT_NE(r.log.find("Registering 32501"), std::string::npos) << r.log;
    ASSERT_TRUE(r.dump.IsObject());
    // The menus of the first load went with it.
    const auto& menus = at(r.dump, "menus");
    ASSERT_TRUE(menus.IsArray() && menus.Size() == 1u);
    EXPECT_EQ(num(at(at(menus, 0u), "number")), 32501);
    // freeData holds the answer to the scenario's one unload, while state already describes the
    // load that followed it.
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
    // This scenario creates nothing, so whatever its dump contains must have come from the saved
    // document.
    const HostRun second = run("dump\n", "--project '" + saved + "'");
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(second.dump.IsObject());
    for (const char* key : {"elements", "selection", "preferences", "attributes"})
        EXPECT_EQ(json(at(first.dump, key)), json(at(second.dump, key))) << key;
    // Five elements were made: W1, S1, X1, O1 and "L 1". The quotes keep the space inside the last
    // name.
    EXPECT_TRUE(at(second.dump, "elements").IsArray() && at(second.dump, "elements").Size() == 5u);
    const auto& elements = at(second.dump, "elements");
    // The scenario gave only composite=3; the structure kind follows from that and has to survive
    // saving too.
    EXPECT_EQ(str(at(at(elements, 0u), "structure")), "composite");
    // The parent is stored as W1's guid and not as its name, so the guids must come back unchanged
    // for the link to hold.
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
    // There is no fixture directory here, so the process id keeps test processes running at the
    // same time from sharing this file.
    const std::string out =
        (fs::temp_directory_path() / ("zulhost-help-" + std::to_string(getpid()))).string();
    // The shell redirects standard output into the file. A result of 0 means both that the shell
    // ran and that --help exited with success.
    ASSERT_EQ(std::system(("'" + kHost + "' --help > '" + out + "'").c_str()), 0);
    const std::string text = readFile(out);
    fs::remove(out);
    for (const char* word :
         {"usage:", "load [BUNDLE]", "fault <ACAPI_Name>", "sectelem", "alert-answer", "dump"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

} // namespace
