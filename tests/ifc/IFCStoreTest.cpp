// The IFC cache in the host's preferences: reading, keys of records, rewriting, and stored
// texts that are damaged or hostile.
#include "IFCSupport.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

using zultest::bytesOf;
using zultest::fullRecord;
using zultest::named;
using zultest::namesOf;

const std::string NotAnArray = "Cached preferences is not an array.";

class IFCStoreTest : public zultest::IFCTest {};

TEST_F(IFCStoreTest, NothingStoredOrAnotherVersionIsAnEmptyCache) {
    EXPECT_TRUE(IFCStore::GetIFCCache().empty());
    const std::string text = IFCStore::serialize({fullRecord()}) + '\0';
    for (Int32 version : {0, 1, 3, -2}) {
        storeRaw(version, text);
        EXPECT_TRUE(IFCStore::GetIFCCache().empty()) << version;
    }
    EXPECT_EQ(log(), "");
    storeRaw(IFCStore::CacheVersion, text);
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), std::vector<std::string>{"Wall #KMID12"});
}

// A read of the stored cache that fails: the cache reads as the Part reads it (empty, or the
// zero-filled block's empty text), and an addition leaves it as it is, with one line.
TEST_F(IFCStoreTest, ACacheThatCannotBeReadIsNeverRewritten) {
    struct Case {
        const char* what;
        zulhost::FaultRule fault;
        std::string readLog; // what reading the cache logs
        std::string line;    // what an addition logs
    };
    const std::string text = IFCStore::serialize({named("Wall #KMID1")}) + '\0';
    const Case cases[] = {
        {"the size cannot be asked", zulhost::FaultRule::at("ACAPI_GetPreferences", APIERR_GENERAL, 1), "",
         "Error: The stored IFC cache could not be read (ACAPI_GetPreferences: APIERR_GENERAL); the record "
         "is "
         "not stored."},
        {"the bytes cannot be read", zulhost::FaultRule::at("ACAPI_GetPreferences", APIERR_BADPARS, 2),
         "\nnull\n" + NotAnArray + "\n",
         "Error: The stored IFC cache could not be read (ACAPI_GetPreferences: APIERR_BADPARS); the record "
         "is "
         "not stored."},
        {"no memory for the block", zulhost::FaultRule::once("BMAllocatePtr", APIERR_MEMFULL), "",
         "Error: The stored IFC cache could not be read (no memory for a block of " +
             std::to_string(text.size()) + " bytes); the record is not stored."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeRaw(IFCStore::CacheVersion, text);
        const size_t live = liveBlocks();
        clearLog();
        fault(c.fault);
        EXPECT_TRUE(IFCStore::GetIFCCache().empty());
        EXPECT_EQ(log(), c.readLog);
        EXPECT_EQ(project().faults.rule(c.fault.call)->hits, 1u);

        clearLog();
        fault(c.fault);
        IFCStore::AddIFCParams(named("Slab #KMID2"));
        EXPECT_EQ(log(), c.line + "\n");
        EXPECT_EQ(storedBytes(), text);
        EXPECT_EQ(liveBlocks(), live);
        EXPECT_TRUE(savedCaches().empty());

        // Read whole again, the cache takes the record.
        project().faults.clearRules();
        IFCStore::AddIFCParams(named("Slab #KMID2"));
        EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"Wall #KMID1", "Slab #KMID2"}));
    }
}

// Fewer bytes than the host said it holds: not the stored text, so not rewritten either.
TEST_F(IFCStoreTest, APartlyReadCacheIsNeverRewritten) {
    const std::string text = IFCStore::serialize({named("Wall #KMID1")}) + '\0';
    storeRaw(IFCStore::CacheVersion, text);
    zulhost::Preferences& prefs = project().preferences;
    prefs.shortBy = 3;
    IFCStore::AddIFCParams(named("Slab #KMID2"));
    EXPECT_EQ(logLines().back(), "Error: The stored IFC cache could not be read (" +
                                     std::to_string(text.size() - 3) + " of " + std::to_string(text.size()) +
                                     " bytes); the record is not stored.");
    EXPECT_EQ(storedBytes(), text);
}

