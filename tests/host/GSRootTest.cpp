/*
 * Exercises text conversion, string operations, memory blocks, debug output and the resource
 * parser through the GS calls, and uses GSRootControl to change or read the state behind them.
 * Text checks go through two helpers that expose a string as UTF-16 units or as bytes in a chosen
 * code. The default code, the sinks, the fault hook and the memory ledger are shared by the whole
 * process. A test that changes a setting therefore puts it back before it ends, and the ledger
 * tests compare with counts taken at their own start instead of with zero.
 */
#include "CaseNames.hpp"
#include "GSRoot.hpp"
#include "GSRootControl.hpp"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Takes the length from the string and not from a terminator, so a surrogate pair shows as two
// units and a zero unit would not end the text.
std::u16string units(const GS::UniString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.ToUStr()), s.GetLength());
}

// MaxUSize asks for more than there is, and ToCStr clamps it to the end of the string. The result
// is copied into the std::string before the temporary that owns the characters goes away.
std::string bytes(const GS::UniString& s, GSCharCode code = CC_Default) {
    return s.ToCStr(0, MaxUSize, code).Get();
}

// The label names the test and is printed on failure. The expected text is in UTF-16 units, so a
// character past U+FFFF takes two.
struct DecodeCase {
    const char* label;
    std::string input;
    std::u16string expected;
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, MakesUnitsAndNeverMore) {
    const DecodeCase& c = GetParam();
    // Decodes with the default code, so these cases hold only while that default is UTF-8.
    const GS::UniString s(c.input.c_str(), static_cast<USize>(c.input.size()), CC_Default);
    EXPECT_EQ(units(s), c.expected) << c.label;
}

