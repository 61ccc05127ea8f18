// The fill JSON description: member checks, vector and symbol fills with their tables,
// the limits of every table, and the release of every table on every path.
#include "CatalogSupport.hpp"

#include "catalog/FillPattern.hpp"

#include "GSRootControl.hpp"

#include <set>

namespace {

using zulhost::AttrKind;
using zulhost::FaultRule;

// Parts are [index, value] pairs: [1,0.25] puts 0.25 in slot 1 and [0,0.5] puts 0.5 in slot 0, so
// the table reads 0.5, 0.25. They are given out of order so that storing them by position would
// show. flags and textureStatus exceed 16 bits on purpose: 65537 is 65536 + 1 and 65539 is 65536 +
// 3.
const char* const kVector = R"({"subtype":0,"name":"Hatch","flags":65537,"bitPattern":"ff","hXSpac":1.5,
 "hYSpac":2,"hAngle":90,"linNumb":1,"percent":0.5,"textureStatus":65539,"textureXSize":1,"textureYSize":2,
 "textureRotAng":90,"noLineParts":2,
 "lines":[{"lFreq":0.5,"lDir":90,"lOffsetLine":0.1,"lOffsetX":0.2,"lOffsetY":0.3,"lPartNumb":2,"lPartOffs":0,
           "parts":[[1,0.25],[0,0.5]]}]})";

// The three totals match the contents of both polygons exactly: noCoords is 4 + 5 = 9, noSubPolys
// is 2 + 2 = 4 and noPolyArcs is 1 + 0 = 1. Many tests below shift one total by a little, so a
// change to a polygon here must be carried into the totals and into those tests. nCoords is one
// less than the points listed, because the closing point repeats the first.
const char* const kSymbol = R"({"subtype":1,"name":"Sym","flags":0,"bitPattern":"8000000000000000","hXSpac":1,
 "hYSpac":1,"hAngle":0,"linNumb":1,"hotNumb":1,"arcNumb":1,"filNumb":2,"percent":0,"textureStatus":0,
 "textureXSize":0,"textureYSize":0,"textureRotAng":0,
 "hotspots":[{"x":1,"y":2}],
 "lineItems":[{"begCX":0,"begCY":0.5,"endCX":1,"endCY":1.5}],
 "arcs":[{"begCX":1,"begCY":0,"origCX":0,"origCY":0,"angle":90}],
 "noCoords":9,"noSubPolys":4,"noPolyArcs":1,
 "fills":[
   {"coords":[{"x":0,"y":0},{"x":1,"y":0},{"x":1,"y":1},{"x":0,"y":0}],
    "subPolys":[{"SubPolys":4},{"SubPolys":4}],"subArcs":[{"begIndex":1,"endIndex":2,"arcAngle":0.0}],
    "nCoords":3,"nSubPolys":1,"nArcs":1},
   {"coords":[{"x":2,"y":2},{"x":3,"y":2},{"x":3,"y":3},{"x":2,"y":3},{"x":2,"y":2}],
    "subPolys":[{"SubPolys":5},{"SubPolys":5}],"subArcs":[],
    "nCoords":4,"nSubPolys":1,"nArcs":0}],
 "C1X":1,"C1Y":0,"C2X":0,"C2Y":1})";

// Tests load descriptions through load() rather than loadFill(), so that the check for leftover
// tables runs after each load, whether it created a fill or refused it. handlesBefore is the
// baseline for that check and is taken once per test.
class FillPatternTest : public zultest::CatalogTest {
protected:
    // The base set-up runs first, so handles that are alive after it belong to the baseline and
    // are not mistaken for leftovers of a load.
    void SetUp() override {
        CatalogTest::SetUp();
        handlesBefore = GSRootControl::LiveHandleCount();
    }
    // Loads the description; checks that no table is left behind either way.
    bool load(const rapidjson::Value& description) {
        // The result is kept and returned only after the checks. Both are EXPECTs, so a leftover
        // table marks the test as failed but the caller still gets the result and goes on. The
        // count is compared with the one from SetUp, not with one taken just before this call, so
        // a handle that stays alive after one case of a loop fails the later cases too.
        const bool created = loadFill(description);
        EXPECT_EQ(GSRootControl::LiveHandleCount(), handlesBefore);
        EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
        return created;
    }
    // The parsed document is a temporary that lives until the whole expression is done, so the
    // description stays valid during the load.
    bool load(const std::string& text) { return load(zultest::parseJson(text)); }

    size_t handlesBefore = 0;
};