TEST_F(IFCStoreTest, FirstRecordIsStoredAsAnArrayWithItsNul) {
    const TIFCParameters record = fullRecord();
    IFCStore::AddIFCParams(record);
    EXPECT_TRUE(project().preferences.stored);
    EXPECT_EQ(project().preferences.version, 2);
    EXPECT_EQ(storedBytes(), "[" + record.serialize() + "]" + std::string(1, '\0'));

    // Another version's block is replaced by a text holding only the new record.
    storeRaw(1, "[whatever]");
    IFCStore::AddIFCParams(named("Slab"));
    EXPECT_EQ(project().preferences.version, 2);
    EXPECT_EQ(storedBytes(), "[" + named("Slab").serialize() + "]" + std::string(1, '\0'));
}

TEST_F(IFCStoreTest, SerializeJoinsRecordsWithoutBlanks) {
    EXPECT_EQ(IFCStore::serialize({}), "[]");
    const TIFCParameters a = named("A"), b = named("B");
    EXPECT_EQ(IFCStore::serialize({a, b}), "[" + a.serialize() + "," + b.serialize() + "]");
}

TEST_F(IFCStoreTest, RecordsWithTheNewKeyAreOverwrittenInPlaceOthersAppend) {
    struct Case {
        std::vector<std::string> stored;
        std::string added;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"Wall #KMID7", "Wall #KMID12"}, "Other #KMID12", {"Wall #KMID7", "Other #KMID12"}},
        {{"Wall #KMID7"}, "Wall #KMID12", {"Wall #KMID7", "Wall #KMID12"}},
        // No code at all: one key for every such name, the empty one included.
        {{"Wall", "A #KMID3", ""}, "Slab", {"Slab", "A #KMID3", "Slab"}},
        {{"Wall #kmid12"}, "Slab", {"Slab"}},
        // A code that is no positive number: one key for all of them.
        {{"X #KMID0"}, "X #KMID-3", {"X #KMID-3"}},
        {{"X #KMID-3"}, "X #KMIDabc", {"X #KMIDabc"}},
        {{"X #KMID"}, "Y #KMID+", {"Y #KMID+"}},
        {{"X #KMID0"}, "Wall", {"X #KMID0", "Wall"}},
        // Read as "#KMID%d": leading blanks skipped, a sign allowed, digits up to the first other.
        {{"A #KMID 12"}, "B #KMID12", {"B #KMID12"}},
        {{"A #KMID\t12"}, "B #KMID12", {"B #KMID12"}},
        {{"A #KMID+12"}, "B #KMID12", {"B #KMID12"}},
        {{"A #KMID012"}, "B #KMID12", {"B #KMID12"}},
        {{"A #KMID12b"}, "B #KMID12", {"B #KMID12"}},
        {{"A #KMID12 #KMID7"}, "B #KMID12", {"B #KMID12"}},
        // Only the first "#KMID" is tried.
        {{"A #KMIDx #KMID7"}, "B #KMID7", {"A #KMIDx #KMID7", "B #KMID7"}},
        {{"A #KMIDx #KMID7"}, "C #KMID0", {"C #KMID0"}},
        // Beyond a signed 32-bit integer: no positive number, never a wrapped small one.
        {{"A #KMID2147483647"}, "B #KMID2147483647", {"B #KMID2147483647"}},
        {{"A #KMID4294967308"}, "B #KMID12", {"A #KMID4294967308", "B #KMID12"}},
        {{"A #KMID2147483648"}, "B #KMID0", {"B #KMID0"}},
        {{"A #KMID99999999999999999999999"}, "B #KMID-1", {"B #KMID-1"}},
        {{"A #KMID-2147483648"}, "B #KMID-5", {"B #KMID-5"}},
    };
    for (const Case& c : cases) {
        std::vector<TIFCParameters> stored;
        for (const std::string& name : c.stored)
            stored.push_back(named(name, "old"));
        storeRecords(stored);
        IFCStore::AddIFCParams(named(c.added, "new"));

        const std::vector<TIFCParameters> after = IFCStore::GetIFCCache();
        EXPECT_EQ(namesOf(after), c.after) << "adding " << c.added;
        for (const TIFCParameters& r : after) {
            const bool isNew = bytesOf(r.Name) == c.added;
            EXPECT_EQ(bytesOf(r.Description), isNew ? "new" : "old") << c.added;
        }
    }
}

