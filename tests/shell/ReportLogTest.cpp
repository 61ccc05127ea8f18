// The report log: what reaches the host's debug output, and the names of host error codes.
#include "HostFixture.hpp"

#include "BuildTraits.hpp"
#include "GSRootControl.hpp"
#include "shell/ReportLog.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Sends lines through WriteReport, WriteReport_Err and WriteReport_End and compares what arrives
// in the debug output, then checks ErrID_To_Name against a table of codes. One rule runs through
// the line tests: the formatted text is cut to 511 bytes and the line end is added after that.
// Most tests read the fixture's log and clear it between rows; the byte tests install a sink of
// their own to see the raw bytes. The name tests use no fixture.
class ReportLogTest : public zultest::HostFixture {};

TEST_F(ReportLogTest, LongTextIsCutTo511BytesAndEndsTheLine) {
    const std::string text(600, 'x');
    WriteReport("%s", text.c_str());
    EXPECT_EQ(log(), std::string(511, 'x') + "\n");
}

TEST_F(ReportLogTest, AFormatWithoutConversionsIsCutTo511BytesToo) {
    // Lengths around the limit: 510 and 511 come out whole, 512 loses one byte.
    for (const size_t length : {510, 511, 512, 600}) {
        clearLog();
        const std::string text(length, 'p');
        WriteReport(text.c_str());
        EXPECT_EQ(log(), std::string(std::min<size_t>(length, 511), 'p') + "\n") << length;
    }
}

// What the C library's formatting makes of a line, cut as a report line is.
template <typename... A> std::string formatted(const char* format, A... args) {
    // Larger than any row's text, so only the substr below does the cutting and not snprintf.
    char text[4096];
    std::snprintf(text, sizeof text, format, args...);
    return std::string(text).substr(0, 511) + "\n";
}

TEST_F(ReportLogTest, LinesComeOutAsTheCLibraryFormatsThem) {
    // With 505 bytes in front, "-1234567" has room for six characters and ends as "-12345".
    const std::string near(505, 'n');
    // With 509 bytes in front, two percent signs fill the line exactly to 511; in the row with
    // text after the limit, only two bytes of the second string fit.
    const std::string far(509, 'f');
    const char* none = nullptr;
    struct Line {
        const char* label;
        // A call with variable arguments cannot be kept as data, so each row wraps its own call.
        std::function<void()> write;
        std::string expected;
    };
    const Line lines[] = {
        {"integers at their ends", [] { WriteReport("%d|%d|%d|%d", INT_MIN, -1, 0, INT_MAX); },
         formatted("%d|%d|%d|%d", INT_MIN, -1, 0, INT_MAX)},
        {"unsigned at their ends", [] { WriteReport("%u|%u", 0u, UINT_MAX); },
         formatted("%u|%u", 0u, UINT_MAX)},
        {"mixed", [] { WriteReport("a%sb%dc%u%%z", "Velmaro", -42, 7u); },
         formatted("a%sb%dc%u%%z", "Velmaro", -42, 7u)},
        {"no string", [&] { WriteReport("[%s]", none); }, formatted("[%s]", none)},
        {"number cut at the limit", [&] { WriteReport("%s%d", near.c_str(), -1234567); },
         formatted("%s%d", near.c_str(), -1234567)},
        {"percent at the limit", [&] { WriteReport("%s%%%%", far.c_str()); },
         formatted("%s%%%%", far.c_str())},
        {"text after the limit", [&] { WriteReport("%s%s tail %u", far.c_str(), far.c_str(), 5u); },
         formatted("%s%s tail %u", far.c_str(), far.c_str(), 5u)},
        {"width", [] { WriteReport("[%5d|%-4u]", 42, 7u); }, formatted("[%5d|%-4u]", 42, 7u)},
        {"precision", [] { WriteReport("[%.3s|%f|%x]", "Velmaro", 0.5, 255u); },
         formatted("[%.3s|%f|%x]", "Velmaro", 0.5, 255u)},
    };
    for (const Line& line : lines) {
        clearLog();
        line.write();
        EXPECT_EQ(log(), line.expected) << line.label;
    }
}

TEST_F(ReportLogTest, CutTextKeepsItsFirstBytesAfterFormatting) {
    const std::string tail(600, 'y');
    WriteReport("head %d %s", 42, tail.c_str());
    // "head 42 " takes 8 bytes, which leaves 503 of the 600 for the tail. The limit counts the
    // formatted text and not the format.
    const std::string expected = ("head 42 " + tail).substr(0, 511) + "\n";
    EXPECT_EQ(log(), expected);
}

