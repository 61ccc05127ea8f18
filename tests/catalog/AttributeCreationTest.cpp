// Attribute lookup, the three creators, counts from untyped input and the resolution of
// name clashes.
#include "CatalogSupport.hpp"

#include "shell/ReportLog.hpp"

#include <cstring>

namespace {

using namespace IPC_ZUL44_;
using zulhost::AttrKind;
using zulhost::FaultRule;

// Runs the attribute functions against a simulated host project and checks the returned result
// together with what the host then holds and what was logged. Existing attributes are placed with
// addAttribute, and a host refusal is set up with a fault rule before the call it should hit. The
// ClashTest cases further down swap the real creator for a lambda that records the names it is
// asked for, which separates the choice of names from the creation itself. Log lines and recorded
// names pile up within a test, so loops that count them clear them for each case.
class AttributeCreationTest : public zultest::CatalogTest {};

// "Beton" exists both as a fill and as a surface, so a search that ignored the type would return
// the wrong index. "Other" goes in first so that the two are not both the first of their kind.
TEST_F(AttributeCreationTest, SearchFindsByTypeAndNameAndWritesTheIndexEitherWay) {
    const Int32 fillIndex = addAttribute(AttrKind::Fill, "Beton");
    addAttribute(AttrKind::Surface, "Other");
    const Int32 surfaceIndex = addAttribute(AttrKind::Surface, "Beton");

    // The odd start value shows that the search really writes the index.
    API_AttributeIndex index = -7;
    EXPECT_TRUE(automaton.searchForSt(API_FilltypeID, "Beton", index));
    EXPECT_EQ(index, fillIndex);
    EXPECT_TRUE(automaton.searchForSt(API_MaterialID, "Beton", index));
    EXPECT_EQ(index, surfaceIndex);
    EXPECT_TRUE(logHas("Searching for Beton"));

    // Not found: false, and the index is what the host left in the header (zero here).
    index = -7;
    EXPECT_FALSE(automaton.searchForSt(Build::BuildingMaterialType, "Beton", index));
    EXPECT_EQ(index, 0);
}

// The string constructor repeats a single char only; this one repeats a multi-byte character. Zero
// times gives an empty text.
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Names at the edge of the header's field: those that fit are kept whole, the others are
// refused with one line and create nothing, never cut (a cut name may be another's).
TEST_F(AttributeCreationTest, NamesLongerThanTheHeaderFieldAreRefusedNeverCut) {
    const size_t most = MaxAttributeNameBytes;
    // The field also holds the terminator, so a name may have one byte less than its length. The
    // limit counts bytes, not characters.
    ASSERT_EQ(most, static_cast<size_t>(API_AttrNameLen) - 1);
    struct Case {
        std::string name;
        bool fits;
    };
    // With a limit of 255, 253 x and a two-byte "í" make 255 and fit, while 254 x and "í" make 256
    // and do not. In the last two cases 127 "í" are 254 bytes and 128 are 256.
    const Case cases[] = {
        {std::string(most, 'x'), true},
        {std::string(most + 1, 'x'), false},
        {std::string(most + 40, 'x'), false},
        {std::string(most - 2, 'x') + "\xC3\xAD", true},      // "í" ends at the last byte
        {std::string(most - 1, 'x') + "\xC3\xAD", false},     // a cut would split it
        {std::string(most - 1, 'x') + "\xE2\x82\xAC", false}, // "€", three bytes
        {repeated("\xC3\xAD", most / 2), true},
        {repeated("\xC3\xAD", most / 2 + 1), false},
    };
    const TCOLOR grey{0.5, 0.5, 0.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " bytes");
        // Surfaces and call counts of an earlier case would otherwise spoil the zero counts
        // expected after a refusal.
        project().reset();
        clearLog();
        EXPECT_EQ(attributeNameFits(c.name.c_str()), c.fits);
        API_AttributeIndex index = 0;
        EXPECT_EQ(automaton.createSurface(c.name.c_str(), grey, index), c.fits);
        if (c.fits) {
            // The bytes as the host reads them.
            const std::string name = zultest::readByHost(c.name);
            ASSERT_NE(attribute(AttrKind::Surface, name), nullptr);
            EXPECT_EQ(index, attribute(AttrKind::Surface, name)->index);
            EXPECT_EQ(logLines().size(), 1u); // "Surface 1 uspesne vytvoren index %d"
        } else {
            // A refusal overwrites the index with -1, so a caller cannot go on with the value it
            // passed in.
            EXPECT_EQ(index, -1);
            EXPECT_EQ(countOf(AttrKind::Surface), 0u);
            EXPECT_EQ(logLines(), (std::vector<std::string>{zultest::tooLongBytesLine(c.name)}));
            // The name is refused before the host is asked to create anything.
            EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create"), 0u);
        }
    }
}