// Covers the plain success path: the log, each scalar field, then the two tables of a vector fill.
// The other vector tests change one thing in the same description, so when this one fails their
// failures probably have the same cause.
TEST_F(FillPatternTest, VectorFillCarriesEveryFieldAndTable) {
    ASSERT_TRUE(load(kVector));
    // A successful load logs the name, the kind of fill, an empty line and OK. A refused one ends
    // with its error line instead, which later tests rely on when they look at the last line.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"CreateFill \"Hatch\".", "Fill_Vector", "", "OK"}));
    const zulhost::Attribute* a = attribute(AttrKind::Fill, "Hatch");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 1); // the low 16 bits of 65537
    const zulhost::FillData& f = std::get<zulhost::FillData>(a->data);
    EXPECT_EQ(f.subtype, 0);
    // The text is read as a hexadecimal number and stored with its least significant byte first,
    // so "ff" fills byte 0 and leaves the other seven zero.
    EXPECT_EQ(f.bitPattern, (std::array<UInt8, 8>{0xFF, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.xSpacing, 1.5);
    EXPECT_EQ(f.ySpacing, 2.0);
    // hAngle is given in degrees and stored in radians: 90 becomes pi/2. The texture rotation and
    // the line direction below stay 90, so the conversion applies to this angle and not to those.
    EXPECT_EQ(f.angle, 1.5707963267948966);
    EXPECT_EQ(f.lineCount, 1);
    EXPECT_EQ(f.percent, 0.5);
    // The low 16 bits of 65539: 65539 - 65536 = 3.
    EXPECT_EQ(f.textureStatus, 3);
    EXPECT_EQ(f.textureXSize, 1.0);
    EXPECT_EQ(f.textureYSize, 2.0);
    EXPECT_EQ(f.textureRotation, 90.0);
    EXPECT_EQ(f.hotSpotCount, 0);
    EXPECT_EQ(f.polygonCount, 0);
    // The tables are optional, so their presence is asserted before they are dereferenced; a
    // missing table then ends the test instead of reading an empty optional.
    ASSERT_TRUE(f.hatchLines && f.lineParts);
    ASSERT_EQ(f.hatchLines->size(), 1u);
    const zulhost::HatchLine& l = (*f.hatchLines)[0];
    EXPECT_EQ(l.frequency, 0.5);
    EXPECT_EQ(l.direction, 90.0);
    EXPECT_EQ(l.offsetLine, 0.1);
    EXPECT_EQ(l.offset.x, 0.2);
    EXPECT_EQ(l.offset.y, 0.3);
    EXPECT_EQ(l.partCount, 2);
    EXPECT_EQ(l.firstPart, 0);
    // The optional is compared with a vector directly, and an absent table would compare unequal.
    // The order is that of the indices in the pairs, not of their place in the JSON.
    EXPECT_EQ(f.lineParts, (std::vector<double>{0.5, 0.25}));
    // A vector fill hands over no symbol tables: they are absent, not empty.
    EXPECT_FALSE(f.hotSpots || f.symbolLines || f.symbolArcs || f.polygons || f.polygonCoords ||
                 f.subPolygons || f.polygonArcs);
}

// Each polygon has its own arrays in the JSON, while the stored fill has one shared table for each
// kind of content. The test checks that the second polygon's items follow right after the first's.
TEST_F(FillPatternTest, SymbolFillLaysPolygonContentsEndToEnd) {
    ASSERT_TRUE(load(kSymbol));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"CreateFill \"Sym\".", "FillSymbol", "", "OK"}));
    const zulhost::FillData* f = fill("Sym");
    ASSERT_NE(f, nullptr);
    // The top bit of the 64-bit number lands in the last byte, the mirror of the "ff" case in the
    // vector fill.
    EXPECT_EQ(f->bitPattern, (std::array<UInt8, 8>{0, 0, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(f->hotSpotCount, 1);
    EXPECT_EQ(f->arcCount, 1);
    EXPECT_EQ(f->polygonCount, 2);
    // The reverse of the vector fill: here the hatch line and part tables are the absent ones.
    EXPECT_FALSE(f->hatchLines || f->lineParts);
    ASSERT_TRUE(f->hotSpots && f->symbolLines && f->symbolArcs && f->polygons && f->polygonCoords &&
                f->subPolygons && f->polygonArcs);
    ASSERT_EQ(f->hotSpots->size(), 1u);
    EXPECT_EQ((*f->hotSpots)[0].y, 2.0);
    ASSERT_EQ(f->symbolLines->size(), 1u);
    EXPECT_EQ((*f->symbolLines)[0].begin.y, 0.5);
    EXPECT_EQ((*f->symbolLines)[0].end.y, 1.5);
    ASSERT_EQ(f->symbolArcs->size(), 1u);
    EXPECT_EQ((*f->symbolArcs)[0].angle, 90.0); // no unit conversion
    ASSERT_EQ(f->polygons->size(), 2u);
    // The per-polygon counts are stored as the description gives them, so this is 3 although the
    // polygon lists four points.
    EXPECT_EQ((*f->polygons)[0].nCoords, 3);
    EXPECT_EQ((*f->polygons)[1].nCoords, 4);
    EXPECT_EQ((*f->polygons)[1].nArcs, 0);
    // Four points of the first polygon and five of the second. Indices 3 and 4 below are the two
    // sides of the seam between them.
    ASSERT_EQ(f->polygonCoords->size(), 9u);
    EXPECT_EQ((*f->polygonCoords)[3].x, 0.0); // the first polygon's last point
    EXPECT_EQ((*f->polygonCoords)[4].x, 2.0); // the second's first
    EXPECT_EQ((*f->polygonCoords)[8].y, 2.0);
    // Two entries from each polygon, 4, 4 and then 5, 5, so a swapped or overwritten polygon would
    // show.
    EXPECT_EQ(*f->subPolygons, (std::vector<Int32>{4, 4, 5, 5}));
    // The first polygon gives the one arc; the second gives an empty array and adds nothing.
    ASSERT_EQ(f->polygonArcs->size(), 1u);
    EXPECT_EQ((*f->polygonArcs)[0].begIndex, 1);
    EXPECT_EQ((*f->polygonArcs)[0].endIndex, 2);
    EXPECT_EQ(f->c1.x, 1.0);
    EXPECT_EQ(f->c2.y, 1.0);
}

// Changes to the vector description: whether it is created, and what a created one holds.
TEST_F(FillPatternTest, VectorDescriptionVariants) {
    // Each case replaces the value at one JSON pointer in a fresh copy of kVector. The value is
    // JSON text, so "\"90\"" is a string and "1.0" is a number with a fraction part, which does
    // not count as an int.
    struct Case {
        const char* pointer;
        const char* value;
        bool created;
        const char* logged; // a line the refusal logs, or null
    };
    // With noLineParts 1 the table has slot 0 alone, so the pair [1,0.25] is refused by its index.
    // A pair needs an integer index and a numeric value, and a third element is ignored. Putting a
    // line at /lines/1 gives two lines against linNumb 1, which is refused, while lPartNumb 3 with
    // two pairs listed is accepted. Where no line is named, the test checks the refusal alone.
    const Case cases[] = {
        {"/lines/0/lPartOffs", "70000", true, nullptr},
        {"/lines/0/lPartNumb", "3", true, nullptr},
        {"/noLineParts", "1", false, "Error: Line part index 1 is outside the table"},
        {"/lines/0/parts/0", "[0]", false, nullptr},
        {"/lines/0/parts/0", "[0.5, 1]", false, nullptr},
        {"/lines/0/parts/0", "[1, \"x\"]", false, nullptr},
        {"/lines/0/parts/0", "[-1, 1]", false, "Error: Line part index -1 is outside the table"},
        {"/lines/0/parts/0", "[1, 0.25, \"ignored\"]", true, nullptr},
        {"/lines/0", "[]", false, nullptr},
        {"/lines/1", R"({"lFreq":1,"lDir":0,"lOffsetLine":0,"lOffsetX":0,"lOffsetY":0,"lPartNumb":0,
                        "lPartOffs":0,"parts":[]})",
         false, "Error: Fill member lines has more items than its count"},
        {"/linNumb", "-1", false, "Error: Fill table lines has a negative count -1"},
        {"/noLineParts", "-1", false, "Error: Fill table parts has a negative count -1"},
        {"/linNumb", "2147483647", false, "Error: Fill table lines of 2147483647 entries is too large"},
        {"/noLineParts", "268435456", false, "Error: Fill table parts of 268435456 entries is too large"},
        {"/linNumb", "1.0", false, "Error: Property linNumb does not meet the need of being int"},
        {"/hAngle", "\"90\"", false, "Error: Property hAngle does not meet the need of being number"},
        {"/lines/0/lOffsetY", "null", false,
         "Error: Property lOffsetY does not meet the need of being number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + " = " + c.value);
        // The reset is needed because a fill of the same name that is already there counts as
        // created. Without it, a case that should be refused would still find the "Hatch" of an
        // earlier case.
        project().reset();
        clearLog();
        rapidjson::Document d = zultest::parseJson(kVector);
        zultest::setAt(d, c.pointer, c.value);
        EXPECT_EQ(load(d), c.created);
        // The return value and the stored attribute must agree: a refusal leaves no fill behind,
        // and a success leaves one that can be found by name.
        EXPECT_EQ(fill("Hatch") != nullptr, c.created);
        if (c.logged != nullptr) {
            EXPECT_TRUE(logHas(c.logged)) << log();
        }
    }
}

// Members may come in any order and with others between them; of a repeated name the
// first counts, for its check and its value alike.
TEST_F(FillPatternTest, MembersInAnyOrderAndTheFirstOfARepeatedName) {
    // Here a case is the text of the whole line object, because the order and the repetition of
    // its members are what is tested.
    struct Case {
        const char* line;
        bool created;
        const char* logged; // the refusal's line, or null
    };
    // In the third case the later "lFreq" and "lDir" have wrong types but are never reached, as
    // the first ones satisfy the check. The fourth turns this round: the first "lFreq" is a
    // string, and the valid one after it does not rescue the line. In the last, an unknown member
    // stands where "lDir" was, which does not make up for the missing name.
    const Case cases[] = {
        {R"({"parts":[[1,0.25],[0,0.5]],"lPartOffs":0,"lPartNumb":2,"lOffsetY":0.3,"lOffsetX":0.2,
             "lOffsetLine":0.1,"lDir":90,"lFreq":0.5})",
         true, nullptr},
        {R"({"note":"Acme Stavby","lFreq":0.5,"lDir":90,"lOffsetLine":0.1,"lOffsetX":0.2,"lOffsetY":0.3,
             "lPartNumb":2,"lPartOffs":0,"parts":[[1,0.25],[0,0.5]]})",
         true, nullptr},
        {R"({"lFreq":0.5,"lDir":90,"lOffsetLine":0.1,"lOffsetX":0.2,"lOffsetY":0.3,"lPartNumb":2,
             "lPartOffs":0,"parts":[[1,0.25],[0,0.5]],"lFreq":"x","lDir":null})",
         true, nullptr},
        {R"({"lFreq":"x","lDir":90,"lOffsetLine":0.1,"lOffsetX":0.2,"lOffsetY":0.3,"lPartNumb":2,
             "lPartOffs":0,"parts":[[1,0.25],[0,0.5]],"lFreq":0.5})",
         false, "Error: Property lFreq does not meet the need of being number"},
        {R"({"lFreq":0.5,"note":1,"lOffsetLine":0.1,"lOffsetX":0.2,"lOffsetY":0.3,"lPartNumb":2,
             "lPartOffs":0,"parts":[[1,0.25],[0,0.5]]})",
         false, "Missing required attrib: lDir"},
    };
    // The text stops inside the open "lines" array; the loop adds one line object and then "]}" to
    // close it.
    const std::string head = R"({"subtype":0,"name":"Hatch","flags":0,"bitPattern":"ff","hXSpac":1.5,
        "hYSpac":2,"hAngle":90,"linNumb":1,"percent":0.5,"textureStatus":0,"textureXSize":1,
        "textureYSize":2,"textureRotAng":90,"noLineParts":2,"lines":[)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        project().reset();
        clearLog();
        EXPECT_EQ(load(head + c.line + "]}"), c.created);
        if (c.logged != nullptr) {
            // The whole log is compared, so the refusal must be the last line and no OK may follow
            // it.
            EXPECT_EQ(logLines(),
                      (std::vector<std::string>{"CreateFill \"Hatch\".", "Fill_Vector", c.logged}));
        }
        const zulhost::Attribute* a = attribute(AttrKind::Fill, "Hatch");
        // An ASSERT, since the lines after it dereference the attribute whenever the case should
        // have been created. Refused cases stop at the continue below.
        ASSERT_EQ(a != nullptr, c.created);
        if (a == nullptr)
            continue;
        const zulhost::FillData& f = std::get<zulhost::FillData>(a->data);
        ASSERT_TRUE(f.hatchLines && f.hatchLines->size() == 1u);
        const zulhost::HatchLine& l = (*f.hatchLines)[0];
        EXPECT_EQ(l.frequency, 0.5);
        EXPECT_EQ(l.direction, 90.0);
        EXPECT_EQ(l.offsetLine, 0.1);
        EXPECT_EQ(l.offset.x, 0.2);
        EXPECT_EQ(l.offset.y, 0.3);
        EXPECT_EQ(l.partCount, 2);
        EXPECT_EQ(f.lineParts, (std::vector<double>{0.5, 0.25}));
    }
}

