// An object request with a parameter change and a detail request through the host program,
// the pipe and the browser stand-in; checked in the transcript, the dump and the log. Once
// with plain names, once with Czech ones: the file system and the host get the texts the
// browser sent in every build.
#include "HostProgramRun.hpp"

#include "BuildTraits.hpp"
#include "HostCharCode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using zultest::at;
using zultest::num;
using zultest::str;

// One set of texts per run, used both to build the requests and to work out what the dump must
// hold, so changing a name here changes both sides together. The texts go into JSON as they are,
// so they must contain no quote or backslash.
struct Names {
    const char* what;
    std::string object;    // the object's name, with its extension
    std::string directory; // its library subfolder
    std::string value;     // the string parameter's new value
    std::string drawing;   // the drawing's base name
};

// The parameter comes through WithParamInterface because the folder fixture already brings the
// test base class; TestWithParam would add a second one.
class LibraryScenario : public zultest::TempFolderTest, public ::testing::WithParamInterface<Names> {};

// The host's log shows the add-on's bytes read in the host's default code.
std::string asLogged(const std::string& bytes) {
    // With UTF-8 as the host's default this gives the text back unchanged. With an 8-bit code each
    // byte of a two-byte letter becomes a character of its own, and that is what the log then
    // shows.
    return GS::UniString(bytes.c_str(), zulhost::HostDefaultCharCode).ToCStr(0, MaxUSize, CC_UTF8).Get();
}