TEST_F(AttributeCreationTest, ALongNameFindsNothingEvenWhenItsCutFormExists) {
    const std::string longName(MaxAttributeNameBytes + 5, 'x');
    // The surface holds exactly the first bytes of the long name, so a search by a cut name would
    // find it.
    addAttribute(AttrKind::Surface, longName.substr(0, MaxAttributeNameBytes));
    API_AttributeIndex index = -7;
    EXPECT_FALSE(automaton.searchForSt(API_MaterialID, longName.c_str(), index));
    // The index comes out as in an ordinary miss: zero, not the -7 it started with.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Searching for " + longName}));
    // The search is logged with the full name, but the host is never called.
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Search"), 0u);
}

TEST_F(AttributeCreationTest, ABuildingMaterialOfALongNameIsAnError) {
    const std::string longName(MaxAttributeNameBytes + 1, 'm');
    addAttribute(AttrKind::BuildingMaterial, longName.substr(0, MaxAttributeNameBytes));
    TMATERIAL_PROPS props;
    TTHERMAL_PROPS thermal{};
    // The cut form is taken, so cutting the name would give the answer for an existing material.
    // The expected answer is an error instead.
    EXPECT_EQ(automaton.createBuildingMaterial(GS::UniString(longName.c_str()), 1, 1, 1, props, thermal),
              CreateError);
    EXPECT_EQ(logLines(), (std::vector<std::string>{zultest::tooLongNameLine(longName)}));
    // The one material is the one placed above.
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create"), 0u);
}

TEST_F(AttributeCreationTest, EmptyFillIsCreatedOnceAndReusedWithItsIndex) {
    API_AttributeIndex first = 0;
    ASSERT_TRUE(automaton.createEmptyFill(first));
    const zulhost::Attribute* a = attribute(AttrKind::Fill, EmptyFillName);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, first);
    EXPECT_EQ(a->flags, 15);
    EXPECT_EQ(std::get<zulhost::FillData>(a->data).subtype, 3);

    // Another fill comes between the two calls, so returning the newest fill's index the second
    // time would be noticed.
    addAttribute(AttrKind::Fill, "after");
    API_AttributeIndex second = -1;
    ASSERT_TRUE(automaton.createEmptyFill(second));
    EXPECT_EQ(second, first);
    // Reuse logs the same success line as creation, so the line does not tell which of the two
    // happened.
    EXPECT_EQ(logCount("The empty fill \"Pozadi\" was created successfully!"), 2u);
    EXPECT_EQ(countOf(AttrKind::Fill), 2u);
    // Each call releases its definitions record once, the reusing one included.
    EXPECT_EQ(project().faults.calls("ACAPI_DisposeAttrDefsHdls"), 2u);
}

TEST_F(AttributeCreationTest, EmptyFillFailureIsLoggedAndLeavesTheIndexAlone) {
    fault(FaultRule::once("ACAPI_Attribute_Create", APIERR_MEMFULL));
    API_AttributeIndex index = 42;
    EXPECT_FALSE(automaton.createEmptyFill(index));
    // Unlike createSurface, which writes -1 on a refusal, this creator leaves the caller's index
    // untouched.
    EXPECT_EQ(index, 42);
    EXPECT_TRUE(logHas("Error while creating the empty fill: APIERR_MEMFULL"));
    // The definitions record is released all the same.
    EXPECT_EQ(project().faults.calls("ACAPI_DisposeAttrDefsHdls"), 1u);
}