// The offset is checked as an int but stored through a signed 16-bit value, so a large one wraps
// and is not refused.
TEST_F(FillPatternTest, PartOffsetsPassThroughSixteenBits) {
    struct Case {
        const char* value;
        Int32 stored;
    };
    // The stored value is the low 16 bits read as signed: 70000 - 65536 = 4464, and 40000 is above
    // 32767, so it becomes 40000 - 65536 = -25536. 32767 is the largest that comes through
    // unchanged, and 65536 wraps to 0.
    const Case cases[] = {{"70000", 4464}, {"40000", -25536}, {"-1", -1}, {"32767", 32767}, {"65536", 0}};
    for (const Case& c : cases) {
        project().reset();
        rapidjson::Document d = zultest::parseJson(kVector);
        zultest::setAt(d, "/lines/0/lPartOffs", c.value);
        ASSERT_TRUE(load(d)) << c.value;
        ASSERT_NE(fill("Hatch"), nullptr);
        ASSERT_TRUE(fill("Hatch")->hatchLines);
        EXPECT_EQ((*fill("Hatch")->hatchLines)[0].firstPart, c.stored) << c.value;
    }
}

// When a line's part count is zero, its "parts" are not looked at, so items that would otherwise
// be refused do no harm. 65536 acts as zero because its low 16 bits are zero.
TEST_F(FillPatternTest, PartsOfALineWithoutPartsAreNotRead) {
    for (const char* count : {"0", "65536"}) {
        project().reset();
        rapidjson::Document d = zultest::parseJson(kVector);
        zultest::setAt(d, "/lines/0/lPartNumb", count);
        // A pair without an index, a bare number and an index far outside the table: with a part
        // count of 2 the first of them would already refuse the description.
        zultest::setAt(d, "/lines/0/parts", R"([["bad"], 7, [99, 1]])");
        ASSERT_TRUE(load(d)) << count;
        // noLineParts is still 2, so the table exists with two entries, and both keep their
        // initial zero.
        EXPECT_EQ(fill("Hatch")->lineParts, (std::vector<double>{0.0, 0.0})) << count;
    }
}

