// The host's attributes as the add-on sees them through the API table: names unique per
// type, taken-name answers, deletion, lookups, definition handles, and the dump.
#include "CatalogSupport.hpp"

#include "ACAPinc.h"
#include "GSRootControl.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

namespace {

using zulhost::AttrKind;

// Calls the host's attribute functions directly with hand-built records, so the tests see raw
// error codes and indices and compare them with what the project's store holds.
class HostAttributesTest : public zultest::CatalogTest {
protected:
    // Zeroing the whole record leaves the index at 0 and the pointers null, so a test sets just
    // the fields it is about. The name is copied without a length check and must fit the header's
    // field.
    static API_Attribute record(API_AttrTypeID type, const char* name) {
        API_Attribute a;
        std::memset(&a, 0, sizeof a);
        a.header.typeID = type;
        std::strcpy(a.header.name, name);
        return a;
    }
    GSErrCode create(API_AttrTypeID type, const char* name, API_AttributeIndex* index = nullptr) {
        API_Attribute a = record(type, name);
        const GSErrCode err = ACAPI_Attribute_Create(&a, nullptr);
        // The index is copied out whatever the call answered: for a taken name the header carries
        // the index of the attribute that holds it, and the tests read it from here.
        if (index != nullptr)
            *index = a.header.index;
        return err;
    }
    // Composites are created through the Ext call with its own definition record. Here no table is
    // given, so each handle in the record is null, and the record is disposed of whether or not
    // the creation succeeded.
    GSErrCode createComposite(const char* name, API_AttributeIndex* index = nullptr) {
        API_Attribute a = record(API_CompWallID, name);
        API_AttributeDefExt defs;
        std::memset(&defs, 0, sizeof defs);
        const GSErrCode err = ACAPI_Attribute_CreateExt(&a, &defs);
        ACAPI_DisposeAttrDefsHdlsExt(&defs);
        if (index != nullptr)
            *index = a.header.index;
        return err;
    }
    // Writes the project's attributes as JSON without whitespace. The tests search this text for
    // exact fragments, so they depend on the order of the members as well as on their values.
    std::string dumpText() {
        rapidjson::Document doc;
        project().attributes.toJson(doc, doc.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        return buffer.GetString();
    }
};

TEST_F(HostAttributesTest, TakenNamesAnswerPerTypeWithTheHoldersIndex) {
    // Building materials and composites answer a taken name differently from host 20 on; fills and
    // surfaces give APIERR_ATTREXIST on each host version.
    const GSErrCode namedTaken = Build::HostVersion >= 20 ? APIERR_NAMEALREADYUSED : APIERR_ATTREXIST;
    struct Case {
        API_AttrTypeID type;
        GSErrCode taken;
    };
    const Case cases[] = {{API_FilltypeID, APIERR_ATTREXIST},
                          {API_MaterialID, APIERR_ATTREXIST},
                          {Build::BuildingMaterialType, namedTaken}};
    for (const Case& c : cases) {
        API_AttributeIndex first = 0;
        ASSERT_EQ(create(c.type, "Same", &first), NoError);
        API_AttributeIndex other = 0;
        // A second attribute is created so that the holder of "Same" is not the newest one: an
        // answer that merely gave the last index would fail the comparison with `first`.
        ASSERT_EQ(create(c.type, "Other", &other), NoError);
        API_AttributeIndex again = 0;
        EXPECT_EQ(create(c.type, "Same", &again), c.taken);
        EXPECT_EQ(again, first);
        EXPECT_EQ(create(c.type, "", &again), APIERR_BADNAME);
    }
    API_AttributeIndex composite = 0;
    // This succeeds although a fill, a surface and a building material called "Same" exist by now,
    // since names are compared within one type.
    ASSERT_EQ(createComposite("Same", &composite), NoError);
    API_AttributeIndex again = 0;
    EXPECT_EQ(createComposite("Same", &again), namedTaken);
    EXPECT_EQ(again, composite);
    // One name in every type, each its own attribute.
    for (AttrKind kind : {AttrKind::Fill, AttrKind::Surface, AttrKind::BuildingMaterial, AttrKind::Composite})
        EXPECT_NE(attribute(kind, "Same"), nullptr);
}

TEST_F(HostAttributesTest, DeletedIndicesAreNotReused) {
    API_AttributeIndex a = 0;
    API_AttributeIndex b = 0;
    API_AttributeIndex c = 0;
    ASSERT_EQ(create(API_MaterialID, "A", &a), NoError);
    ASSERT_EQ(create(API_MaterialID, "B", &b), NoError);
    // With an empty name the record identifies its attribute by the index alone.
    API_Attribute head = record(API_MaterialID, "");
    head.header.index = a;
    ASSERT_EQ(ACAPI_Attribute_Delete(&head.header), NoError);
    // Deleting twice answers APIERR_DELETED and not APIERR_BADINDEX: the host still knows that the
    // index was once in use.
    EXPECT_EQ(ACAPI_Attribute_Delete(&head.header), APIERR_DELETED);
    ASSERT_EQ(create(API_MaterialID, "A", &c), NoError);
    // The name "A" is free again after the deletion, but its number is not: the new surface is
    // numbered after B.
    EXPECT_GT(c, b);

    API_Attribute got = record(API_MaterialID, "");
    got.header.index = a;
    EXPECT_EQ(ACAPI_Attribute_Get(&got), APIERR_DELETED);
    // Index 99 was never handed out, which is a different answer from an index whose attribute was
    // deleted.
    got.header.index = 99;
    EXPECT_EQ(ACAPI_Attribute_Get(&got), APIERR_BADINDEX);
    API_AttributeIndex count = 0;
    ASSERT_EQ(ACAPI_Attribute_GetNum(API_MaterialID, &count), NoError);
    // The number reported is the highest index handed out, not how many attributes are left. If a,
    // b and c are 1, 2 and 3, it is 3 although two surfaces remain, so a loop up to it must expect
    // deleted indices.
    EXPECT_EQ(count, c);

    // Both the deleted surface and the new one were called "A"; the search has to pass over the
    // deleted one.
    API_Attr_Head search = record(API_MaterialID, "A").header;
    ASSERT_EQ(ACAPI_Attribute_Search(&search), NoError);
    EXPECT_EQ(search.index, c);
}

TEST_F(HostAttributesTest, PensByIndexWithTheirColours) {
    API_AttributeIndex count = 0;
    ASSERT_EQ(ACAPI_Attribute_GetNum(API_PenID, &count), NoError);
    // A new project starts with eight pens.
    EXPECT_EQ(count, 8);
    // Quarters are exact in binary, so the doubles can be compared for equality after the trip
    // through the record.
    project().attributes.setPen(3, zulhost::Rgb{0.25, 0.5, 0.75});
    API_Attribute pen = record(API_PenID, "");
    pen.header.index = 3;
    ASSERT_EQ(ACAPI_Attribute_Get(&pen), NoError);
    EXPECT_EQ(pen.pen.rgb.f_red, 0.25);
    EXPECT_EQ(pen.pen.rgb.f_blue, 0.75);
    // Pens come from the project, not from the add-on.
    EXPECT_EQ(create(API_PenID, "P"), APIERR_BADID);
    // Clearing removes the default pens too, so the count drops to 0 and not back to 8.
    project().attributes.clearPens();
    ASSERT_EQ(ACAPI_Attribute_GetNum(API_PenID, &count), NoError);
    EXPECT_EQ(count, 0);
}

TEST_F(HostAttributesTest, BuildingMaterialByItsUnicodeNameWithItsTexts) {
    // The material is made by the handler from a name outside ASCII, and its id is a JSON number
    // that comes back below as the text "12".
    ASSERT_EQ(onMaterial(R"({"data":{"nazev":"Žula","popis":"Kámen","vyrobce":"Lom","id":12}})"),
              IPC_ZUL44_::END);
    GS::UniString name("Žula", CC_UTF8);
    GS::UniString id;
    GS::UniString description;
    API_Attribute a = record(Build::BuildingMaterialType, "");
    // The index is 0 and the 8-bit name empty, so this pointer is all that tells the host which
    // material is meant. The string must live until the call returns.
    a.header.uniStringNamePtr = &name;
    // The host writes the texts into strings the caller owns; the record holds just pointers to
    // them.
    a.buildingMaterial.id = &id;
    a.buildingMaterial.description = &description;
    ASSERT_EQ(ACAPI_Attribute_Get(&a), NoError);
    EXPECT_EQ(a.header.index, attribute(AttrKind::BuildingMaterial, "Žula")->index);
    EXPECT_EQ(std::string(a.header.name), zultest::hostBytes("Žula")); // bytes of the host's code
    EXPECT_EQ(std::string(id.ToCStr().Get()), "12");
    // The literal is UTF-8, so the text has to be converted to UTF-8 over its whole length before
    // the two can be compared.
    EXPECT_EQ(std::string(description.ToCStr(0, MaxUSize, CC_UTF8).Get()), "Kámen");
    // The record was zeroed and the request says nothing about this pen, so -1 is a value the host
    // wrote, not one left over.
    EXPECT_EQ(a.buildingMaterial.cutFillBackgroundPen, -1);
    GS::UniString missing("Nic");
    // The first call filled in the index. It is set back to 0 so that the second lookup goes by
    // the name again and fails on it.
    a.header.index = 0;
    a.header.uniStringNamePtr = &missing;
    EXPECT_EQ(ACAPI_Attribute_Get(&a), APIERR_BADNAME);
}

// Hosts 18 to 21 carry 16-bit indices: no attribute can be given an index above 32767.
TEST_F(HostAttributesTest, IndicesBeyondTheRecordsWidthAreNotHandedOut) {
    std::string error;
    // Reading a document that sets the next index reaches the limit without creating 32767
    // surfaces first.
    ASSERT_TRUE(
        project().attributes.fromJson(zultest::parseJson(R"({"nextIndex":{"surfaces":32768}})"), &error))
        << error;
    API_AttributeIndex index = 0;
    IPC_ZUL44_::TCOLOR grey{0.5, 0.5, 0.5};
    const bool made = automaton.createSurface("S", grey, index);
    if (Build::HostVersion <= 21) {
        EXPECT_FALSE(made);
        // The index was 0 before the call, so -1 shows that the failed creation wrote it.
        EXPECT_EQ(index, -1);
        EXPECT_EQ(attribute(AttrKind::Surface, "S"), nullptr);
        API_AttributeIndex count = 0;
        ASSERT_EQ(ACAPI_Attribute_GetNum(API_MaterialID, &count), NoError);
        // No surface exists, yet the count is one below the next index: 32768 - 1 = 32767, the
        // largest value a signed 16-bit index holds.
        EXPECT_EQ(count, 32767);
    } else {
        EXPECT_TRUE(made);
        EXPECT_EQ(index, 32768);
    }
}

TEST_F(HostAttributesTest, DefinitionHandlesNotReleasedAreReported) {
    // Other handles may be alive already, so the test compares with this number at the end instead
    // of expecting zero.
    const size_t before = GSRootControl::LiveHandleCount();
    API_Attribute a = record(API_FilltypeID, "F");
    a.filltype.linNumb = 2;
    API_AttributeDef defs;
    std::memset(&defs, 0, sizeof defs);
    defs.fill_lineItems =
        reinterpret_cast<API_FillLine**>(BMAllocateHandle(2 * sizeof(API_FillLine), ALLCLEAR, 0));
    // ALLCLEAR zeroes the three entries, so setting the last one alone gives 0, 0, 0.75.
    defs.fill_lineLength = reinterpret_cast<double**>(BMAllocateHandle(3 * sizeof(double), ALLCLEAR, 0));
    (*defs.fill_lineLength)[2] = 0.75;
    // A successful creation does not take over the handles: both still belong to the caller and
    // are listed as unreleased until they are disposed of.
    ASSERT_EQ(ACAPI_Attribute_Create(&a, &defs), NoError);
    ASSERT_EQ(project().attributes.unreleasedDefinitions().size(), 2u);
    EXPECT_NE(dumpText().find(
                  R"("attributeDefsNotReleased":[{"call":"ACAPI_Attribute_Create","what":"fill_lineItems"},)"
                  R"({"call":"ACAPI_Attribute_Create","what":"fill_lineLength"}])"),
              std::string::npos)
        << dumpText();
    // The host keeps its own copy of the tables.
    ASSERT_TRUE(fill("F")->hatchLines);
    EXPECT_EQ(fill("F")->hatchLines->size(), 2u);
    EXPECT_EQ(fill("F")->lineParts, (std::vector<double>{0.0, 0.0, 0.75}));

    // Disposal has three effects, checked in turn: the pointers in the record become null, the
    // host's list of unreleased tables empties, and the handles themselves are freed.
    ASSERT_EQ(ACAPI_DisposeAttrDefsHdls(&defs), NoError);
    EXPECT_EQ(defs.fill_lineItems, nullptr);
    EXPECT_TRUE(project().attributes.unreleasedDefinitions().empty());
    EXPECT_EQ(GSRootControl::LiveHandleCount(), before);
    EXPECT_NE(dumpText().find(R"("attributeDefsNotReleased":[])"), std::string::npos);
}

TEST_F(HostAttributesTest, ACompositesTablesAreHandedOutUntilTheAddOnFreesThem) {
    API_Attribute a = record(API_CompWallID, "C");
    // Two components go with three line entries: one on each outer face and one between the skins.
    a.compWall.nComps = 2;
    API_AttributeDefExt made;
    std::memset(&made, 0, sizeof made);
    made.cwall_compItems =
        reinterpret_cast<API_CWallComponent**>(BMAllocateHandle(2 * sizeof(API_CWallComponent), ALLCLEAR, 0));
    made.cwall_compLItems = reinterpret_cast<API_CWallLineComponent**>(
        BMAllocateHandle(3 * sizeof(API_CWallLineComponent), ALLCLEAR, 0));
    (*made.cwall_compItems)[0] = API_CWallComponent{3, 27, 2, 0.1};
    (*made.cwall_compItems)[1] = API_CWallComponent{4, 28, 0x20, 0.05};
    // The line types become 5, 6, 7 and the pens 60, 61, 62, so the last entry is recognised below
    // by 7 and 62. The decltype casts to the field's own type, whatever its width in this host's
    // headers.
    for (short i = 0; i < 3; ++i) {
        (*made.cwall_compLItems)[i].ltypeInd = static_cast<decltype(API_CWallLineComponent::ltypeInd)>(i + 5);
        (*made.cwall_compLItems)[i].linePen = static_cast<short>(60 + i);
    }
    ASSERT_EQ(ACAPI_Attribute_CreateExt(&a, &made), NoError);
    // The add-on's tables are freed before anything is read back, so what the host returns can
    // only come from its own copy, and the leaks listed later can only come from the read.
    ACAPI_DisposeAttrDefsHdlsExt(&made);
    const API_AttributeIndex index = a.header.index;

    // The host's own allocations are not the add-on's: a memory fault leaves them alone.
    fault(zulhost::FaultRule::always("BMAllocateHandle", APIERR_MEMFULL));
    API_AttributeDefExt defs;
    std::memset(&defs, 0, sizeof defs);
    ASSERT_EQ(ACAPI_Attribute_GetDefExt(API_CompWallID, index, &defs), NoError);
    project().faults.clearAll();
    ASSERT_NE(defs.cwall_compItems, nullptr);
    ASSERT_NE(defs.cwall_compLItems, nullptr);
    // A handle carries no entry count; its size in bytes divided by the entry size shows that 2
    // components and 3 lines came back.
    ASSERT_EQ(BMGetHandleSize(reinterpret_cast<GSConstPtr const*>(defs.cwall_compItems)),
              static_cast<GSSize>(2 * sizeof(API_CWallComponent)));
    ASSERT_EQ(BMGetHandleSize(reinterpret_cast<GSConstPtr const*>(defs.cwall_compLItems)),
              static_cast<GSSize>(3 * sizeof(API_CWallLineComponent)));
    // The second entry differs from the first in each field, so a table that is shifted or filled
    // from one entry would be noticed.
    const API_CWallComponent& second = (*defs.cwall_compItems)[1];
    EXPECT_EQ(second.buildingMaterial, 4);
    EXPECT_EQ(second.framePen, 28);
    EXPECT_EQ(second.flagBits, 0x20);
    EXPECT_EQ(second.fillThick, 0.05);
    EXPECT_EQ((*defs.cwall_compLItems)[2].ltypeInd, 7);
    EXPECT_EQ((*defs.cwall_compLItems)[2].linePen, 62);
    std::vector<std::string> leaks;
    // Tables handed out by a read count as leaks until they are disposed of, each under the call
    // and the table it came from.
    for (const zulhost::HandedOut& h : project().leaks())
        leaks.push_back(h.call + " " + h.what);
    EXPECT_EQ(leaks, (std::vector<std::string>{"ACAPI_Attribute_GetDefExt cwall_compItems",
                                               "ACAPI_Attribute_GetDefExt cwall_compLItems"}));
    ASSERT_EQ(ACAPI_DisposeAttrDefsHdlsExt(&defs), NoError);
    EXPECT_TRUE(project().leaks().empty());

    EXPECT_EQ(ACAPI_Attribute_GetDefExt(API_CompWallID, index, nullptr), APIERR_BADPARS);
    // The index after the only composite was never handed out, hence APIERR_BADINDEX; the same
    // call on a deleted index answers APIERR_DELETED below.
    EXPECT_EQ(ACAPI_Attribute_GetDefExt(API_CompWallID, static_cast<API_AttributeIndex>(index + 1), &defs),
              APIERR_BADINDEX);
    EXPECT_EQ(ACAPI_Attribute_GetDefExt(API_FilltypeID, 1, &defs), APIERR_NOTSUPPORTED);
    ASSERT_EQ(ACAPI_Attribute_Delete(&a.header), NoError);
    EXPECT_EQ(ACAPI_Attribute_GetDefExt(API_CompWallID, index, &defs), APIERR_DELETED);
    // The record was emptied by the disposal and the failed reads put no handle into it, so there
    // is nothing to free after an error.
    EXPECT_EQ(defs.cwall_compItems, nullptr);
}

// A table the add-on handed no handle for is null; a handle of 0 entries an empty table.
TEST_F(HostAttributesTest, AMissingTableIsNullAndAnEmptyHandleAnEmptyTable) {
    API_Attribute a = record(API_FilltypeID, "F");
    API_AttributeDef defs;
    std::memset(&defs, 0, sizeof defs);
    // A handle of zero bytes is still a non-null handle, which is how the host tells an empty
    // table from one that was not given.
    defs.fill_lineLength = reinterpret_cast<double**>(BMAllocateHandle(0, ALLCLEAR, 0));
    ASSERT_EQ(ACAPI_Attribute_Create(&a, &defs), NoError);
    ASSERT_EQ(ACAPI_DisposeAttrDefsHdls(&defs), NoError);
    // The table is an optional: no value means that no handle was given, while an empty vector
    // means a handle without entries.
    EXPECT_FALSE(fill("F")->hatchLines.has_value());
    EXPECT_EQ(fill("F")->lineParts, std::vector<double>{});
    const std::string dump = dumpText();
    EXPECT_NE(dump.find(R"("hatchLines":null,"lineParts":[],"hotSpots":null,)"), std::string::npos) << dump;

    // Read back, each stays what it was.
    zulhost::AttributeStore loaded;
    std::string error;
    // The difference survives the dump because the one is written as null and the other as [].
    ASSERT_TRUE(loaded.fromJson(zultest::parseJson(dump), &error)) << error;
    const zulhost::Attribute* f = loaded.findByName(AttrKind::Fill, "F");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(std::get<zulhost::FillData>(f->data).hatchLines.has_value());
    EXPECT_EQ(std::get<zulhost::FillData>(f->data).lineParts, std::vector<double>{});
}

TEST_F(HostAttributesTest, DumpReadsBackToTheSameAttributes) {
    // A composite with skins and lines, a symbol fill and a material.
    API_Attribute c = record(API_CompWallID, "Wall");
    c.compWall.totalThick = 0.45;
    // The values go into the last skin and the last line while the others stay zero, so an entry
    // lost or moved on the way shows up.
    c.compWall.nComps = 2;
    API_AttributeDefExt ext;
    std::memset(&ext, 0, sizeof ext);
    ext.cwall_compItems =
        reinterpret_cast<API_CWallComponent**>(BMAllocateHandle(2 * sizeof(API_CWallComponent), ALLCLEAR, 0));
    ext.cwall_compLItems = reinterpret_cast<API_CWallLineComponent**>(
        BMAllocateHandle(3 * sizeof(API_CWallLineComponent), ALLCLEAR, 0));
    (*ext.cwall_compItems)[1].fillThick = 0.3;
    (*ext.cwall_compItems)[1].framePen = 4;
    (*ext.cwall_compLItems)[2].linePen = 6;
    ASSERT_EQ(ACAPI_Attribute_CreateExt(&c, &ext), NoError);
    ASSERT_EQ(ACAPI_DisposeAttrDefsHdlsExt(&ext), NoError);
    const zulhost::Attribute* wall = attribute(AttrKind::Composite, "Wall");
    ASSERT_NE(wall, nullptr);
    const auto& data = std::get<zulhost::CompositeData>(wall->data);
    ASSERT_EQ(data.skins.size(), 2u);
    EXPECT_EQ(data.skins[1].thickness, 0.3);
    EXPECT_EQ(data.skins[1].framePen, 4);
    ASSERT_EQ(data.lines.size(), 3u);
    EXPECT_EQ(data.lines[2].linePen, 6);

    // The handler also makes the fill and the surface the material refers to, so one request adds
    // attributes of three types to the dump.
    ASSERT_EQ(onMaterial(R"({"data":{"nazev":"M","popis":"p","lambdad":0.1,"color":"#102030"}})"),
              IPC_ZUL44_::END);
    API_AttributeIndex gap = 0;
    ASSERT_EQ(create(API_MaterialID, "gap", &gap), NoError);
    API_Attribute del = record(API_MaterialID, "");
    del.header.index = gap;
    ASSERT_EQ(ACAPI_Attribute_Delete(&del.header), NoError); // a gap, and a next index past it

    // Colours such as 48/255 come back exactly only when the dump is read at full precision.
    const std::string first = dumpText();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseFullPrecisionFlag>(first.c_str());
    ASSERT_FALSE(doc.HasParseError());
    zulhost::AttributeStore loaded;
    std::string error;
    ASSERT_TRUE(loaded.fromJson(doc, &error)) << error;
    // The store that was read replaces the project's own, so both the second dump and the creation
    // below run on the loaded attributes.
    project().attributes = loaded;
    EXPECT_EQ(dumpText(), first);
    API_AttributeIndex index = 0;
    ASSERT_EQ(create(API_MaterialID, "after", &index), NoError);
    // The next index has to be part of the dump: counting on from the highest surface that is left
    // would hand out the deleted index `gap` again.
    EXPECT_EQ(index, gap + 1);
}

TEST_F(HostAttributesTest, ProjectDocumentsThatAreRefused) {
    struct Case {
        const char* json;
        const char* error;
    };
    // An error names the section, the position counted from 0 and the member. For duplicates the
    // later entry is blamed, so two fills with index 1 give "fills[1].index 1 is taken".
    const Case cases[] = {
        {"[]", "\"attributes\" must be an object"},
        {R"({"fills":{}})", "fills must be an array"},
        {R"({"fills":[{"name":"F"}]})", "fills[0].index must be 1 or more"},
        {R"({"fills":[{"index":1}]})", "fills[0].name must not be empty"},
        {R"({"fills":[{"index":1,"name":"F"},{"index":1,"name":"G"}]})", "fills[1].index 1 is taken"},
        {R"({"fills":[{"index":1,"name":"F"},{"index":2,"name":"F"}]})", "fills[1].name \"F\" is taken"},
        {R"({"fills":[{"index":1,"name":"F","xSpacing":"1"}]})", "fills[0].xSpacing has the wrong kind"},
        {R"({"fills":[{"index":1,"name":"F","hatchLines":[{"offset":[1]}]}]})",
         "fills[0].hatchLines.[0].offset has the wrong kind"},
        {R"({"pens":[{"index":1,"color":[1,2]}]})", "pens[0].color has the wrong kind"},
        {R"({"nextIndex":{"fills":0}})", "nextIndex.fills must be an integer of 1 or more"},
    };
    for (const Case& c : cases) {
        // Each document gets a fresh store, so nothing read from an earlier case can make a name
        // or an index appear taken.
        zulhost::AttributeStore s;
        std::string error;
        EXPECT_FALSE(s.fromJson(zultest::parseJson(c.json), &error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
    // A section left out keeps its defaults: the pens of a new project.
    zulhost::AttributeStore s;
    std::string error;
    ASSERT_TRUE(s.fromJson(zultest::parseJson(R"({"fills":[]})"), &error)) << error;
    EXPECT_EQ(s.count(AttrKind::Pen), 8);
}

TEST_F(HostAttributesTest, PriorityConversion) {
    struct Case {
        Int32 ui;
        GSErrCode err;
        Int32 elem;
    };
    // Priorities from 0 to 999 are multiplied by 100, so 5 becomes 500 and 999 becomes 99900.
    // Values just outside the range on either side are refused.
    const Case cases[] = {{0, NoError, 0},
                          {5, NoError, 500},
                          {999, NoError, 99900},
                          {-1, APIERR_BADPARS, -7},
                          {1000, APIERR_BADPARS, -7}};
    for (const Case& c : cases) {
        Int32 ui = c.ui;
        // No accepted priority converts to -7, so finding it afterwards proves that a refused call
        // left the output alone.
        Int32 elem = -7;
        EXPECT_EQ(ACAPI_Goodies(APIAny_UI2ElemPriorityID, &ui, &elem), c.err) << c.ui;
        EXPECT_EQ(elem, c.elem) << c.ui;
    }
    // Null pointers are answered with an error instead of being read.
    EXPECT_EQ(ACAPI_Goodies(APIAny_UI2ElemPriorityID, nullptr, nullptr), APIERR_BADPARS);
}

} // namespace