// Bad input gives one U+FFFD for each byte that belongs to no well-formed sequence, not one for
// each sequence. In "cut sequence" the bytes E2 and 82 give two, and the "z" after them is read as
// usual; the encoded surrogate ED A0 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(DecodeCase{"ascii", "Wall 1", u"Wall 1"}, DecodeCase{"czech", "Pozadí", u"Pozadí"},
                      DecodeCase{"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      DecodeCase{"lone lead byte", "a\xC3", u"a\uFFFD"},
                      DecodeCase{"bad byte", "\xFFx", u"\uFFFDx"},
                      DecodeCase{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      DecodeCase{"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"cut sequence", "\xE2\x82z", u"\uFFFD\uFFFDz"},
                      DecodeCase{"largest scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      DecodeCase{"past the largest", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"well formed then bad", "Pozadí\xFF", u"Pozadí\uFFFD"},
                      DecodeCase{"empty", "", u""}),
    zultest::NamedBy<&DecodeCase::label>());

TEST(UniString, Utf8RoundTripAndLoneSurrogate) {
    const GS::UniString s("Aplikovat na výběr 😀", CC_UTF8);
    EXPECT_EQ(bytes(s), "Aplikovat na výběr 😀");
    const uchar_t lone[] = {'a', 0xD800, 'b', 0};
    // 0xD800 is followed by "b" and not by a low surrogate, so it is written as U+FFFD, the bytes
    // EF BF BD. The literal is split because "b" is a hex digit and would be taken into the
    // escape.
    EXPECT_EQ(bytes(GS::UniString(lone)), "a\xEF\xBF\xBD"
                                          "b");
    // The cast picks the constructor for narrow text; a null pointer must give an empty string.
    GS::UniString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
}

// What the C library makes of `in` from one code to the other.
std::string convertedByIconv(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    // Twice the input is enough from UTF-16 to UTF-8, where a two-byte unit grows to three bytes
    // at most.
    std::string out(in.size() * 2 + 16, '\0');
    // iconv takes a non-const pointer to its input although it only reads the bytes.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // iconv returns -1 for malformed input or a full output buffer, and either would make the
    // reference text useless.
    EXPECT_NE(r, static_cast<size_t>(-1));
    // dstLeft is the room still unused, so the difference is the number of bytes written.
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(UniString, Utf8IsConvertedAsTheCLibraryDoesForEveryScalarValue) {
    std::u16string all;
    // Starts at 1 because bytes() reads up to the first zero byte, and a U+0000 would cut the
    // comparison short.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values, and UTF-8 has no form for them.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c < 0x10000) {
            all += static_cast<char16_t>(c);
        } else {
            // For example U+1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
            // 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    // The units are handed over as they lie in memory, which is UTF-16LE on a little-endian
    // machine. Naming the byte order also keeps a byte-order mark out of it.
    const std::string unitBytes(reinterpret_cast<const char*>(all.data()), all.size() * 2);
    const std::string utf8 = convertedByIconv("UTF-8", "UTF-16LE", unitBytes);
    ASSERT_GT(utf8.size(), all.size());
    const GS::UniString decoded(utf8.c_str(), static_cast<USize>(utf8.size()), CC_UTF8);
    // Compared inside EXPECT_TRUE so that a failure does not print texts of millions of
    // characters.
    EXPECT_TRUE(units(decoded) == all);
    EXPECT_TRUE(bytes(decoded, CC_UTF8) == utf8);
}

TEST(UniString, EasternEuropeCoversEveryUpperByte) {
    int defined = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char byte[2] = {static_cast<char>(b), 0};
        const GS::UniString s(byte, CC_EE);
        ASSERT_EQ(s.GetLength(), 1u);
        EXPECT_NE(s[0], 0xFFFD) << "byte " << b;
        // The five bytes that the code page leaves undefined stand for the C1 control of
        // their value, so that every byte comes back as it was.
        if (s[0] >= 0xA0)
            ++defined;
        else
            EXPECT_EQ(s[0], b) << "byte " << b;
        EXPECT_EQ(bytes(s, CC_EE), std::string(byte)) << "byte " << b;
    }
    // 0x80 to 0xFF are 128 bytes, and the five kept as controls leave 123. The split at 0xA0 works
    // because the characters the page defines all lie at or above it, and the C1 controls below.
    EXPECT_EQ(defined, 123);
    EXPECT_EQ(bytes(GS::UniString("Žluťoučký kůň €", CC_UTF8), CC_EE),
              "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2 \x80");
    EXPECT_EQ(bytes(GS::UniString("ア", CC_UTF8), CC_EE), "?");
    EXPECT_EQ(bytes(GS::UniString("\xF0\x9F\x98\x80", CC_UTF8), CC_EE), "?"); // a pair: one "?"
    const GS::UniString s("\xF0\x9F\x98\x80", CC_UTF8);
    char b[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(CHUnicode2ANSI(s.ToUStr(), 2, b, 4, CC_EE, false), 0); // left out without substitution
}

// The host's default code: UTF-8 unless the host sets its 8-bit code page.
TEST(UniString, DefaultCodeIsTheHostsSetting) {
    // Also a check that no earlier test has left another default behind.
    EXPECT_EQ(GSRootControl::DefaultCharCode(), CC_UTF8);
    GSRootControl::SetDefaultCharCode(CC_EE);
    EXPECT_EQ(GSRootControl::DefaultCharCode(), CC_EE);
    // 0x88 is one of the bytes the Eastern European page leaves undefined, so it comes out as the
    // control U+0088.
    EXPECT_EQ(units(GS::UniString("\xC5\x88", CC_Default)), u"\u0139\u0088"); // "ň" read as 8-bit
    // The input names its code and the output does not, so only the output follows the new
    // default.
    EXPECT_EQ(bytes(GS::UniString("Plzeň", CC_UTF8)), "Plze\xF2");
    // The Western European page: its own bytes, and "?" for what it lacks.
    GSRootControl::SetDefaultCharCode(CC_WE);
    EXPECT_EQ(GSRootControl::DefaultCharCode(), CC_WE);
    EXPECT_EQ(bytes(GS::UniString("Plzeň café €", CC_UTF8)), "Plze? caf\xE9 \x80");
    EXPECT_EQ(units(GS::UniString("\xC5\x88", CC_Default)), u"\u00C5\u02C6");
    // A code that cannot be a default falls back to UTF-8, which also restores the setting for the
    // tests that follow.
    GSRootControl::SetDefaultCharCode(static_cast<GSCharCode>(7));
    EXPECT_EQ(GSRootControl::DefaultCharCode(), CC_UTF8);
    EXPECT_EQ(bytes(GS::UniString("Plzeň", CC_UTF8)), "Plzeň");
}

// Every text handed to the conversion from UTF-8 is told to the sink, as the bytes it reads.
TEST(Characters, ConversionsFromUtf8AreTold) {
    std::vector<std::string> told;
    // A lambda without captures converts to the plain function pointer the sink needs; the vector
    // travels through the context pointer.
    GSRootControl::SetUtf8ConversionSink(
        [](const char* bytes, size_t length, void* context) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, length);
        },
        &told);
    uchar_t w[8];
    // Only the two bytes covered by the length are told, not the whole literal.
    CHANSI2Unicode("abc", 2, w, 8, CC_UTF8);
    // The source is not UTF-8, so the sink must not hear of it.
    CHANSI2Unicode("xyz", 3, w, 8, CC_EE);
    CHANSI2Unicode("", 0, w, 8, CC_UTF8);
    // A length of -1 means up to the terminator, and the sink gets the real length, two bytes. The
    // empty text before it is told as well.
    CHANSI2Unicode("č", -1, w, 8, CC_UTF8);
    // Taken off while the vector still exists; the conversion after it must leave no trace.
    GSRootControl::SetUtf8ConversionSink(nullptr, nullptr);
    CHANSI2Unicode("late", 4, w, 8, CC_UTF8);
    EXPECT_EQ(told, (std::vector<std::string>{"ab", "", "č"}));
}

// A count that is too large stops at the end, so 100 units from position 4 give "ef". A start past
// the end gives an empty text and no error.
TEST(UniString, ToCStrRangeIsClamped) {
    const GS::UniString s("abcdef");
    EXPECT_EQ(std::string(s.ToCStr(2, 3).Get()), "cde");
    EXPECT_EQ(std::string(s.ToCStr(4, 100).Get()), "ef");
    EXPECT_EQ(std::string(s.ToCStr(10, 1).Get()), "");
}

struct CompareCase {
    const char* a;
    const char* b;
    GS::CaseSensitivity cs;
    GS::CompareResult expected;
};

class UniStringCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(UniStringCompare, Orders) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(GS::UniString(c.a).Compare(GS::UniString(c.b), c.cs), c.expected) << c.a << " vs " << c.b;
}