TEST_F(IFCStoreTest, OverwritingCopiesEveryFieldOfTheNewRecord) {
    storeRecords({named("A #KMID7"), fullRecord(), named("C #KMID9")});
    TIFCParameters replacement;
    replacement.Name = "Other #KMID12";
    IFCStore::AddIFCParams(replacement);
    const std::vector<TIFCParameters> after = IFCStore::GetIFCCache();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].serialize(), replacement.serialize());
    EXPECT_EQ(after[0].serialize(), named("A #KMID7").serialize());
    EXPECT_EQ(after[2].serialize(), named("C #KMID9").serialize());
}

TEST_F(IFCStoreTest, StoredDescriptionsComeBackAsTheEscapingLeavesThem) {
    struct Case {
        std::string description;
        std::string stored;
        std::string readBack;
    };
    const Case cases[] = {
        {"say \"hi\"\nbye", "say 'hi' bye", "say 'hi' bye"},
        {"C:\\dir\ttab\rcr", R"(C:\\dir\u0009tab\u000dcr)", "C:\\dir\ttab\rcr"},
        {"\\\"", R"(\\')", "\\'"},
    };
    for (const Case& c : cases) {
        storeRaw(0, "");
        IFCStore::AddIFCParams(named("Wall #KMID1", c.description));
        EXPECT_NE(storedBytes().find(R"("Description":")" + c.stored + "\""), std::string::npos)
            << storedBytes();
        const std::vector<TIFCParameters> after = IFCStore::GetIFCCache();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(bytesOf(after[0].Description), c.readBack);
    }
    EXPECT_EQ(log(), "");
}

TEST_F(IFCStoreTest, TransmittanceIsStoredInShortFormAndReadBack) {
    struct Case {
        double value;
        const char* stored;
        double readBack;
    };
    const Case cases[] = {{1.0, "1", 1.0}, {0.1234567, "0.123457", 0.123457}, {0.0, "0", 0.0}};
    for (const Case& c : cases) {
        storeRaw(0, "");
        TIFCParameters record = named("Wall");
        record.ThermalTransmittance = c.value;
        IFCStore::AddIFCParams(record);
        EXPECT_NE(storedBytes().find(std::string(R"("ThermalTransmittance": )") + c.stored + ","),
                  std::string::npos);
        const std::vector<TIFCParameters> after = IFCStore::GetIFCCache();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].ThermalTransmittance, c.readBack);
    }
}