TEST_F(ReportLogTest, PercentSignsComeOutAsFormatted) {
    struct Case {
        const char* format;
        const char* argument;
        const char* expected;
    };
    // Percent signs that come in through an argument must not be read as conversions a second
    // time; "%n" would even write to memory. The first format uses no argument, and the surplus
    // one is ignored.
    const Case cases[] = {
        {"100%% done", "", "100% done\n"},
        {"name %s", "50%s off", "name 50%s off\n"},
        {"line %s", "%d%n%%", "line %d%n%%\n"},
        {"%s", "%", "%\n"},
    };
    for (const Case& c : cases) {
        clearLog();
        WriteReport(c.format, c.argument);
        EXPECT_EQ(log(), c.expected) << c.format << " / " << c.argument;
    }
}

TEST_F(ReportLogTest, LongTextFullOfPercentSignsIsCutBeforeDoubling) {
    const std::string percents(600, '%');
    WriteReport("%s", percents.c_str());
    // Were the signs doubled before the cut, 511 bytes would hold only 255 pairs and the line
    // would come out half as long.
    EXPECT_EQ(log(), std::string(511, '%') + "\n");
}

TEST_F(ReportLogTest, EmptyTextWritesAnEmptyLine) {
    WriteReport("%s", "");
    EXPECT_EQ(log(), "\n");
}

TEST_F(ReportLogTest, ErrWritesMessageAndErrorName) {
    WriteReport_Err("ACAPI_Element_Get", APIERR_BADID);
    EXPECT_EQ(log(), "ACAPI_Element_Get: APIERR_BADID\n");
    clearLog();
    WriteReport_Err("ACAPI_Element_Get", NoError);
    EXPECT_EQ(log(), "ACAPI_Element_Get: ???\n");
}

TEST_F(ReportLogTest, ErrIsCutAtTheLimitOfAnyLine) {
    // ": APIERR_BADID" is 14 bytes long, so a message of 497 fits exactly and one of 498 loses the
    // last letter. At 509 only the colon and blank are left, at 510 only the colon, and from 511
    // on nothing of the name.
    for (const size_t length : {0, 497, 498, 499, 508, 509, 510, 511, 600}) {
        clearLog();
        const std::string message(length, 'm');
        WriteReport_Err(message.c_str(), APIERR_BADID);
        EXPECT_EQ(log(), (message + ": APIERR_BADID").substr(0, 511) + "\n") << length;
    }
    clearLog();
    // A null message is written as an empty one.
    WriteReport_Err(nullptr, APIERR_BADID);
    EXPECT_EQ(log(), ": APIERR_BADID\n");
}

TEST_F(ReportLogTest, ErrWritesAPercentInItsMessageLiterally) {
    WriteReport_Err("step %s 100%", APIERR_GENERAL);
    EXPECT_EQ(log(), "step %s 100%: APIERR_GENERAL\n");
}

TEST_F(ReportLogTest, EndWritesAnEmptyLineThenTheResult) {
    WriteReport_End(NoError);
    EXPECT_EQ(log(), "\nOK\n");
    clearLog();
    WriteReport_End(APIERR_GENERAL);
    EXPECT_EQ(log(), "\nError: APIERR_GENERAL\n");
    clearLog();
    // A code without a name is still reported as an error.
    WriteReport_End(0x81060004);
    EXPECT_EQ(log(), "\nError: ???\n");
}

// The bytes that reach DBPrintf for one line of text, as the host's conversion of each
// default code leaves them: a UTF-8 host replaces every byte of a broken sequence by U+FFFD,
// an 8-bit host gives every byte back.
struct LineBytes {
    const char* name;
    std::string text;
    std::string utf8Host;
    std::string eightBitHost;
};

// The filler length sets the offset at which the tail begins, so a row can place a chosen byte at
// the cut or at a word boundary.
std::string cutLine(size_t filler, const std::string& tail) {
    return std::string(filler, 'a') + tail;
}

