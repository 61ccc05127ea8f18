// The configuration format: lines, comments, words, value lists and broken lines.
#include "HostFixture.hpp"

#include "shell/ConfigFile.hpp"

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

using Pairs = ConfigFile::Pairs;

// Feeds configuration text to ParseConfigLines and directory entries to ReadConfigFile, then
// compares the pairs collected and the text logged. Both parsing tables go through parse(), which
// starts from empty pairs, so no row sees another's values. The log is shared by the rows of a
// test and is cleared before each one. The language test builds its pairs by hand and needs no
// fixture. The constant below is the fixed start of the message for a broken line; a row adds the
// line itself and a full stop.
const std::string BrokenPrefix = "Error: Broken syntax while parsing config file. Line ";

struct ParseCase {
    const char* what;
    std::string text;
    Pairs expected;
    std::string log;
};

class ConfigParseTest : public zultest::HostFixture {
protected:
    // Returns whatever was collected when parsing stopped, so a text with a broken line still
    // gives the pairs of the lines before it.
    Pairs parse(const std::string& text) {
        std::istringstream in(text);
        Pairs pairs;
        ParseConfigLines(in, pairs);
        return pairs;
    }
};

TEST_F(ConfigParseTest, ReadsTheFormat) {
    // A line is split at blanks into key, separator and value list, and only then is the list
    // split at commas. In "ResourceNo = 32500, 32522" the list is therefore "32500,", whose
    // trailing comma adds nothing, and "32522" is an ignored fourth word. An empty value arises
    // only before a comma: ",x" gives "" and "x", while "x,y," gives just "x" and "y".
    const ParseCase cases[] = {
        {"empty text", "", {}, ""},
        {"one pair", "ResourceNo = 32500\n", {{"ResourceNo", {"32500"}}}, ""},
        {"last line without a line end", "A = 1\nB = 2", {{"A", {"1"}}, {"B", {"2"}}}, ""},
        {"CR LF line ends", "A = 1\r\nB = 2\r\n", {{"A", {"1"}}, {"B", {"2"}}}, ""},
        {"a lone carriage return is an empty line", "\r\nA = 1\r\n\r\n", {{"A", {"1"}}}, ""},
        {"only one carriage return is dropped", "A = 1\r\r\n", {{"A", {"1"}}}, ""},
        {"empty lines", "\n\nA = 1\n\n", {{"A", {"1"}}}, ""},
        {"comment in column 1", "#A = 1\n# B = 2\nC = 3\n", {{"C", {"3"}}}, ""},
        {"two values", "ResourceNo = 32500,32522\n", {{"ResourceNo", {"32500", "32522"}}}, ""},
        {"a blank after a comma ends the list",
         "ResourceNo = 32500, 32522\n",
         {{"ResourceNo", {"32500"}}},
         ""},
        {"values accumulate over lines",
         "ResourceNo = 32500\nResourceNo = 32522\n",
         {{"ResourceNo", {"32500", "32522"}}},
         ""},
        {"a repeated value counts once", "A = x,x\nA = x\n", {{"A", {"x"}}}, ""},
        {"words after the third are ignored", "Language = en cs\n", {{"Language", {"en"}}}, ""},
        {"blanks of every kind around the words", " \t Language\v=\f en \t\n", {{"Language", {"en"}}}, ""},
        {"leading comma gives an empty value", "A = ,x\n", {{"A", {"", "x"}}}, ""},
        {"two commas give an empty value", "A = x,,y\n", {{"A", {"x", "", "y"}}}, ""},
        {"a trailing comma adds nothing", "A = x,y,\n", {{"A", {"x", "y"}}}, ""},
        {"a lone comma is one empty value", "A = ,\n", {{"A", {""}}}, ""},
        {"keys are case sensitive",
         "language = en\nLanguage = cs\n",
         {{"language", {"en"}}, {"Language", {"cs"}}},
         ""},
        {"a long line is one line",
         "A = " + std::string(5000, 'v') + ",w\nB = 1\n",
         {{"A", {std::string(5000, 'v'), "w"}}, {"B", {"1"}}},
         ""},
    };
    for (const ParseCase& c : cases) {
        clearLog();
        EXPECT_EQ(parse(c.text), c.expected) << c.what;
        EXPECT_EQ(log(), c.log) << c.what;
    }
}