TEST_F(IFCStoreTest, TextsThatAreNoArrayGiveAnEmptyCacheAfterThreeOutputs) {
    struct Case {
        std::string text;
        std::string pretty;
        bool json; // valid JSON (or nothing): replaced without a copy
    };
    const Case cases[] = {
        {R"({"a":1})", "{\n    \"a\": 1\n}", true},
        {R"({"a":[1,"x"],"b":{}})", "{\n    \"a\": [\n        1,\n        \"x\"\n    ],\n    \"b\": {}\n}",
         true},
        {"42", "42", true},
        {"not json", "null", false},
        {"[1,", "null", false},
        {"[] []", "null", false},
        {" \n\t", "null", false},
        {"", "null", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        storeRaw(IFCStore::CacheVersion, c.text + '\0');
        clearLog();
        EXPECT_TRUE(IFCStore::GetIFCCache().empty());
        EXPECT_EQ(log(), c.text + "\n" + c.pretty + "\n" + NotAnArray + "\n");

        // The next record replaces the text; one that is not JSON is saved whole first.
        clearLog();
        IFCStore::AddIFCParams(named("Wall"));
        EXPECT_EQ(storedBytes(), "[" + named("Wall").serialize() + "]" + std::string(1, '\0'));
        const std::vector<std::string> saved = savedCaches();
        const std::string reading = c.text + "\n" + c.pretty + "\n" + NotAnArray + "\n";
        if (c.json) {
            EXPECT_TRUE(saved.empty());
            EXPECT_EQ(log(), reading);
        } else {
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(zultest::readFile(saved[0]), c.text);
            EXPECT_EQ(log(), reading + savedLine(saved[0]) + "\n");
            std::filesystem::remove(saved[0]);
        }
    }
}

// The file's name tells what it holds and when; a file already there under that name stays.
TEST_F(IFCStoreTest, AnUnreadableTextIsSavedWholeNeverOverAnEarlierFile) {
    const std::string text = "[{\"Name\": \"cut \xc3\xa9\x01\\u00";
    // Every name of the next two minutes is taken.
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> earlier;
    for (std::time_t t = now; t < now + 120; ++t) {
        std::tm utc{};
        gmtime_r(&t, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
        earlier.push_back(configFolder() + "unreadable-ifc-cache-" + stamp + "-1.txt");
        std::ofstream(earlier.back()) << "earlier";
    }
    storeRaw(IFCStore::CacheVersion, text + '\0');
    IFCStore::AddIFCParams(named("Wall #KMID1"));
    EXPECT_EQ(storedBytes(), "[" + named("Wall #KMID1").serialize() + "]" + std::string(1, '\0'));
    std::vector<std::string> saved;
    for (const std::string& path : savedCaches()) {
        if (std::find(earlier.begin(), earlier.end(), path) == earlier.end())
            saved.push_back(path);
        else
            EXPECT_EQ(zultest::readFile(path), "earlier") << path;
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].substr(saved[0].size() - 6), "-2.txt");
    EXPECT_EQ(zultest::readFile(saved[0]), text);
    EXPECT_EQ(logLines().back(), savedLine(saved[0]));
    EXPECT_EQ(std::filesystem::status(saved[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// No file for the text: the cache stays as it is and the record is not stored.
TEST_F(IFCStoreTest, AnUnreadableTextThatCannotBeSavedIsKept) {
    std::filesystem::remove_all(configFolder());
    std::ofstream(configFolder().substr(0, configFolder().size() - 1)) << "no folder";
    storeRaw(IFCStore::CacheVersion, std::string("[1,") + '\0');
    IFCStore::AddIFCParams(named("Wall #KMID1"));
    EXPECT_EQ(storedBytes(), std::string("[1,") + '\0');
    const std::string line = logLines().back();
    const std::string begin = "Error: The stored IFC cache is not valid JSON and cannot be saved (open " +
                              configFolder() + "unreadable-ifc-cache-";
    const std::string end = "-1.txt: Not a directory); it is kept as it is, and the record is not stored.";
    EXPECT_EQ(line.substr(0, begin.size()), begin) << line;
    ASSERT_GE(line.size(), end.size());
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    EXPECT_EQ(line.size(), begin.size() + std::string("20261226T203015Z").size() + end.size()) << line;
}

TEST_F(IFCStoreTest, ElementsThatCannotBeLoadedBecomeDefaultRecords) {
    std::string broken = named("Broken #KMID5").serialize();
    const std::string flag = R"(,"ShortDescriptionFlag": false)";
    broken.erase(broken.find(flag), flag.size());
    const std::string text = "[" + named("A #KMID1").serialize() + "," + broken + ",7]";

    storeRaw(IFCStore::CacheVersion, text + '\0');
    const std::vector<TIFCParameters> records = IFCStore::GetIFCCache();
    EXPECT_EQ(namesOf(records), (std::vector<std::string>{"A #KMID1", "", ""}));
    EXPECT_EQ(records[1].serialize(), TIFCParameters().serialize());
    EXPECT_EQ(log(), "This loadFromJson failed.\nThis loadFromJson failed.\n");

    // They are written back as they stand, unless the new record's key is that of a name
    // without code; they still read as default records.
    IFCStore::AddIFCParams(named("B #KMID2"));
    EXPECT_EQ(storedBytes(), text.substr(0, text.size() - 1) + "," + named("B #KMID2").serialize() + "]" +
                                 std::string(1, '\0'));
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A #KMID1", "", "", "B #KMID2"}));
    storeRaw(IFCStore::CacheVersion, text + '\0');
    IFCStore::AddIFCParams(named("Slab"));
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A #KMID1", "Slab", "Slab"}));
}

// The block is read no further than its end (the sanitized build sees a read past it) and
// freed (the host's ledger sees one left).
TEST_F(IFCStoreTest, TheTextEndsAtItsNulOrAtTheBlocksEnd) {
    const size_t live = liveBlocks();
    const std::string array = IFCStore::serialize({named("A #KMID1"), named("B #KMID2")});
    const std::string added = array.substr(0, array.size() - 1) + "," + named("C #KMID3").serialize() + "]";
    // No NUL at all: read up to the block's end, never past it.
    storeRaw(IFCStore::CacheVersion, array);
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A #KMID1", "B #KMID2"}));
    EXPECT_EQ(liveBlocks(), live);
    IFCStore::AddIFCParams(named("C #KMID3"));
    EXPECT_EQ(storedBytes(), added + '\0');
    EXPECT_EQ(liveBlocks(), live);
    // Bytes after the NUL are not part of the text.
    storeRaw(IFCStore::CacheVersion, array + '\0' + "garbage");
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A #KMID1", "B #KMID2"}));
    IFCStore::AddIFCParams(named("C #KMID3"));
    EXPECT_EQ(storedBytes(), added + '\0');
    EXPECT_EQ(liveBlocks(), live);
    storeRaw(IFCStore::CacheVersion, std::string("[]\0[1]", 6));
    EXPECT_TRUE(IFCStore::GetIFCCache().empty());
    EXPECT_EQ(log(), "");
    // A block of one unterminated byte, and an empty block.
    for (const std::string& bytes : {std::string("{"), std::string()}) {
        storeRaw(IFCStore::CacheVersion, bytes);
        clearLog();
        EXPECT_TRUE(IFCStore::GetIFCCache().empty());
        EXPECT_EQ(log(), bytes + "\nnull\n" + NotAnArray + "\n");
        EXPECT_EQ(liveBlocks(), live);
    }
}

// A megabyte of items that are no records: each written back as it stands.
TEST_F(IFCStoreTest, ManyItemsThatAreNoRecordsStayAsTheyStand) {
    std::string text = "[0";
    while (text.size() < 1000000)
        text += ",0";
    text += "]";
    storeRaw(IFCStore::CacheVersion, text + '\0');
    IFCStore::AddIFCParams(named("Wall #KMID1"));
    EXPECT_EQ(storedBytes(), text.substr(0, text.size() - 1) + "," + named("Wall #KMID1").serialize() + "]" +
                                 std::string(1, '\0'));
}

TEST_F(IFCStoreTest, DeeplyNestedTextsDoNotExhaustTheStack) {
    const size_t depth = 1000000;
    // A valid array whose one element is no object: a default record.
    storeRaw(IFCStore::CacheVersion, std::string(depth, '[') + std::string(depth, ']') + '\0');
    const std::vector<TIFCParameters> records = IFCStore::GetIFCCache();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].serialize(), TIFCParameters().serialize());

    // A valid object as deep: logged, its indented text cut like any log line.
    std::string object;
    for (size_t i = 0; i < depth; ++i)
        object += R"({"a":)";
    object += "1" + std::string(depth, '}');
    storeRaw(IFCStore::CacheVersion, object + '\0');
    clearLog();
    EXPECT_TRUE(IFCStore::GetIFCCache().empty());
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), object);
    EXPECT_EQ(lines.back(), NotAnArray);
    EXPECT_EQ(log().substr(object.size() + 1, 16), "{\n    \"a\": {\n   ");

    // Unbalanced: not JSON.
    storeRaw(IFCStore::CacheVersion, std::string(depth, '[') + '\0');
    EXPECT_TRUE(IFCStore::GetIFCCache().empty());
}

TEST_F(IFCStoreTest, DeserializeReadsATextDirectly) {
    const std::string text = IFCStore::serialize({fullRecord(), named("B")});
    const std::vector<TIFCParameters> records = IFCStore::deserialize(text.c_str());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].serialize(), fullRecord().serialize());
    EXPECT_EQ(records[1].serialize(), named("B").serialize());
    EXPECT_TRUE(IFCStore::deserialize("[]").empty());
    EXPECT_EQ(log(), "");
}

} // namespace