TEST_F(AttributeCreationTest, SurfaceCarriesTheFixedValuesInFieldOrder) {
    API_AttributeIndex index = 0;
    // Colour parts run from 0 to 1: hex 80 is 128, and 128 / 255 is about 0.502. The three parts
    // differ, so swapped channels would fail below.
    ASSERT_TRUE(automaton.createSurface("Povrch #FF8000", TCOLOR{1.0, 128 / 255.0, 0.0}, index));
    EXPECT_TRUE(logHas("Surface 1 uspesne vytvoren index " + std::to_string(index)));
    const zulhost::SurfaceData* s = surface("Povrch #FF8000");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mtype, 0);
    EXPECT_EQ(s->collisionGroup, 0);
    EXPECT_EQ(s->ambient, 63);
    EXPECT_EQ(s->diffuse, 85);
    EXPECT_EQ(s->specular, 35);
    EXPECT_EQ(s->transparency, 0);
    EXPECT_EQ(s->shine, 100);
    EXPECT_EQ(s->transparencyAttenuation, 0);
    EXPECT_EQ(s->emissionAttenuation, 0);
    // Exact comparison of doubles works here because the parts must arrive without rounding or
    // conversion.
    EXPECT_EQ(s->surfaceColor.red, 1.0);
    EXPECT_EQ(s->surfaceColor.green, 128 / 255.0);
    EXPECT_EQ(s->surfaceColor.blue, 0.0);
    // The specular colour is white and the emission black, whatever surface colour is passed.
    EXPECT_EQ(s->specularColor.red, 1.0);
    EXPECT_EQ(s->specularColor.green, 1.0);
    EXPECT_EQ(s->specularColor.blue, 1.0);
    EXPECT_EQ(s->emissionColor.red, 0.0);
    EXPECT_EQ(s->emissionColor.blue, 0.0);
    EXPECT_EQ(s->fill, 65);
    EXPECT_EQ(s->fillColor, -1);
    EXPECT_EQ(s->texturePixelFlags, 0);
}

TEST_F(AttributeCreationTest, SurfaceOfAnExistingNameGivesThatIndexAndARefusalGivesMinusOne) {
    const Int32 existing = addAttribute(AttrKind::Surface, "S");
    API_AttributeIndex index = 0;
    // A taken name counts as success for a surface: the caller gets true and an index it can use.
    // A building material reports it as 0 instead.
    EXPECT_TRUE(automaton.createSurface("S", TCOLOR{0, 0, 0}, index));
    EXPECT_EQ(index, existing);
    EXPECT_TRUE(logHas("Surface already exists " + std::to_string(existing) + "."));

    // The rule applies to the next creation only, and "T" is a free name, so the failure comes
    // from the host's refusal and not from a clash.
    fault(FaultRule::once("ACAPI_Attribute_Create", APIERR_BADNAME));
    index = 5;
    EXPECT_FALSE(automaton.createSurface("T", TCOLOR{0, 0, 0}, index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(logHas("Surface 1 nebyl uspesne vytvoren"));
}

TEST_F(AttributeCreationTest, BuildingMaterialCarriesEveryValue) {
    TMATERIAL_PROPS props;
    props.id = GS::UniString("4711");
    props.manufacturer = GS::UniString("Výrobce", CC_UTF8);
    props.description = GS::UniString("Popis");
    props.collisionFlag = true;
    props.intersectionPriority = 5;
    TTHERMAL_PROPS thermal{0.8, 1800, 1000};
    clearLog();
    // Fill 3, pen 7 and surface 4 are all different, so arguments passed in the wrong order would
    // show up in the checks. The result is 1 for created, 0 for a taken name and 2 for an error.
    EXPECT_EQ(automaton.createBuildingMaterial(GS::UniString("Cihla"), 3, 7, 4, props, thermal), 1);
    // A successful creation logs nothing, unlike that of a surface.
    EXPECT_TRUE(log().empty()) << log();

    const zulhost::BuildingMaterialData* m = material("Cihla");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->id, "4711");
    EXPECT_EQ(m->manufacturer, "Výrobce");
    EXPECT_EQ(m->description, "Popis");
    EXPECT_EQ(m->connectionPriority, 500); // the host's conversion of UI priority 5
    EXPECT_EQ(m->cutFill, 3);
    EXPECT_EQ(m->cutFillPen, 7);
    EXPECT_EQ(m->cutFillBackgroundPen, -1);
    EXPECT_EQ(m->cutSurface, 4);
    EXPECT_EQ(m->cutFillOrientation, 0);
    EXPECT_EQ(m->thermalConductivity, 0.8);
    EXPECT_EQ(m->density, 1800);
    EXPECT_EQ(m->heatCapacity, 1000);
    EXPECT_TRUE(m->showUncutLines);
    // The flag keeps its sense on the way: collisionFlag true switches collision detection off.
    EXPECT_TRUE(m->noCollisionDetection);
}

TEST_F(AttributeCreationTest, BuildingMaterialPriorityIsZeroWhenTheConversionFails) {
    TMATERIAL_PROPS props;
    props.intersectionPriority = 100000; // outside what the host converts
    TTHERMAL_PROPS thermal{};
    // A priority that cannot be converted does not stop the creation: the result is still 1 and
    // the material gets priority 0.
    EXPECT_EQ(automaton.createBuildingMaterial(GS::UniString("A"), 1, 1, 1, props, thermal), 1);
    ASSERT_NE(material("A"), nullptr);
    EXPECT_EQ(material("A")->connectionPriority, 0);
    EXPECT_FALSE(material("A")->noCollisionDetection);
}

TEST_F(AttributeCreationTest, BuildingMaterialOfATakenNameChangesNothing) {
    const Int32 existing = addAttribute(AttrKind::BuildingMaterial, "Cihla");
    TMATERIAL_PROPS props;
    // This text would turn up in the existing material if the creator changed it.
    props.description = GS::UniString("new");
    TTHERMAL_PROPS thermal{};
    EXPECT_EQ(automaton.createBuildingMaterial(GS::UniString("Cihla"), 1, 1, 1, props, thermal), 0);
    EXPECT_TRUE(
        logHas("CreateBuildingMatreial - Material already exists, id=" + std::to_string(existing) + "."));
    EXPECT_EQ(material("Cihla")->description, "");
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 1u);
}

