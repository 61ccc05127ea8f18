// The IFC cache in the host's preferences: reading, keys of records, rewriting, and stored
// texts that are damaged or hostile.
#include "IFCSupport.hpp"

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

// No memory for the block the preferences are read into: the cache reads as empty, and an
// addition then keeps only the new record.
TEST_F(IFCStoreTest, NoMemoryForThePreferencesIsAnEmptyCache) {
    storeRaw(IFCStore::CacheVersion, IFCStore::serialize({named("Wall")}) + '\0');
    fault(zulhost::FaultRule::once("BMAllocatePtr", APIERR_MEMFULL));
    EXPECT_TRUE(IFCStore::GetIFCCache().empty());
    EXPECT_EQ(project().faults.rule("BMAllocatePtr")->hits, 1u);
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), std::vector<std::string>{"Wall"});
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
        bool json; // valid JSON (or nothing), which the next record replaces
    };
    const Case cases[] = {
        {R"({"a":1})", "{\n    \"a\": 1\n}", true},
        {R"({"a":[1,"x"],"b":{}})", "{\n    \"a\": [\n        1,\n        \"x\"\n    ],\n    \"b\": {}\n}",
         true},
        {"42", "42", true},
        {"not json", "null", false},
        {"[1,", "null", false},
        {"[] []", "null", false},
        {"", "null", true},
    };
    for (const Case& c : cases) {
        storeRaw(IFCStore::CacheVersion, c.text + '\0');
        clearLog();
        EXPECT_TRUE(IFCStore::GetIFCCache().empty()) << c.text;
        EXPECT_EQ(log(), c.text + "\n" + c.pretty + "\n" + NotAnArray + "\n");

        // The next record replaces a text that is JSON; one that is not, a cut one say, stays.
        EXPECT_EQ(IFCStore::IsWritable(), c.json) << c.text;
        clearLog();
        IFCStore::AddIFCParams(named("Wall"));
        if (c.json) {
            EXPECT_EQ(storedBytes(), "[" + named("Wall").serialize() + "]" + std::string(1, '\0'));
        } else {
            EXPECT_EQ(storedBytes(), c.text + '\0');
            EXPECT_EQ(logLines().back(), IFCStore::UnreadableCacheLine);
        }
    }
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

    // The stand-ins are written back, unless the new record's key is that of a name without code.
    IFCStore::AddIFCParams(named("B #KMID2"));
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A #KMID1", "", "", "B #KMID2"}));
    storeRaw(IFCStore::CacheVersion, text + '\0');
    IFCStore::AddIFCParams(named("Slab"));
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A #KMID1", "Slab", "Slab"}));
}

TEST_F(IFCStoreTest, TheTextEndsAtItsNulOrAtTheBlocksEnd) {
    const std::string array = IFCStore::serialize({named("A"), named("B")});
    // No NUL at all: read up to the block's end, never past it.
    storeRaw(IFCStore::CacheVersion, array);
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A", "B"}));
    // Bytes after the NUL are not part of the text.
    storeRaw(IFCStore::CacheVersion, array + '\0' + "garbage");
    EXPECT_EQ(namesOf(IFCStore::GetIFCCache()), (std::vector<std::string>{"A", "B"}));
    storeRaw(IFCStore::CacheVersion, std::string("[]\0[1]", 6));
    EXPECT_TRUE(IFCStore::GetIFCCache().empty());
    EXPECT_EQ(log(), "");
    // A block of one unterminated byte, and an empty block.
    for (const std::string& bytes : {std::string("{"), std::string()}) {
        storeRaw(IFCStore::CacheVersion, bytes);
        clearLog();
        EXPECT_TRUE(IFCStore::GetIFCCache().empty());
        EXPECT_EQ(log(), bytes + "\nnull\n" + NotAnArray + "\n");
    }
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