// Case-sensitive order follows the character values, so capitals come first: "G" is 0x47 and "g"
// 0x67, "Č" is U+010C and "č" U+010D. A text that is the beginning of another is the lesser one.
INSTANTIATE_TEST_SUITE_P(Cases, UniStringCompare,
                         ::testing::Values(CompareCase{"GSM", "gsm", GS::CaseInsensitive, GS::Equal},
                                           CompareCase{"GSM", "gsm", GS::CaseSensitive, GS::Less},
                                           CompareCase{"ŽLUŤ", "žluť", GS::CaseInsensitive, GS::Equal},
                                           CompareCase{"Čas", "čas", GS::CaseSensitive, GS::Less},
                                           CompareCase{"ab", "abc", GS::CaseInsensitive, GS::Less},
                                           CompareCase{"b", "A", GS::CaseInsensitive, GS::Greater},
                                           CompareCase{"", "", GS::CaseSensitive, GS::Equal}),
                         [](const ::testing::TestParamInfo<CompareCase>& info) {
                             const CompareCase& c = info.param;
                             // An empty operand gets a word, so that its test name still says what
                             // is compared.
                             const auto words = [](const char* s) {
                                 return std::string(*s != '\0' ? s : "empty");
                             };
                             // The ending keeps names apart: "GSM" and "gsm" are compared twice,
                             // and GoogleTest refuses two tests with one name.
                             return zultest::caseName(words(c.a) + " vs " + words(c.b) +
                                                      (c.cs == GS::CaseSensitive ? " case" : " any case"));
                         });

TEST(UniString, ReplaceAllCopyAndConcatenate) {
    GS::UniString s("100% of 50%");
    // The replacement contains the pattern, so the search has to go on after the inserted text;
    // otherwise it would never end.
    EXPECT_EQ(s.ReplaceAll("%", "%%"), 2u);
    EXPECT_EQ(bytes(s), "100%% of 50%%");
    // An empty pattern matches nothing and leaves the text alone.
    EXPECT_EQ(s.ReplaceAll("", "x"), 0u);
    GS::UniString ab = GS::UniString("a") + GS::UniString("bč");
    ab += "d";
    EXPECT_EQ(bytes(ab), "abčd");

    uchar_t buffer[4];
    // Fills each unit with 0xEEEE, a mark that shows whether a unit was written.
    std::memset(buffer, 0xEE, sizeof buffer);
    // The length 3 includes the terminator, so two characters are copied.
    GS::UniString("abcdef").CopyUStr(buffer, 3);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(buffer[3], 0xEEEE); // never past the length given
}