// What the host's answers mean to the creator, by host version: hosts 18 and 19 know no
// APIERR_NAMEALREADYUSED, so that answer is an error there.
TEST_F(AttributeCreationTest, HostAnswersToTheBuildingMaterialCreation) {
    struct Case {
        GSErrCode answer;
        int expected;
    };
    const int namedTaken = Build::HostVersion >= 20 ? 0 : 2;
    const Case cases[] = {{APIERR_ATTREXIST, 0}, {APIERR_NAMEALREADYUSED, namedTaken}, {APIERR_GENERAL, 2}};
    TMATERIAL_PROPS props;
    TTHERMAL_PROPS thermal{};
    for (const Case& c : cases) {
        clearLog();
        // A rule is used up by one call, so each case sets its own. The answer is injected, so "X"
        // need not exist for the host to call it taken.
        fault(FaultRule::once("ACAPI_Attribute_Create", c.answer));
        EXPECT_EQ(automaton.createBuildingMaterial(GS::UniString("X"), 1, 1, 1, props, thermal), c.expected)
            << ErrID_To_Name(c.answer);
        if (c.expected == 2) {
            EXPECT_TRUE(logHas(std::string("Error occured during creation of the new Building Material: ") +
                               ErrID_To_Name(c.answer)))
                << log();
        }
    }
    // Each of the three creations was refused, so nothing may be left behind.
    EXPECT_EQ(countOf(AttrKind::BuildingMaterial), 0u);
}

TEST_F(AttributeCreationTest, CountsFromUntypedInput) {
    struct Case {
        const char* json;
        bool read;
        unsigned value;
    };
    // Numbers must be whole and fit 32 unsigned bits; 3.0 is refused because the parser keeps it
    // as a double. Strings are read more loosely: leading spaces and trailing letters are skipped,
    // and "-1" wraps round to 4294967295. A string without leading digits is refused.
    const Case cases[] = {
        {"3", true, 3},         {"4294967295", true, 4294967295u},
        {"\"12\"", true, 12},   {"\"12abc\"", true, 12},
        {"\"  7\"", true, 7},   {"\"-1\"", true, 4294967295u},
        {"\"abc\"", false, 99}, {"\"\"", false, 99},
        {"3.5", false, 99},     {"3.0", false, 99},
        {"-1", false, 99},      {"4294967296", false, 99},
        {"true", false, 99},    {"null", false, 99},
        {"[1]", false, 99},     {"{}", false, 99},
    };
    for (const Case& c : cases) {
        const rapidjson::Document doc = zultest::parseJson(c.json);
        // The 99 must survive each refused input, so a caller can set a default before the call.
        unsigned value = 99;
        EXPECT_EQ(extractUIntFromStupidUntypedInput(doc, &value), c.read) << c.json;
        EXPECT_EQ(value, c.value) << c.json;
    }
}