TEST_F(ConfigParseTest, StopsAtTheFirstBrokenLine) {
    // A broken line ends the parsing instead of being skipped: with "A = 1", "Language=en", "B =
    // 2", the pair A stays, the middle line is logged because it is a single word, and B is never
    // reached. A line holding only blanks counts as broken, unlike an empty one.
    const ParseCase cases[] = {
        {"no blanks around the separator",
         "A = 1\nLanguage=en\nB = 2\n",
         {{"A", {"1"}}},
         BrokenPrefix + "Language=en.\n"},
        {"key and separator without a value list", "Language =\nB = 2\n", {}, BrokenPrefix + "Language =.\n"},
        {"a line of blanks", "A = 1\n  \t\nB = 2\n", {{"A", {"1"}}}, BrokenPrefix + "  \t.\n"},
        {"a # after blanks is not a comment", "  # note\nA = 1\n", {}, BrokenPrefix + "  # note.\n"},
        {"a separator other than =", "A == 1\n", {}, BrokenPrefix + "A == 1.\n"},
        {"one word", "ResourceNo\n", {}, BrokenPrefix + "ResourceNo.\n"},
        {"the logged line loses its carriage return", "A : 1\r\nB = 2\r\n", {}, BrokenPrefix + "A : 1.\n"},
        {"a percent sign in the line is logged literally", "A %s 1\n", {}, BrokenPrefix + "A %s 1.\n"},
    };
    for (const ParseCase& c : cases) {
        // Without this, the message of the previous row would still stand before the one expected
        // here.
        clearLog();
        EXPECT_EQ(parse(c.text), c.expected) << c.what;
        EXPECT_EQ(log(), c.log) << c.what;
    }
}

// The value must be exactly "en" under the key "Language", and "cs" beside it wins. Other values
// do no harm, so "en" with "de" is still English; no pair at all gives "cs".
TEST(ConfigLanguage, IsEnglishOnlyWithEnAndWithoutCs) {
    struct Case {
        Pairs pairs;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "cs"},
        {{{"Language", {"en"}}}, "en"},
        {{{"Language", {"cs"}}}, "cs"},
        {{{"Language", {"en", "cs"}}}, "cs"},
        {{{"Language", {"de"}}}, "cs"},
        {{{"Language", {"EN"}}}, "cs"},
        {{{"Language", {"en", "de"}}}, "en"},
        {{{"language", {"en"}}}, "cs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageOf(c.pairs), c.expected);
}

// Only a regular file is read; nothing at the path may hold the host or fill its memory.
TEST_F(ConfigParseTest, ReadsOnlyARegularFile) {
    namespace fs = std::filesystem;
    const std::string file = root() + "/configuration.dat";
    const std::string regular = root() + "/regular.dat";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first case copies it.
    std::ofstream(regular) << "Language = en\n";
    const std::string notRegular = "Error: The config file is not a regular file.\n";
    struct OddCase {
        const char* what;
        std::function<void()> make;
        // The answer expected from ReadConfigFile; it also decides which pairs are expected below.
        bool read;
        std::string log;
    };
    // An entry that is absent, or a link leading nowhere, fails silently; one that exists but is
    // not a regular file is logged. Opening the pipe for reading would wait for a writer, and
    // /dev/zero never ends, so the type has to be known before any reading.
    const std::vector<OddCase> cases = {
        {"a regular file", [&] { fs::copy_file(regular, file); }, true, ""},
        {"a link to a regular file", [&] { fs::create_symlink(regular, file); }, true, ""},
        {"nothing", [] {}, false, ""},
        {"a dangling link", [&] { fs::create_symlink(root() + "/none", file); }, false, ""},
        {"a pipe without a writer", [&] { mkfifo(file.c_str(), 0600); }, false, notRegular},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, false, notRegular},
        {"a folder", [&] { fs::create_directory(file); }, false, notRegular},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Copying or linking onto an existing entry would throw, so the path is emptied first. For
        // a link this removes the link and not its target, which keeps the regular file for later
        // cases.
        fs::remove_all(file);
        c.make();
        clearLog();
        Pairs pairs;
        EXPECT_EQ(ReadConfigFile(file, pairs), c.read);
        const Pairs expected = c.read ? Pairs{{"Language", {"en"}}} : Pairs{};
        EXPECT_EQ(pairs, expected);
        EXPECT_EQ(log(), c.log);
    }
    fs::remove_all(file);
}

} // namespace