// The cut counts bytes and may split a character. With 510 filler bytes and C4 8D, only C4 fits:
// an 8-bit host shows it as it is, a UTF-8 host turns it into EF BF BD, and the line then exceeds
// 511 bytes because the replacement comes after the cut. Offsets 15 and 16 lie on either side of
// an eight-byte boundary, and 509 lies behind the last full word, which ends at 504. U+FFFE and
// U+FFFF are valid UTF-8 and stay.
const LineBytes LineBytesRows[] = {
    {"Ascii", "Plain ASCII 42 %s %% %d", "Plain ASCII 42 %s %% %d\n", "Plain ASCII 42 %s %% %d\n"},
    {"ValidUtf8", "Cihla pln\xC3\xA1 \xE2\x80\x93 Zde\xC5\x88ka \xF0\x9F\xA7\xB1",
     "Cihla pln\xC3\xA1 \xE2\x80\x93 Zde\xC5\x88ka \xF0\x9F\xA7\xB1\n",
     "Cihla pln\xC3\xA1 \xE2\x80\x93 Zde\xC5\x88ka \xF0\x9F\xA7\xB1\n"},
    {"Noncharacters", "Nonchar \xEF\xBF\xBE \xEF\xBF\xBF end", "Nonchar \xEF\xBF\xBE \xEF\xBF\xBF end\n",
     "Nonchar \xEF\xBF\xBE \xEF\xBF\xBF end\n"},
    {"ThreeByteCharacter", "Latin-2 \xE8\x9A\xBE", "Latin-2 \xE8\x9A\xBE\n", "Latin-2 \xE8\x9A\xBE\n"},
    {"LoneContinuation", "Lone \x80 cont", "Lone \xEF\xBF\xBD cont\n", "Lone \x80 cont\n"},
    {"LeadAtTheEnd", "Lead at end \xC3", "Lead at end \xEF\xBF\xBD\n", "Lead at end \xC3\n"},
    {"Overlong", "Overlong \xC0\xAF and \xE0\x80\xAF",
     "Overlong \xEF\xBF\xBD\xEF\xBF\xBD and \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n",
     "Overlong \xC0\xAF and \xE0\x80\xAF\n"},
    {"Surrogate", "Surrogate \xED\xA0\x80 x", "Surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD x\n",
     "Surrogate \xED\xA0\x80 x\n"},
    {"BeyondUnicode", "Beyond \xF4\x90\x80\x80 and \xF5\x80",
     "Beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD and \xEF\xBF\xBD\xEF\xBF\xBD\n",
     "Beyond \xF4\x90\x80\x80 and \xF5\x80\n"},
    {"ShortSequence", "Short \xE2\x82 x", "Short \xEF\xBF\xBD\xEF\xBF\xBD x\n", "Short \xE2\x82 x\n"},
    {"EightBitBytes", "CP1250 gaps \x81\x83\x88\x90\x98 \xFF",
     "CP1250 gaps \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\n",
     "CP1250 gaps \x81\x83\x88\x90\x98 \xFF\n"},
    {"PercentInBrokenText", "100% \x80 %s", "100% \xEF\xBF\xBD %s\n", "100% \x80 %s\n"},
    {"CutInsideTwoBytes", cutLine(510, "\xC4\x8D"), cutLine(510, "\xEF\xBF\xBD\n"), cutLine(510, "\xC4\n")},
    {"CutInsideThreeBytes", cutLine(509, "\xE2\x82\xAC"), cutLine(509, "\xEF\xBF\xBD\xEF\xBF\xBD\n"),
     cutLine(509, "\xE2\x82\n")},
    {"CutInsideFourBytes", cutLine(508, "\xF0\x9F\xA7\xB1"),
     cutLine(508, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n"), cutLine(508, "\xF0\x9F\xA7\n")},
    {"BrokenByteEndsAnEightByteWord", cutLine(15, "\x80"), cutLine(15, "\xEF\xBF\xBD\n"),
     cutLine(15, "\x80\n")},
    {"BrokenByteStartsAnEightByteWord", cutLine(16, "\x80"), cutLine(16, "\xEF\xBF\xBD\n"),
     cutLine(16, "\x80\n")},
    {"BrokenByteAfterTheLastWord", cutLine(509, "\x80"), cutLine(509, "\xEF\xBF\xBD\n"),
     cutLine(509, "\x80\n")},
    {"CutAfterACharacter", cutLine(509, "\xC4\x8D"), cutLine(509, "\xC4\x8D\n"), cutLine(509, "\xC4\x8D\n")},
};

// GoogleTest finds this function by the argument's type and prints the row's name; otherwise a
// failure would show the bytes of the struct.
void PrintTo(const LineBytes& row, std::ostream* os) {
    *os << row.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring a second Test base beside
// the one of the host fixture.
class ReportLogBytes : public zultest::HostFixture, public ::testing::WithParamInterface<LineBytes> {};

// The sink gets a length with its bytes, and the untyped pointer is the string that was handed
// over together with this function.
void appendBytes(const char* bytes, size_t length, void* out) {
    static_cast<std::string*>(out)->append(bytes, length);
}

TEST_P(ReportLogBytes, ReachDebugOutputAsTheHostConvertsThem) {
    const LineBytes& row = GetParam();
    std::string raw;
    // The sink holds the address of a local string, so nothing may be written through it once this
    // test has returned.
    GSRootControl::SetDebugSink(&appendBytes, &raw);
    WriteReport("%s", row.text.c_str());
    zulhost::captureDebugOutput();
    // The default character code of the running host decides which column applies, so one table
    // serves both kinds.
    EXPECT_EQ(raw, GSRootControl::DefaultCharCode() == CC_UTF8 ? row.utf8Host : row.eightBitHost);
}

// The row names become part of the test names, so they must be unique and consist of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Lines, ReportLogBytes, ::testing::ValuesIn(LineBytesRows),
                         [](const ::testing::TestParamInfo<LineBytes>& info) { return info.param.name; });

// Every named code of the host, in code order, with the builds that lack its name.
struct NamedCode {
    UInt32 code;
    const char* name;
    // Host versions without this name. Slots not filled in are zero and match no version; a sixth
    // version would need a larger array.
    int missingIn[5];
};

constexpr NamedCode NamedCodes[] = {
    {0x81060001, "APIERR_GENERAL", {}},
    {0x81060002, "APIERR_MEMFULL", {}},
    {0x81060003, "APIERR_CANCEL", {}},
    {0x81060065, "APIERR_BADID", {}},
    {0x81060066, "APIERR_BADINDEX", {}},
    {0x81060067, "APIERR_BADNAME", {}},
    {0x81060068, "APIERR_BADPARS", {}},
    {0x81060069, "APIERR_BADPOLY", {}},
    {0x8106006A, "APIERR_BADDATABASE", {}},
    {0x8106006B, "APIERR_BADWINDOW", {}},
    {0x8106006C, "APIERR_BADKEYCODE", {}},
    {0x8106006D, "APIERR_BADPLATFORMSIGN", {}},
    {0x8106006E, "APIERR_BADPLANE", {}},
    {0x8106006F, "APIERR_BADUSERID", {}},
    {0x81060070, "APIERR_BADVALUE", {}},
    {0x81060071, "APIERR_BADELEMENTTYPE", {}},
    {0x81060072, "APIERR_IRREGULARPOLY", {}},
    {0x810600C9, "APIERR_NO3D", {}},
    {0x810600CA, "APIERR_NOMORE", {}},
    {0x810600CB, "APIERR_NOPLAN", {}},
    {0x810600CC, "APIERR_NOLIB", {}},
    {0x810600CD, "APIERR_NOLIBSECT", {}},
    {0x810600CE, "APIERR_NOSEL", {}},
    {0x810600CF, "APIERR_NOTEDITABLE", {}},
    {0x810600D0, "APIERR_NOTSUBTYPEOF", {}},
    {0x810600D1, "APIERR_NOTEQUALMAIN", {}},
    {0x810600D2, "APIERR_NOTEQUALREVISION", {}},
    {0x810600D3, "APIERR_NOTEAMWORKPROJECT", {}},
    {0x810600DC, "APIERR_NOUSERDATA", {}},
    {0x810600DD, "APIERR_MOREUSER", {}},
    {0x810600DE, "APIERR_LINKEXIST", {}},
    {0x810600DF, "APIERR_LINKNOTEXIST", {}},
    {0x810600E0, "APIERR_WINDEXIST", {}},
    {0x810600E1, "APIERR_WINDNOTEXIST", {}},
    {0x810600E2, "APIERR_UNDOEMPTY", {}},
    {0x810600E3, "APIERR_REFERENCEEXIST", {}},
    {0x810600E4, "APIERR_NAMEALREADYUSED", {18, 19}},
    {0x8106012D, "APIERR_ATTREXIST", {}},
    {0x8106012E, "APIERR_DELETED", {}},
    {0x8106012F, "APIERR_LOCKEDLAY", {}},
    {0x81060130, "APIERR_HIDDENLAY", {}},
    {0x81060131, "APIERR_INVALFLOOR", {}},
    {0x81060132, "APIERR_NOTMINE", {}},
    {0x81060133, "APIERR_NOACCESSRIGHT", {}},
    {0x81060134, "APIERR_BADPROPERTYFORELEM", {18, 19, 24, 25}},
    {0x81060135, "APIERR_BADCLASSIFICATIONFORELEM", {18, 19, 20, 24, 25}},
    {0x81060191, "APIERR_MODULNOTINSTALLED", {}},
    {0x81060192, "APIERR_MODULCMDMINE", {}},
    {0x81060193, "APIERR_MODULCMDNOTSUPPORTED", {}},
    {0x81060194, "APIERR_MODULCMDVERSNOTSUPPORTED", {}},
    {0x81060195, "APIERR_NOMODULEDATA", {}},
    {0x810601F5, "APIERR_PAROVERLAP", {}},
    {0x810601F6, "APIERR_PARMISSING", {}},
    {0x810601F7, "APIERR_PAROVERFLOW", {}},
    {0x810601F8, "APIERR_PARIMPLICIT", {}},
    {0x810601FE, "APIERR_RUNOVERLAP", {}},
    {0x810601FF, "APIERR_RUNMISSING", {}},
    {0x81060200, "APIERR_RUNOVERFLOW", {}},
    {0x81060201, "APIERR_RUNIMPLICIT", {}},
    {0x81060202, "APIERR_RUNPROTECTED", {}},
    {0x81060208, "APIERR_EOLOVERLAP", {}},
    {0x81060212, "APIERR_TABOVERLAP", {}},
    {0x81060385, "APIERR_NOTINIT", {}},
    {0x81060386, "APIERR_NESTING", {}},
    {0x81060387, "APIERR_NOTSUPPORTED", {}},
    {0x81060388, "APIERR_REFUSEDCMD", {}},
    {0x81060389, "APIERR_REFUSEDPAR", {}},
    {0x8106038A, "APIERR_READONLY", {}},
    {0x8106038B, "APIERR_SERVICEFAILED", {}},
    {0x8106038C, "APIERR_COMMANDFAILED", {18}},
    {0x8106038D, "APIERR_NEEDSUNDOSCOPE", {18, 19, 20}},
    {0x810603E9, "APIERR_MISSINGCODE", {}},
    {0x810603EA, "APIERR_MISSINGDEF", {}},
};

bool missingHere(const NamedCode& c) {
    for (int v : c.missingIn) {
        if (v == Build::HostVersion)
            return true;
    }
    return false;
}

TEST(ErrIDToName, NamesEveryCodeThisBuildKnows) {
    // Stops the build when a row is added or lost, since the counts expected below are worked out
    // from 73.
    static_assert(sizeof NamedCodes / sizeof NamedCodes[0] == 73);
    int known = 0;
    for (const NamedCode& c : NamedCodes) {
        const std::string expected = missingHere(c) ? "???" : c.name;
        EXPECT_EQ(ErrID_To_Name(static_cast<GSErrCode>(c.code)), expected) << std::hex << c.code;
        known += missingHere(c) ? 0 : 1;
    }
    // A second reckoning that does not use the table's version lists. Version 18 lacks five names,
    // 73 - 5 = 68; version 19 lacks four, giving 69; 20, 24 and 25 lack two each, giving 71.
    const int expectedKnown = Build::HostVersion == 18                               ? 68
                              : Build::HostVersion == 19                             ? 69
                              : Build::HostVersion == 21 || Build::HostVersion == 23 ? 73
                                                                                     : 71;
    EXPECT_EQ(known, expectedKnown);
}

TEST(ErrIDToName, CodesOutsideTheTableAreUnknown) {
    // Mostly the edges of the gaps in the table: 0x810600D4 and 0x810600DB are the first and last
    // code between D3 and DC. 0x82060001 shares its lower half with APIERR_GENERAL, so the whole
    // code has to be compared.
    const UInt32 unknown[] = {0,          1,          0x7FFFFFFF, 0x81060000, 0x81060004,
                              0x810600D4, 0x810600DB, 0x810601F9, 0x810601FD, 0x81060203,
                              0x81060207, 0x81060209, 0x81060211, 0x81060213, 0x81060384,
                              0x8106038E, 0x810603EB, 0x82060001, 0xFFFFFFFF};
    for (UInt32 code : unknown)
        EXPECT_STREQ(ErrID_To_Name(static_cast<GSErrCode>(code)), "???") << std::hex << code;
}

TEST(ErrIDToName, NamesAreStaticTexts) {
    // On two char pointers EXPECT_EQ compares addresses, so both calls must return the same
    // storage; the lines below compare the text.
    EXPECT_EQ(ErrID_To_Name(APIERR_ATTREXIST), ErrID_To_Name(APIERR_ATTREXIST));
    EXPECT_STREQ(ErrID_To_Name(APIERR_ATTREXIST), "APIERR_ATTREXIST");
    EXPECT_STREQ(ErrID_To_Name(APIERR_NOTSUPPORTED), "APIERR_NOTSUPPORTED");
}

} // namespace