TEST_P(LibraryScenario, ObjectAndDetailLandInTheProject) {
    const Names& n = GetParam();
    // The secret "ab12" has to match the dropped file ab12.gsm below, while the name and directory
    // only decide where the object ends up.
    const std::string objectRequest = R"({"data":{"plugin_data":{"archicad":{"gsm":{"name":")" + n.object +
                                      R"(","secret":"ab12","directory":")" + n.directory +
                                      R"(","changes":[{"name":"mat","type":"string","value":")" + n.value +
                                      R"("}]}}}}})";
    // The first four characters of this secret come back in the detail's reference, and the
    // filename must be the name under which the drawing is dropped.
    const std::string detailRequest =
        R"({"command":"insertDwg","data":{"name":"Detail ostění","secret":"d9f3e1","filename":")" +
        n.drawing + R"(.dwg"}})";
    // The order of the parameters matters: "mat" is the second, so its new value is looked for at
    // index 1. The temporary stream closes at the end of the statement, before the host starts.
    std::ofstream(dir_ / "chair.gsm") << "ZULGSM 1\nparam length A 0.5\nparam string mat Dub\nend\n";
    std::ofstream(dir_ / "okno.dwg") << "AC1032\nLINE 0 0 1 0\n";
    std::ostringstream session;
    session << "send hello\n"
            << "send object__|" << objectRequest << "\n"
            << "expect-answer\n"
            << "send detail__|" << detailRequest << "\n"
            << "expect-answer\n";
    const fs::path transcript = dir_ / "transcript.txt";
    // The files are dropped before the menu command, and the menu number equals the configured
    // ResourceNo.
    const zultest::HostRun r = zultest::runHostWithSession(dir_,
                                                           "config ResourceNo = 32512\n"
                                                           "load\n"
                                                           "drop-file ab12.gsm chair.gsm\n"
                                                           "drop-file " +
                                                               n.drawing +
                                                               ".dwg okno.dwg\n"
                                                               "menu 32512 1\n",
                                                           session.str());
    // These two stop the test, since the checks below would otherwise read a dump that is not
    // there.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.dump.IsObject());

    const std::string text = zultest::readFile(transcript);
    const std::string ok = R"(purejson|{"command":"OK"})";
    const std::string answer =
        Build::DetailImport ? ok
                            : "purejson|{\"command\":\"Funkce vložení detailu není v této verzi pluginu pro "
                              "ARCHICAD 24 dostupná.\"}";
    // The number before the colon counts bytes, not characters: the OK answer is 9 + 16 = 25
    // bytes, and Czech letters in the other answer count as two each.
    EXPECT_NE(text.find("answer " + std::to_string(ok.size()) + ":" + ok + "\nsent"), std::string::npos)
        << text;
    EXPECT_NE(text.find("answer " + std::to_string(answer.size()) + ":" + answer + "\nsent 0:\ndone\n"),
              std::string::npos)
        << text;

    const rapidjson::Value& lib = at(r.dump, "library");
    const rapidjson::Value& parts = at(lib, "parts");
    // Has to be an ASSERT: parts[0], and parts[1] in a build with detail import, are indexed
    // below.
    ASSERT_TRUE(parts.IsArray() && parts.Size() == (Build::DetailImport ? 2u : 1u)) << zultest::json(lib);
    EXPECT_EQ(str(at(parts[0], "path")), n.directory + "/" + n.object);
    EXPECT_EQ(str(at(at(at(parts[0], "parameters"), 1), "value")), n.value);
    // The log keeps the bytes the browser sent.
    EXPECT_NE(r.log.find(asLogged("new filename '" + n.object + "'.\n")), std::string::npos) << r.log;
    EXPECT_EQ(num(at(parts[0], "sectionUpdates")), 1);

    const rapidjson::Value& dbs = at(r.dump, "databases");
    // Without detail import the object stays the default and no database is added, so the test
    // ends before it touches parts[1].
    if (!Build::DetailImport) {
        EXPECT_EQ(num(at(at(lib, "objectDefault"), "libInd")), num(at(parts[0], "index")));
        EXPECT_EQ(at(dbs, "list").Size(), 1u);
        return;
    }
    EXPECT_EQ(str(at(parts[1], "path")), "details/" + n.drawing + ".gsm");
    EXPECT_EQ(str(at(parts[1], "name")), n.drawing);
    // The file written above has 7 + 13 = 20 bytes, line ends included.
    EXPECT_EQ(str(at(parts[1], "drawing")), n.drawing + ".dwg: 20 bytes, 2 lines");
    // The detail request comes second, so its part has replaced the object as the default.
    EXPECT_EQ(num(at(at(lib, "objectDefault"), "libInd")), num(at(parts[1], "index")));
    const rapidjson::Value& files = at(lib, "files");
    ASSERT_TRUE(files.IsArray() && files.Size() == 2u) << zultest::json(files);

    const rapidjson::Value& list = at(dbs, "list");
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(str(at(list[1], "type")), "detail");
    EXPECT_EQ(str(at(list[1], "name")), "Detail ostění");
    // "D-" and the first four characters of the secret "d9f3e1".
    EXPECT_EQ(str(at(list[1], "ref")), "D-d9f3");
    EXPECT_EQ(num(at(dbs, "currentWindow")), num(at(list[1], "id")));
    EXPECT_EQ(num(at(dbs, "current")), num(at(list[1], "id")));

    const rapidjson::Value& elements = at(r.dump, "elements");
    ASSERT_EQ(elements.Size(), 1u);
    EXPECT_EQ(str(at(elements[0], "type")), "object");
    // The placed element must use the drawing's part and lie in the new detail, not in the
    // database that was there at the start.
    EXPECT_EQ(num(at(elements[0], "libInd")), num(at(parts[1], "index")));
    EXPECT_EQ(num(at(elements[0], "database")), num(at(list[1], "id")));
    const rapidjson::Value& steps = at(r.dump, "undoSteps");
    // The whole detail insertion must be undoable as a single step.
    ASSERT_EQ(steps.Size(), 1u);
    EXPECT_EQ(str(at(steps[0], "name")), "Velmaro detail");
    EXPECT_TRUE(at(r.dump, "leaks").Empty());
    EXPECT_NE(r.log.find("Success 1\nEND\n"), std::string::npos) << r.log;
}

// The suffix of the test name comes from the plain label, because GoogleTest allows only letters,
// digits and underscores there, and the Czech texts have spaces and accents.
INSTANTIATE_TEST_SUITE_P(
    Names, LibraryScenario,
    ::testing::Values(Names{"Plain", "Chair.gsm", "Kladivo", "Buk", "Okno-2"},
                      Names{"Czech", "Stůl Ořech.gsm", "Kladivo Řezivo", "Ořech tmavý", "Okno-ostění"}),
    [](const ::testing::TestParamInfo<Names>& info) { return std::string(info.param.what); });

} // namespace