// A count larger than the items given is allowed within limits. The entries past the last item
// stay zero rather than undefined, which matters because the host is told the larger count.
TEST_F(FillPatternTest, ShorterArraysLeaveTheirTablesZero) {
    rapidjson::Document d = zultest::parseJson(kVector);
    zultest::setAt(d, "/linNumb", "2");
    ASSERT_TRUE(load(d));
    const zulhost::FillData* f = fill("Hatch");
    ASSERT_TRUE(f->hatchLines);
    ASSERT_EQ(f->hatchLines->size(), 2u);
    EXPECT_EQ((*f->hatchLines)[1].frequency, 0.0);
    EXPECT_EQ((*f->hatchLines)[1].partCount, 0);
    EXPECT_EQ((*f->hatchLines)[1].offset.y, 0.0);
}

// The pattern text is parsed leniently: none of these texts refuses the fill, whatever bytes come
// out.
TEST_F(FillPatternTest, BitPatternTexts) {
    struct Case {
        const char* text;
        std::array<UInt8, 8> bytes;
    };
    // The texts keep their JSON quotes, as they are put into the document as JSON.
    // "0102030405060708" shows the byte order best: its last pair, 08, comes first. A 0x prefix is
    // accepted and a text with no hex digits gives zero. The 18-digit text does not fit 64 bits
    // and gives all bits set, not its last 16 digits.
    const Case cases[] = {
        {"\"ff\"", {0xFF, 0, 0, 0, 0, 0, 0, 0}},
        {"\"8000000000000000\"", {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"\"0x10\"", {0x10, 0, 0, 0, 0, 0, 0, 0}},
        {"\"0102030405060708\"", {8, 7, 6, 5, 4, 3, 2, 1}},
        {"\"\"", {}},
        {"\"zz\"", {}},
        {"\"123456789abcdef012\"", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        project().reset();
        rapidjson::Document d = zultest::parseJson(kVector);
        zultest::setAt(d, "/bitPattern", c.text);
        ASSERT_TRUE(load(d)) << c.text;
        EXPECT_EQ(fill("Hatch")->bitPattern, c.bytes) << c.text;
    }
}

// The symbol counterpart of the vector variants, with one more kind of change: a null value
// removes the member, to show that it is required.
TEST_F(FillPatternTest, SymbolDescriptionVariants) {
    struct Case {
        const char* pointer;
        const char* value; // null: the member is removed
        bool created;
        const char* logged;
    };
    // Totals are compared with the items of all polygons together: nine points against noCoords 8
    // are refused, while 12 leaves spare entries. "arcAngle" must be a double in the parser's
    // sense, so 0 fails and 1e0 passes although both are whole numbers. A "C1X" inside a polygon
    // is an unknown member there and is ignored, yet the fill's own "C1X" may not be removed.
    const Case cases[] = {
        {"/noCoords", "8", false, "Error: Fill member coords has more items than its count"},
        {"/noCoords", "12", true, nullptr},
        {"/noCoords", "-1", false, "Error: Fill table coords has a negative count -1"},
        {"/noSubPolys", "3", false, "Error: Fill member subPolys has more items than its count"},
        {"/noPolyArcs", "0", false, "Error: Fill member subArcs has more items than its count"},
        {"/noPolyArcs", "-5", false, "Error: Fill table subArcs has a negative count -5"},
        {"/fills/0/subArcs/0/arcAngle", "0", false,
         "Error: Property arcAngle does not meet the need of being double"},
        {"/fills/0/subArcs/0/arcAngle", "1e0", true, nullptr},
        {"/fills/0/nCoords", nullptr, false, "Missing required attrib: nCoords"},
        {"/C1X", nullptr, false, "Missing required attrib: C1X"},
        {"/fills/1/C1X", "5", true, nullptr},
        {"/hotNumb", "0", false, "Error: Fill member hotspots has more items than its count"},
        {"/arcNumb", "-1", false, "Error: Fill table arcs has a negative count -1"},
        {"/filNumb", "1", false, "Error: Fill member fills has more items than its count"},
        {"/filNumb", "3", true, nullptr},
        {"/linNumb", "0", false, "Error: Fill member lineItems has more items than its count"},
        {"/hotspots/0/y", "\"2\"", false, "Error: Property y does not meet the need of being number"},
        {"/fills/0/subPolys/0", R"({"SubPolys":4.5})", false,
         "Error: Property SubPolys does not meet the need of being int"},
        {"/filNumb", "536870912", false, "Error: Fill table fills of 536870912 entries is too large"},
        {"/noCoords", "2147483647", false, "Error: Fill table coords of 2147483647 entries is too large"},
        {"/fills/1", "3", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + " = " + (c.value != nullptr ? c.value : "(removed)"));
        project().reset();
        clearLog();
        rapidjson::Document d = zultest::parseJson(kSymbol);
        if (c.value != nullptr)
            zultest::setAt(d, c.pointer, c.value);
        else
            zultest::eraseAt(d, c.pointer);
        EXPECT_EQ(load(d), c.created);
        EXPECT_EQ(fill("Sym") != nullptr, c.created);
        if (c.logged != nullptr) {
            EXPECT_TRUE(logHas(c.logged)) << log();
        }
    }
}

// Every count and index set to hostile values: whatever is refused or created, nothing is
// read or written outside a table and no table is left behind (run under the sanitizers).
TEST_F(FillPatternTest, HostileCountsAndIndicesStayWithinTheTables) {
    // Values at the edges of the signed 32-bit range and around the 16-bit wrap, along with small
    // ones close to the real counts.
    const char* const values[] = {"-2147483648", "-1", "0", "1", "2", "3", "65535", "65536", "2147483647"};
    const std::vector<std::pair<const char*, std::vector<const char*>>> descriptions = {
        {kVector,
         {"/linNumb", "/noLineParts", "/lines/0/lPartNumb", "/lines/0/lPartOffs", "/lines/0/parts/0/0",
          "/lines/0/parts/1/0"}},
        {kSymbol,
         {"/linNumb", "/hotNumb", "/arcNumb", "/filNumb", "/noCoords", "/noSubPolys", "/noPolyArcs",
          "/fills/0/nCoords", "/fills/1/subArcs/0/begIndex"}},
    };
    for (const auto& [text, pointers] : descriptions) {
        for (const char* pointer : pointers) {
            for (const char* value : values) {
                SCOPED_TRACE(std::string(pointer) + " = " + value);
                project().reset();
                rapidjson::Document d = zultest::parseJson(text);
                zultest::setAt(d, pointer, value);
                const bool created = load(d);
                // No outcome is prescribed for a value. What must hold is that the result matches
                // what the project has: one fill after a success, none after a refusal.
                EXPECT_EQ(countOf(AttrKind::Fill), created ? 1u : 0u);
            }
        }
    }
}

// Each count may ask for at most FillTableSlack entries beyond the items the description
// gives for its table; one more is refused before anything is allocated.
TEST_F(FillPatternTest, CountsAreBoundByTheItemsTheDescriptionGives) {
    // "given" is the number of items that kVector or kSymbol holds for the table, summed over all
    // its lines or polygons. It must be kept in step with those two texts.
    struct Case {
        const char* description;
        const char* pointer;
        int given;
        const char* table;
    };
    const Case cases[] = {
        {kVector, "/linNumb", 1, "lines"},      {kVector, "/noLineParts", 2, "parts"},
        {kSymbol, "/linNumb", 1, "lineItems"},  {kSymbol, "/hotNumb", 1, "hotspots"},
        {kSymbol, "/arcNumb", 1, "arcs"},       {kSymbol, "/filNumb", 2, "fills"},
        {kSymbol, "/noCoords", 9, "coords"},    {kSymbol, "/noSubPolys", 4, "subPolys"},
        {kSymbol, "/noPolyArcs", 1, "subArcs"},
    };
    for (const Case& c : cases) {
        for (const int extra : {0, 1}) {
            // For noCoords this is 9 + FillTableSlack, which must load, and then 9 +
            // FillTableSlack + 1, which must not. The limit is taken from the constant, so the
            // test follows if its value changes.
            const int count = c.given + FillTableSlack + extra;
            SCOPED_TRACE(std::string(c.pointer) + " = " + std::to_string(count));
            project().reset();
            clearLog();
            rapidjson::Document d = zultest::parseJson(c.description);
            zultest::setAt(d, c.pointer, std::to_string(count));
            EXPECT_EQ(load(d), extra == 0);
            // Compared with a flag rather than just expected, so the line must also be absent when
            // the count is accepted.
            EXPECT_EQ(logHas("Error: Fill table " + std::string(c.table) + " of " + std::to_string(count) +
                             " entries is too large"),
                      extra != 0)
                << log();
        }
    }
}

// The items a count is bound by are those of the first member of the table's name in each
// polygon or line, wherever it stands; a first one of another kind gives none.
TEST_F(FillPatternTest, CountBoundsTakeTheFirstMemberOfTheTableName) {
    // The same five points as the second polygon of kSymbol, so that replacing that polygon keeps
    // the total at 9. The three points in the next string are what a wrong choice of member would
    // count instead.
    const std::string five = R"([{"x":2,"y":2},{"x":3,"y":2},{"x":3,"y":3},{"x":2,"y":3},{"x":2,"y":2}])";
    const std::string three = R"([{"x":0,"y":0},{"x":0,"y":0},{"x":0,"y":0}])";
    const std::string counts = R"("nCoords":4,"nSubPolys":1,"nArcs":0)";
    const std::string line = R"("lFreq":0.5,"lDir":90,"lOffsetLine":0.1,"lOffsetX":0.2,"lOffsetY":0.3,)"
                             R"("lPartNumb":2,"lPartOffs":0)";
    struct Case {
        const char* label;
        const char* description;
        const char* item; // the item replaced
        std::string text; // and its text
        const char* count;
        int given; // the items that the first members give
        const char* table;
        const char* refusedAtTheEdge; // the line that refuses a count of given + FillTableSlack, or null
    };
    // With the later "coords" the bound is 4 + 5 = 9; the three extra points must not count. Where
    // the first "coords" is 7, that polygon gives nothing and the bound rests on the 4 points of
    // the first polygon. The edge count then passes the bound, but the description is still
    // refused, by the type check of that member. For "subPolys" the sum is 2 + 1 = 3, as the
    // replaced polygon lists one.
    const Case cases[] = {
        {"a later coords", kSymbol, "/fills/1",
         R"({"coords":)" + five + R"(,"subPolys":[{"SubPolys":5}],"subArcs":[],)" + counts + R"(,"coords":)" +
             three + "}",
         "/noCoords", 9, "coords", nullptr},
        {"coords after the counts, then another", kSymbol, "/fills/1",
         "{" + counts + R"(,"subArcs":[],"subPolys":[{"SubPolys":5}],"coords":)" + five + R"(,"coords":)" +
             three + "}",
         "/noCoords", 9, "coords", nullptr},
        {"a first coords that is no array", kSymbol, "/fills/1",
         R"({"coords":7,"subPolys":[{"SubPolys":5}],"subArcs":[],)" + counts + R"(,"coords":)" + five + "}",
         "/noCoords", 4, "coords", "Error: Property coords does not meet the need of being array"},
        {"a later subPolys", kSymbol, "/fills/1",
         R"({"coords":)" + five + R"(,"subPolys":[{"SubPolys":5}],"subArcs":[],)" + counts +
             R"(,"subPolys":[{"SubPolys":1},{"SubPolys":1},{"SubPolys":1}]})",
         "/noSubPolys", 3, "subPolys", nullptr},
        {"a later subArcs", kSymbol, "/fills/1",
         R"({"coords":)" + five + R"(,"subPolys":[{"SubPolys":5}],"subArcs":[],)" + counts +
             R"(,"subArcs":[{"begIndex":0,"endIndex":1,"arcAngle":0.0}]})",
         "/noPolyArcs", 1, "subArcs", nullptr},
        {"later parts", kVector, "/lines/0",
         "{" + line + R"(,"parts":[[1,0.25],[0,0.5]],"parts":[[0,1],[1,1],[0,1]]})", "/noLineParts", 2,
         "parts", nullptr},
        {"parts first, then another", kVector, "/lines/0",
         R"({"parts":[[1,0.25],[0,0.5]],)" + line + R"(,"parts":[[0,1]]})", "/noLineParts", 2, "parts",
         nullptr},
    };
    for (const Case& c : cases) {
        for (const int extra : {0, 1}) {
            const int count = c.given + FillTableSlack + extra;
            SCOPED_TRACE(std::string(c.label) + ", " + c.count + " = " + std::to_string(count));
            project().reset();
            clearLog();
            rapidjson::Document d = zultest::parseJson(c.description);
            zultest::setAt(d, c.item, c.text);
            zultest::setAt(d, c.count, std::to_string(count));
            // Creation needs both a count within the bound and a description that is otherwise
            // valid.
            const bool created = extra == 0 && c.refusedAtTheEdge == nullptr;
            EXPECT_EQ(load(d), created);
            if (created)
                continue;
            const std::vector<std::string> lines = logLines();
            ASSERT_FALSE(lines.empty());
            // The string is built from refusedAtTheEdge only when extra is 0. Getting here with
            // extra 0 means that the pointer is not null, since a null one would have made the
            // case a created one and left through the continue above.
            EXPECT_EQ(lines.back(), extra == 0 ? std::string(c.refusedAtTheEdge)
                                               : "Error: Fill table " + std::string(c.table) + " of " +
                                                     std::to_string(count) + " entries is too large");
        }
    }
}

// A member whose name differs from a checked one in one byte (the first, one inside, the
// last) is not that member: the checked one is missing. Every object of both descriptions,
// and the symbol fill's own members first, so that they come in the order they are checked.
TEST_F(FillPatternTest, AMemberNamedAlmostAsCheckedIsNotIt) {
    const std::string base = R"({"subtype":1,"name":"Sym","flags":0,)";
    const std::string symbol = kSymbol;
    // Checks that kSymbol starts with exactly this text. The cutting below goes by its length, so
    // an edit to the start of kSymbol must be made in base too.
    ASSERT_EQ(symbol.rfind(base, 0), 0u);
    // Moves the first three members to the end. The first substr takes what follows base without
    // the closing brace; the second takes base without its opening brace and its trailing comma.
    const std::string symbolFirst = "{" + symbol.substr(base.size(), symbol.size() - base.size() - 1) + "," +
                                    base.substr(1, base.size() - 2) + "}";
    // The empty pointer is the root, so those rows rename the members of the fill itself. Each
    // member of the listed objects is renamed in turn, so they may hold none that is not required.
    const std::pair<std::string, const char*> objects[] = {
        {kVector, ""},
        {kVector, "/lines/0"},
        {kSymbol, ""},
        {symbolFirst, ""},
        {kSymbol, "/hotspots/0"},
        {kSymbol, "/lineItems/0"},
        {kSymbol, "/arcs/0"},
        {kSymbol, "/fills/0"},
        {kSymbol, "/fills/0/subPolys/0"},
        {kSymbol, "/fills/0/subArcs/0"},
    };
    for (const auto& [description, pointer] : objects) {
        const rapidjson::Document original = zultest::parseJson(description);
        const rapidjson::Value* object = rapidjson::Pointer(pointer).Get(original);
        ASSERT_TRUE(object != nullptr && object->IsObject()) << pointer;
        for (rapidjson::SizeType k = 0; k < object->MemberCount(); ++k) {
            const std::string name = object->MemberBegin()[k].name.GetString();
            // The set drops positions that coincide: a one-letter name such as "x" gives 0 three
            // times and is tried once.
            for (const size_t at : std::set<size_t>{0, name.size() / 2, name.size() - 1}) {
                std::string near = name;
                // An underscore is replaced by a dash, so that the new name differs from the old
                // one in every case while its length stays the same.
                near[at] = near[at] == '_' ? '-' : '_';
                SCOPED_TRACE(std::string(pointer) + ": " + near);
                project().reset();
                clearLog();
                // Parsed anew for each rename, as the rename changes the document and the next one
                // must start from the correct names.
                rapidjson::Document d = zultest::parseJson(description);
                rapidjson::Value* renamed = rapidjson::Pointer(pointer).Get(d);
                renamed->MemberBegin()[k].name.SetString(
                    near.c_str(), static_cast<rapidjson::SizeType>(near.size()), d.GetAllocator());
                EXPECT_FALSE(load(d));
                const std::vector<std::string> lines = logLines();
                ASSERT_FALSE(lines.empty());
                // The error must give the name that was looked for, not the altered one found in
                // its place.
                EXPECT_EQ(lines.back(), "Missing required attrib: " + name);
            }
        }
    }
}

TEST_F(FillPatternTest, AFillNameLongerThanTheHeaderIsRefused) {
    // The fill a cut would find for both names.
    addAttribute(AttrKind::Fill, std::string(IPC_ZUL44_::MaxAttributeNameBytes - 1, 'h'));
    // Both names are one byte too long. The first is plain ASCII; the second ends in a two-byte
    // UTF-8 character of which just the first byte would fit, so a cut would fall inside it.
    for (const std::string& name : {std::string(IPC_ZUL44_::MaxAttributeNameBytes + 1, 'h'),
                                    std::string(IPC_ZUL44_::MaxAttributeNameBytes - 1, 'h') + "\xC3\xAD"}) {
        if (zultest::reencodedBytes(name).size() <= IPC_ZUL44_::MaxAttributeNameBytes)
            continue; // the 8-bit form of the name fits where the build re-encodes
        clearLog();
        rapidjson::Document d = zultest::parseJson(kVector);
        zultest::setAt(d, "/name", "\"" + name + "\"");
        EXPECT_FALSE(load(d));
        // The name's own refusal is the whole log: the load stops before the line that announces
        // the fill.
        EXPECT_EQ(logLines(), (std::vector<std::string>{zultest::tooLongNameLine(name)}));
    }
    // The one fill is the one added at the start, and the host was not asked to create another.
    EXPECT_EQ(countOf(AttrKind::Fill), 1u);
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create"), 0u);
}

// The host gives no handle for the k-th table: the description is refused with the table's
// line, every table allocated before it is released, and nothing is created.
TEST_F(FillPatternTest, NoMemoryForATableRefusesTheDescription) {
    // The names stand in the order in which the tables are allocated, because the k-th failure is
    // matched with the k-th name. A change to the allocation order must be repeated here.
    const std::vector<std::pair<const char*, std::vector<const char*>>> descriptions = {
        {kVector, {"lines", "parts"}},
        {kSymbol, {"hotspots", "lineItems", "arcs", "fills", "coords", "subPolys", "subArcs"}},
    };
    for (const auto& [text, tables] : descriptions) {
        for (size_t k = 1; k <= tables.size(); ++k) {
            SCOPED_TRACE(tables[k - 1]);
            project().reset();
            clearLog();
            fault(FaultRule::at("BMAllocateHandle", APIERR_MEMFULL, static_cast<UInt32>(k)));
            EXPECT_FALSE(load(std::string(text)));
            EXPECT_TRUE(logHas("Error: No memory for the fill table " + std::string(tables[k - 1]))) << log();
            EXPECT_EQ(countOf(AttrKind::Fill), 0u);
            EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create"), 0u);
            // When the first allocation fails there is nothing to release and no call is made.
            // From the second on, a single call releases all the tables allocated so far.
            EXPECT_EQ(project().faults.calls("ACAPI_DisposeAttrDefsHdls"), k > 1 ? 1u : 0u);
        }
        // One allocation more than the description makes: nothing fails.
        project().reset();
        // The rule waits for a call that does not come, so the load succeeds. Together with the
        // call count below, this proves that the lists above name every table that is allocated.
        fault(FaultRule::at("BMAllocateHandle", APIERR_MEMFULL, static_cast<UInt32>(tables.size() + 1)));
        EXPECT_TRUE(load(std::string(text)));
        EXPECT_EQ(project().faults.calls("BMAllocateHandle"), tables.size());
    }
}

TEST_F(FillPatternTest, SymbolFillWithoutHotSpotsHasNoHotSpotTable) {
    rapidjson::Document d = zultest::parseJson(kSymbol);
    zultest::setAt(d, "/hotNumb", "0");
    // The array has to be emptied along with the count, or the description would be refused for
    // having more items than its count.
    zultest::setAt(d, "/hotspots", "[]");
    ASSERT_TRUE(load(d));
    EXPECT_FALSE(fill("Sym")->hotSpots.has_value());
    // Tables that are always handed over are there, empty or not.
    EXPECT_TRUE(fill("Sym")->polygonCoords.has_value());
    EXPECT_EQ(fill("Sym")->hotSpotCount, 0);
}

TEST_F(FillPatternTest, DescriptionsRefusedBeforeTheSubtype) {
    struct Case {
        const char* description;
        std::vector<std::string> logged;
    };
    // The order of the rows follows the load: what is not an object is refused without a line,
    // then the three common members are checked, and only then is the fill announced. Subtypes 2
    // to 6 log their kind and are refused, and larger ones are refused with the announcement
    // alone. Numbers must fit their kind: 4000000000 passes as uint, while 3000000000 is too large
    // for int.
    const Case cases[] = {
        {"[1]", {}},
        {"\"fill\"", {}},
        {"7", {}},
        {R"({"flags":0})", {"Missing required attrib: subtype"}},
        {R"({"subtype":1.0,"name":"F","flags":0})",
         {"Error: Property subtype does not meet the need of being uint"}},
        {R"({"subtype":-1,"name":"F","flags":0})",
         {"Error: Property subtype does not meet the need of being uint"}},
        {R"({"subtype":0,"name":5,"flags":0})",
         {"Error: Property name does not meet the need of being string"}},
        {R"({"subtype":0,"name":"F","flags":3000000000})",
         {"Error: Property flags does not meet the need of being int"}},
        {R"({"subtype":2,"name":"F","flags":0})", {"CreateFill \"F\".", "FillSolid"}},
        {R"({"subtype":3,"name":"F","flags":0})", {"CreateFill \"F\".", "FillEmpty"}},
        {R"({"subtype":4,"name":"F","flags":0})", {"CreateFill \"F\".", "FillLinearGradient"}},
        {R"({"subtype":5,"name":"F","flags":0})", {"CreateFill \"F\".", "FillRadialGradient"}},
        {R"({"subtype":6,"name":"F","flags":0})", {"CreateFill \"F\".", "FillImage"}},
        {R"({"subtype":7,"name":"F","flags":0})", {"CreateFill \"F\"."}},
        {R"({"subtype":4000000000,"name":"F","flags":0})", {"CreateFill \"F\"."}},
        {R"({"subtype":0,"name":"F","flags":0})",
         {"CreateFill \"F\".", "Fill_Vector", "Missing required attrib: bitPattern"}},
    };
    // No reset is needed between the cases, as none creates a fill. The two checks after the loop
    // therefore hold for all of them together.
    for (const Case& c : cases) {
        clearLog();
        EXPECT_FALSE(load(std::string(c.description))) << c.description;
        EXPECT_EQ(logLines(), c.logged) << c.description;
    }
    EXPECT_EQ(countOf(AttrKind::Fill), 0u);
    EXPECT_EQ(project().faults.calls("ACAPI_Attribute_Create"), 0u);
}

// A description whose name is taken is logged and reported like a fresh success, but nothing is
// overwritten. Callers cannot tell the two apart from the result.
TEST_F(FillPatternTest, AnExistingFillOfTheNameCountsAsCreated) {
    addAttribute(AttrKind::Fill, "Hatch");
    clearLog();
    EXPECT_TRUE(load(kVector));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"CreateFill \"Hatch\".", "Fill_Vector", "", "OK"}));
    EXPECT_EQ(countOf(AttrKind::Fill), 1u);
    EXPECT_FALSE(fill("Hatch")->hatchLines.has_value()); // the existing fill stays as it was
}