TEST(UniString, SnuprintfIsBounded) {
    // %s takes narrow text and %T a text of UTF-16 units, which is why the last argument is a
    // ToUStr pointer.
    const GS::UniString format("%s-%d-%T");
    const GS::UniString tail("ž");
    uchar_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    // The whole text "ab-42-ž" has 7 units, but a limit of 6 with the terminator leaves room for
    // 5. The result is the count written, not the count needed as with the C library's snprintf.
    const int n = GS::snuprintf(buffer, 6, format.ToUStr(), "ab", 42, tail.ToUStr());
    EXPECT_EQ(n, 5);
    EXPECT_EQ(units(GS::UniString(buffer)), u"ab-42");
    EXPECT_EQ(buffer[6], 0xEEEE);
    uchar_t full[32];
    GS::snuprintf(full, 32, format.ToUStr(), "ab", -7, tail.ToUStr());
    EXPECT_EQ(units(GS::UniString(full)), u"ab--7-ž");
}

TEST(Guid, TextIsUppercaseGroups) {
    const UInt8 raw[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                           0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};
    // The bytes are printed in memory order in groups of 4, 2, 2, 2 and 6, with no swapping inside
    // a group.
    EXPECT_EQ(bytes(GS::Guid(raw).ToUniString()), "01234567-89AB-CDEF-0F1E-2D3C4B5A6978");
}