// The resolution on a creator of the test's own: which names it is asked for.
class ClashTest : public zultest::CatalogTest {
protected:
    // A creator that finds the names of `taken` taken and fails with 2 on `broken`.
    TCREATOR creator(std::vector<std::string> taken, std::string broken = {}) {
        // The lists are captured by value because the creator outlives this call. The fixture is
        // captured by pointer, so the creator must not outlive the test.
        return [this, taken, broken](const GS::UniString& name) {
            const std::string bytes = name.ToCStr().Get();
            tried.push_back(bytes);
            // The failure is checked before the taken names, so a name in both would fail. A
            // created name is not added to taken and stays free.
            if (bytes == broken)
                return 2;
            return std::find(taken.begin(), taken.end(), bytes) != taken.end() ? 0 : 1;
        };
    }
    // Names in the order they were asked for, repeats included.
    std::vector<std::string> tried;
};

TEST_F(ClashTest, ModesOnTheCreatorsAnswers) {
    struct Case {
        TCLASH_MODE mode;
        std::vector<std::string> taken;
        std::string broken;
        int result;
        std::vector<std::string> tried;
    };
    // With "M", "M [1]" and "M [2]" taken, the numbering goes on to "M [3]" and creates it. An
    // error on "M [2]" ends the search at once with 2; only the answer 0 leads to the next number.
    // Plain mode asks once and hands the answer back.
    const Case cases[] = {
        {ClashPlain, {"M"}, "", 0, {"M"}},
        {ClashPlain, {}, "", 1, {"M"}},
        {ClashUniqueName, {}, "", 1, {"M"}},
        {ClashUniqueName, {"M", "M [1]", "M [2]"}, "", 1, {"M", "M [1]", "M [2]", "M [3]"}},
        {ClashUniqueName, {"M", "M [1]"}, "M [2]", 2, {"M", "M [1]", "M [2]"}},
        {ClashOverwrite, {}, "", 1, {"M"}},
        {ClashUniqueName, {}, "M", 2, {"M"}},
    };
    for (const Case& c : cases) {
        tried.clear();
        EXPECT_EQ(createResolvingClash(c.mode, Build::BuildingMaterialType, 1, GS::UniString("M"),
                                       creator(c.taken, c.broken)),
                  c.result);
        EXPECT_EQ(tried, c.tried);
    }
    // No case here may delete: the overwrite case finds its name free.
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Delete"), 0u);
}

TEST_F(ClashTest, UniqueNameStopsAfterTheThousandth) {
    std::vector<std::string> taken = {"M"};
    for (int n = 1; n <= 1000; ++n)
        taken.push_back("M [" + std::to_string(n) + "]");
    // When all the numbers are used up, the result is 0, the answer for a taken name, not an
    // error.
    EXPECT_EQ(createResolvingClash(ClashUniqueName, Build::BuildingMaterialType, 1, GS::UniString("M"),
                                   creator(taken)),
              0);
    // The bare name and a thousand numbered ones; "M [1001]" is never asked for.
    ASSERT_EQ(tried.size(), 1001u);
    EXPECT_EQ(tried.back(), "M [1000]");
}