// By the time the host refuses, all tables are allocated. They must be released on this path as
// well, and in one call.
TEST_F(FillPatternTest, HostRefusalIsReportedAndTheTablesReleased) {
    fault(FaultRule::once("ACAPI_Attribute_Create", APIERR_BADPARS));
    EXPECT_FALSE(load(kSymbol));
    EXPECT_EQ(logLines().back(), "Error: APIERR_BADPARS");
    EXPECT_EQ(project().faults.calls("ACAPI_DisposeAttrDefsHdls"), 1u);
}

TEST_F(FillPatternTest, VerifyObjectKindsAsTheParserClassifiesNumbers) {
    struct Case {
        const char* value;
        const char* kind;
        bool passes;
    };
    // The kind depends on how the number is written and on its range: 2 is no double but 2.0 and
    // 2e0 are, and 1e39 is beyond the range of float. 18446744073709551616 is 2 to the 64th, one
    // more than an unsigned 64-bit integer holds, so the parser keeps it as a double. A kind that
    // is not known, such as "text", asks only that the member is there, so even null passes.
    const Case cases[] = {
        {"1e39", "float", false},     {"1.5", "float", true},
        {"1", "float", false},        {"-3e38", "float", true},
        {"3000000000", "int", false}, {"3000000000", "uint", true},
        {"-1", "uint", false},        {"-2147483648", "int", true},
        {"2", "double", false},       {"2.0", "double", true},
        {"2e0", "double", true},      {"1e300", "number", true},
        {"2", "number", true},        {"\"2\"", "number", false},
        {"true", "bool", true},       {"0", "bool", false},
        {"null", "object", false},    {"{}", "object", true},
        {"[]", "array", true},        {"\"\"", "string", true},
        {"null", "text", true},       {"18446744073709551616", "double", true},
    };
    for (const Case& c : cases) {
        clearLog();
        rapidjson::Document d = zultest::parseJson("{\"m\":" + std::string(c.value) + "}");
        // Names and kinds alternate in one flat array, and the last argument counts its entries,
        // not the pairs: one member needs 2.
        const char* checks[] = {"m", c.kind};
        EXPECT_EQ(verifyObject(d, checks, 2), c.passes) << c.value << " as " << c.kind;
        if (!c.passes) {
            EXPECT_EQ(logLines(),
                      (std::vector<std::string>{"Error: Property m does not meet the need of being " +
                                                std::string(c.kind)}));
        }
    }
}

TEST_F(FillPatternTest, VerifyObjectOnListsAndNonObjects) {
    const rapidjson::Document object = zultest::parseJson(R"({"a":1})");
    const rapidjson::Document array = zultest::parseJson("[1]");
    const char* checks[] = {"a", "int", "b", "string"};
    // With a length of 0 nothing is checked, so an object passes, while the array two lines below
    // fails even then, and without a line in the log. With 2 the missing "b" is not reached; with
    // 4 it is.
    EXPECT_TRUE(verifyObject(object, checks, 0));
    EXPECT_TRUE(verifyObject(object, checks, 2));
    EXPECT_FALSE(verifyObject(array, checks, 0));
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(verifyObject(object, checks, 4));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Missing required attrib: b"}));
}

} // namespace