TEST(Characters, ConversionsStayInsideTheirBuffers) {
    // 5 bytes of UTF-8 into 3 units: cut, with no terminator past the end.
    uchar_t w[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    // The result counts the units written; the fourth unit lies outside the given size and must
    // keep its mark.
    EXPECT_EQ(CHANSI2Unicode("abcde", 5, w, 3, CC_UTF8), 3);
    EXPECT_EQ(w[2], 'c');
    EXPECT_EQ(w[3], 0xEEEE);
    // A whole text gets its terminator when there is room.
    EXPECT_EQ(CHANSI2Unicode("Ťa", 3, w, 4, CC_UTF8), 2);
    // The three bytes are C5 A4 for U+0164 and one for "a", so two units are written and the third
    // is the terminator.
    EXPECT_EQ(w[0], 0x0164);
    EXPECT_EQ(w[2], 0);

    char b[5] = {'#', '#', '#', '#', '#'};
    const GS::UniString s("Ťažký", CC_UTF8);
    // The text has five letters of one byte each in this code. Four fit, the result is 4, and no
    // terminator goes into b[4].
    EXPECT_EQ(CHUnicode2ANSI(s.ToUStr(), static_cast<Int32>(s.GetLength()), b, 4, CC_EE), 4);
    EXPECT_EQ(std::string(b, 4), "\x8D"
                                 "a\x9Ek");
    EXPECT_EQ(b[4], '#');
    // UTF-8 output never ends in half a character.
    char u[4] = {'#', '#', '#', '#'};
    // "Ť" takes two bytes and "a" one, which fills the three exactly.
    EXPECT_EQ(CHUnicode2ANSI(s.ToUStr(), static_cast<Int32>(s.GetLength()), u, 3, CC_UTF8), 3);
    EXPECT_EQ(std::string(u, 3), "Ťa");
    // The single letter needs two bytes and there is room for one, so nothing is written.
    EXPECT_EQ(CHUnicode2ANSI(s.ToUStr(), 1, u, 1, CC_UTF8), 0);
    // An unknown code converts nothing here, whereas SetDefaultCharCode turns it into UTF-8.
    EXPECT_EQ(CHANSI2Unicode("x", 1, w, 4, static_cast<GSCharCode>(7)), 0);
}

TEST(Characters, TruncateAndCopy) {
    char dst[6];
    std::memset(dst, '#', sizeof dst);
    // The size includes the terminator: three characters and a zero, with dst[4] untouched.
    CHTruncate("abcdefgh", dst, 4);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(dst[4], '#');
    CHTruncate("abč", dst, 4); // "č" is two bytes: it does not fit and is not split
    EXPECT_STREQ(dst, "ab");
    // CHCopyC is given no size, so the caller must provide the room: here 4 of the 6 bytes are
    // needed.
    CHCopyC("xyz", dst);
    EXPECT_STREQ(dst, "xyz");
}

TEST(Memory, LedgerCountsLiveBlocks) {
    // Blocks from elsewhere in the process may still be alive, so the checks below use differences
    // from these counts.
    const size_t handles = GSRootControl::LiveHandleCount();
    const size_t ptrs = GSRootControl::LivePtrCount();
    GSHandle h = BMAllocateHandle(16, ALLCLEAR, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(GSRootControl::IsLiveHandle(h));
    EXPECT_EQ(BMGetHandleSize(h), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((*h)[i], 0);
    GSPtr p = BMAllocatePtr(8, ALLCLEAR, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(BMGetPtrSize(p), 8);
    EXPECT_EQ(GSRootControl::LiveHandleCount(), handles + 1);
    EXPECT_EQ(GSRootControl::LivePtrCount(), ptrs + 1);
    // The serial identifies the allocation and not the address, which may be used again after the
    // block is freed.
    const UInt64 serial = GSRootControl::HandleSerial(h);
    EXPECT_NE(serial, 0u);

    // Killing a handle sets the caller's variable to null, so a copy is needed to ask about the
    // old value afterwards.
    GSHandle copy = h;
    BMKillHandle(&h);
    BMKillPtr(&p);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(GSRootControl::IsLiveHandle(copy));
    EXPECT_EQ(GSRootControl::LiveHandleCount(), handles);
    EXPECT_EQ(GSRootControl::LivePtrCount(), ptrs);
    BMKillHandle(&h); // a null handle is nothing to free

    GSHandle again = BMAllocateHandle(16, 0, 0);
    // Must differ even if the allocator returns the address that was just freed.
    EXPECT_NE(GSRootControl::HandleSerial(again), serial);
    BMKillHandle(&again);

    // A negative size is refused with null, while a size of zero below gives a live handle that
    // has to be freed like others.
    EXPECT_EQ(BMAllocateHandle(-1, 0, 0), nullptr);
    EXPECT_EQ(BMAllocatePtr(-1, 0, 0), nullptr);
    GSHandle empty = BMAllocateHandle(0, ALLCLEAR, 0);
    EXPECT_TRUE(GSRootControl::IsLiveHandle(empty));
    BMKillHandle(&empty);
}

TEST(Memory, KillsOfBlocksTheLedgerDoesNotKnowAreReported) {
    // The list of reports is never emptied here, so this test's entries start at this index.
    const size_t before = GSRootControl::BadFreeCount();
    GSHandle h = BMAllocateHandle(8, 0, 0);
    GSHandle copy = h;
    BMKillHandle(&h);
    BMKillHandle(&copy); // freed already: left alone, and reported
    EXPECT_EQ(copy, nullptr);
    GSPtr p = BMAllocatePtr(8, 0, 0);
    GSPtr pCopy = p;
    BMKillPtr(&p);
    BMKillPtr(&pCopy);
    // An address on the stack, which the ledger cannot know.
    char local[8];
    GSPtr foreign = local;
    BMKillPtr(&foreign); // never allocated
    const std::vector<GSRootControl::BadFree> bad = GSRootControl::BadFrees();
    ASSERT_EQ(bad.size(), before + 3);
    EXPECT_EQ(bad[before].call, "BMKillHandle");
    EXPECT_EQ(bad[before + 1].call, "BMKillPtr");
    EXPECT_EQ(bad[before + 2].call, "BMKillPtr");
    // Numbers count from one while the index counts from zero: with no earlier reports the third
    // entry is at index 2 and has number 3.
    EXPECT_EQ(bad[before + 2].number, before + 3);
    GSHandle none = nullptr;
    BMKillHandle(&none); // a null handle is nothing to free, nor a fault
    EXPECT_EQ(GSRootControl::BadFreeCount(), before + 3);
}

TEST(Memory, ReallocKeepsTheHandleAndClearsWhatItAdds) {
    GSHandle h = BMAllocateHandle(4, 0, 0);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    const UInt64 serial = GSRootControl::HandleSerial(h);
    // The handle stays the same when the block grows, but its data may move, so *h is read again
    // after the call.
    EXPECT_EQ(BMReallocHandle(h, 4096, ALLCLEAR, 0), h);
    EXPECT_EQ(BMGetHandleSize(h), 4096);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    // ALLCLEAR applies to the added bytes only; the four old ones were checked above.
    EXPECT_EQ((*h)[4095], 0);
    EXPECT_EQ(GSRootControl::HandleSerial(h), serial);
    EXPECT_EQ(BMReallocHandle(h, 2, 0, 0), h);
    EXPECT_EQ(BMGetHandleSize(h), 2);
    // A refused size returns null but does not free the block, so the handle keeps its 2 bytes and
    // still has to be killed.
    EXPECT_EQ(BMReallocHandle(h, -1, 0, 0), nullptr);
    EXPECT_EQ(BMGetHandleSize(h), 2);
    GSHandle copy = h;
    BMKillHandle(&h);
    const size_t before = GSRootControl::BadFreeCount();
    // Resizing a dead handle is reported in the same list as a bad free, under the name of the
    // call that did it.
    EXPECT_EQ(BMReallocHandle(copy, 8, 0, 0), nullptr);
    EXPECT_EQ(GSRootControl::BadFreeCount(), before + 1);
    EXPECT_EQ(GSRootControl::BadFrees().back().call, "BMReallocHandle");
}

// The hook sees every allocation by name, and a true answer is exhausted memory.
std::vector<std::string> gAsked;
// Fails each call but BMAllocatePtr, so that one hook shows both a refused and a permitted
// allocation.
bool failHandles(const char* call, void*) {
    gAsked.push_back(call);
    return std::string(call) != "BMAllocatePtr";
}

TEST(Memory, TheFaultHookMakesAllocationsFail) {
    // Allocated before the hook is set, so it succeeds and is missing from the list of asked
    // calls.
    GSHandle h = BMAllocateHandle(4, 0, 0);
    GSRootControl::SetMemoryFaultHook(&failHandles, nullptr);
    EXPECT_EQ(BMAllocateHandle(4, 0, 0), nullptr);
    EXPECT_EQ(BMReallocHandle(h, 64, 0, 0), nullptr);
    EXPECT_EQ(BMGetHandleSize(h), 4); // unchanged
    GSPtr p = BMAllocatePtr(4, 0, 0);
    EXPECT_NE(p, nullptr);
    // A failed GS_realloc leaves the block as it was, as realloc does.
    char* block = static_cast<char*>(std::malloc(4));
    std::memcpy(block, "Acm", 4);
    // With a null block GS_realloc is a plain allocation, and it asks the hook too.
    EXPECT_EQ(GS_realloc(nullptr, 8), nullptr);
    EXPECT_EQ(GS_realloc(block, 64), nullptr);
    EXPECT_STREQ(block, "Acm");
    GSRootControl::SetMemoryFaultHook(nullptr, nullptr);
    EXPECT_EQ(gAsked, (std::vector<std::string>{"BMAllocateHandle", "BMReallocHandle", "BMAllocatePtr",
                                                "GS_realloc", "GS_realloc"}));
    // Works only with the hook removed. The block came from malloc, so GS_realloc and GS_free must
    // work on the C heap.
    block = static_cast<char*>(GS_realloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "Acm");
    GS_free(block);
    BMKillHandle(&h);
    BMKillPtr(&p);
}

// Appends by length, so a piece of output needs no terminator.
void collect(const char* bytes, size_t length, void* context) {
    static_cast<std::string*>(context)->append(bytes, length);
}

TEST(DebugOutput, WritesExactlyWhatItIsGiven) {
    std::string out;
    GSRootControl::SetDebugSink(&collect, &out);
    // Long enough to show that the output is not cut to a small fixed buffer.
    const std::string big(5000, 'x');
    DBPrintf("%s|%d%%\n", big.c_str(), 7);
    DBPrintf("no line end");
    // The "%d" comes from an argument and must not be formatted a second time.
    DBPrintf("%s", "|%d kept as it is\n");
    DBPrintf("%s", "");
    GSRootControl::SetDebugSink(nullptr, nullptr);
    DBPrintf("dropped");
    // No line end is added after "no line end", and the empty text leaves nothing.
    EXPECT_EQ(out, big + "|7%\nno line end|%d kept as it is\n");
}

// Gives each test a temporary resource file and removes it afterwards; removing is harmless for
// tests that never wrote one.
class ResourceFile : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }
    // Binary mode keeps the line ends of the text as given. The stream is a temporary, so the file
    // is complete and closed before it is parsed.
    GSResModule open(const std::string& text, std::string* error) {
        std::ofstream(path_, std::ios::binary) << text;
        return GSRootControl::OpenResourceModule(path_.c_str(), error);
    }
    // The process number keeps test programs running side by side from writing to one file; tests
    // within a process run one after another and can share the path.
    std::string path_ =
        (std::filesystem::temp_directory_path() / ("zul-rsrc-" + std::to_string(getpid()))).string();
};

TEST_F(ResourceFile, TheBundlesFileParses) {
    std::string error;
    // Parses the resource file from the source tree, so a change to its menus or strings has to be
    // matched by the numbers below.
    GSResModule m = GSRootControl::OpenResourceModule(ZUL_SOURCE_DIR "/resources/ZulPlugin.rsrc", &error);
    ASSERT_NE(m, nullptr) << error;
    const auto* names = GSRootControl::FindStringList(m, 31100);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->size(), 2u);
    const auto* menu = GSRootControl::FindMenu(m, 32512);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, "Katalog VELMARO 12");
    EXPECT_EQ(menu->items.size(), 4u);
    EXPECT_EQ(GSRootControl::FindMenu(m, 32600)->title, "VELMARO Catalog 0");
    EXPECT_EQ(GSRootControl::FindMenu(m, 32399)->items.size(), 7u);
    EXPECT_EQ(GSRootControl::FindMenu(m, 32700), nullptr);

    GS::UniString text("unchanged");
    EXPECT_TRUE(RSGetIndString(&text, 31000, 1, m));
    EXPECT_EQ(bytes(text), "VELMARO BIM Plugin");
    // Refilled so that the failed lookups that follow can be seen to leave the output text alone.
    text = "unchanged";
    EXPECT_FALSE(RSGetIndString(&text, 31000, 3, m));
    // Indexes count from one, so 0 is refused just as one past the end is.
    EXPECT_FALSE(RSGetIndString(&text, 31000, 0, m));
    EXPECT_FALSE(RSGetIndString(&text, 31200, 1, m));
    EXPECT_FALSE(RSGetIndString(&text, 31000, 1, nullptr));
    EXPECT_EQ(bytes(text), "unchanged");
    GSRootControl::CloseResourceModule(m);
}