TEST_F(ClashTest, UniqueNameStopsAtTheFirstNumberedNameTheHeaderCannotHold) {
    // " [1]" to " [9]" fit after 251 bytes, " [10]" does not; after 252 not even " [1]".
    struct Case {
        size_t length;
        size_t takenNumbers;
        int result;
        size_t tried;
    };
    // At 251 bytes " [1]" makes 255 and is created on the second try. At 252 it would make 256, so
    // only the bare name is tried and the result is an error. With nine numbers taken at 251, the
    // tenth try is " [9]" and " [10]" would make 256.
    const Case cases[] = {
        {MaxAttributeNameBytes - 4, 0, 1, 2},
        {MaxAttributeNameBytes - 3, 0, 2, 1},
        {MaxAttributeNameBytes - 4, 9, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        tried.clear();
        clearLog();
        const std::string name(c.length, 'm');
        std::vector<std::string> taken = {name};
        for (size_t n = 1; n <= c.takenNumbers; ++n)
            taken.push_back(name + " [" + std::to_string(n) + "]");
        EXPECT_EQ(createResolvingClash(ClashUniqueName, Build::BuildingMaterialType, 1,
                                       GS::UniString(name.c_str()), creator(taken)),
                  c.result);
        EXPECT_EQ(tried.size(), c.tried);
        // The length is checked before the creator is called, so it never sees a name that is too
        // long.
        for (const std::string& t : tried)
            EXPECT_LE(t.size(), MaxAttributeNameBytes);
        // The creator of this test logs nothing, so the single line comes from the resolution
        // itself.
        EXPECT_EQ(logLines().size(), c.result == 2 ? 1u : 0u);
    }
}

TEST_F(ClashTest, OverwriteDeletesTheExistingAttributeOnlyWhenTheNameIsTaken) {
    const Int32 existing = addAttribute(AttrKind::BuildingMaterial, "M");
    // This creator looks at the project each time, so its answer changes from 0 to 1 once the old
    // attribute is gone. A fixed list would keep calling the name taken.
    const TCREATOR create = [this](const GS::UniString& name) {
        tried.push_back(name.ToCStr().Get());
        return attribute(AttrKind::BuildingMaterial, "M") != nullptr ? 0 : 1;
    };
    EXPECT_EQ(createResolvingClash(ClashOverwrite, Build::BuildingMaterialType,
                                   static_cast<API_AttributeIndex>(existing), GS::UniString("M"), create),
              1);
    // The same name is asked for twice: once to learn that it is taken, and again after the
    // deletion.
    EXPECT_EQ(tried, (std::vector<std::string>{"M", "M"}));
    // The creator adds nothing itself, so the old index must now be empty.
    EXPECT_EQ(project().attributes.find(AttrKind::BuildingMaterial, existing), nullptr);
}

TEST_F(ClashTest, OverwriteWhoseDeletionFailsIsAnErrorAndKeepsTheOld) {
    const Int32 existing = addAttribute(AttrKind::BuildingMaterial, "M");
    fault(FaultRule::once("ACAPI_Attribute_Delete", APIERR_NOTMINE));
    EXPECT_EQ(createResolvingClash(ClashOverwrite, Build::BuildingMaterialType,
                                   static_cast<API_AttributeIndex>(existing), GS::UniString("M"),
                                   creator({"M"})),
              2);
    // After a failed deletion the creator is not asked again, as the name is still taken.
    EXPECT_EQ(tried.size(), 1u);
    EXPECT_NE(project().attributes.find(AttrKind::BuildingMaterial, existing), nullptr);
}

TEST_F(ClashTest, ActionsAreComparedExactly) {
    struct Case {
        const char* request;
        bool known;
        TCLASH_MODE mode;
        const char* logged;
    };
    // Case and a trailing space both count. The digit in the log only says whether an action is
    // present: it is 1 even for the number 1 or an unknown word, and 0 when options is empty, a
    // string or absent.
    const Case cases[] = {
        {R"({"options":{"action":"overwrite"}})", true, ClashOverwrite, "document has options 1"},
        {R"({"options":{"action":"createUniqueName"}})", true, ClashUniqueName, "document has options 1"},
        {R"({"options":{"action":"Overwrite"}})", false, ClashPlain, "document has options 1"},
        {R"({"options":{"action":"overwrite "}})", false, ClashPlain, "document has options 1"},
        {R"({"options":{"action":1}})", false, ClashPlain, "document has options 1"},
        {R"({"options":{}})", false, ClashPlain, "document has options 0"},
        {R"({"options":"overwrite"})", false, ClashPlain, "document has options 0"},
        {R"({})", false, ClashPlain, "document has options 0"},
    };
    for (const Case& c : cases) {
        clearLog();
        const rapidjson::Document doc = zultest::parseJson(c.request);
        TCLASH_MODE mode = ClashPlain;
        EXPECT_EQ(readClashMode(doc, mode), c.known) << c.request;
        EXPECT_EQ(mode, c.mode) << c.request;
        // Without a first line the index access below would be out of range. Only that line is
        // compared; others may follow it.
        ASSERT_FALSE(logLines().empty());
        EXPECT_EQ(logLines()[0], c.logged) << c.request;
    }
}

} // namespace