TEST_F(ResourceFile, QuotesAndComments) {
    std::string error;
    // Mixes both kinds of line end, a comment, a blank line and indentation, none of which may
    // disturb the parser.
    GSResModule m = open(
        "# comment\r\nstrings 5\r\n\"a \\\"b\\\" \\\\c\"\r\nend\r\n\n  menu 7..8\ntitle \"T{group}\"\nend\n",
        &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(GSRootControl::FindStringList(m, 5)->at(0), "a \"b\" \\c");
    // The range 7..8 defines a menu for each number, and {group} is filled in per menu, giving
    // "T8" for the second.
    EXPECT_EQ(GSRootControl::FindMenu(m, 8)->title, "T8");
    GSRootControl::CloseResourceModule(m);
}

// Adds only the parameter to the fixture, whose files and cleanup it uses as they are.
class BrokenResourceFile : public ResourceFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenResourceFile, IsRefusedWithAReason) {
    std::string error;
    // A refusal has two parts: no module, and a message the caller can show.
    EXPECT_EQ(open(GetParam(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Blocks other than the first text's are closed with "end", so that the flaw noted beside each
// text is what gets it refused and not a missing end.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenResourceFile,
                         ::testing::Values("strings 1\n\"a\"\n",               // no end
                                           "strings 1\nunquoted\nend\n",       // item not quoted
                                           "strings 1\n\"a\" tail\nend\n",     // text after the quote
                                           "strings 1\n\"a\\q\"\nend\n",       // unknown escape
                                           "strings x\nend\n",                 // bad number
                                           "strings 1\nend\nstrings 1\nend\n", // twice
                                           "menu 9..3\nend\n",                 // backwards range
                                           "menu 1..99999999\nend\n",          // huge range
                                           "menu 1\nitem \"a\nend\n",          // unclosed quote
                                           "menu 1\ncolour \"a\"\nend\n",      // unknown statement
                                           "end\n",                            // end outside a block
                                           "stuff\n"),
                         zultest::NamedByText());

// A file that cannot be opened is refused in the same way as one that cannot be parsed.
TEST_F(ResourceFile, MissingFileIsRefused) {
    std::string error;
    EXPECT_EQ(GSRootControl::OpenResourceModule("/nonexistent/zul.rsrc", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
