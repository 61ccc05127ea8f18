#include "catalog/FillPattern.hpp"

#include "ACAPinc.h"
#include "catalog/CatalogAttributes.hpp"
#include "shell/ReportLog.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

using rapidjson::Value;

bool hasKind(const Value& value, const char* kind) {
    // The kinds differ in their first letter; the whole word is compared once.
    const auto is = [kind](const char* word) { return std::strcmp(kind, word) == 0; };
    switch (kind[0]) {
    case 's':
        return is("string") ? value.IsString() : true;
    case 'b':
        return is("bool") ? value.IsBool() : true;
    case 'i':
        return is("int") ? value.IsInt() : true;
    case 'u':
        return is("uint") ? value.IsUint() : true;
    case 'd':
        return is("double") ? value.IsDouble() : true;
    case 'f':
        return is("float") ? value.IsFloat() : true;
    case 'n':
        return is("number") ? value.IsNumber() : true;
    case 'o':
        return is("object") ? value.IsObject() : true;
    case 'a':
        return is("array") ? value.IsArray() : true;
    default:
        return true; // a kind of no check: the member need only exist
    }
}

template <size_t N> bool verify(const Value& value, const char* const (&checks)[N]) {
    return verifyObject(value, const_cast<char const**>(checks), N);
}

constexpr const char* kBaseChecks[] = {"subtype", "uint", "name", "string", "flags", "int"};
constexpr const char* kVectorChecks[] = {
    "bitPattern",   "string", "hXSpac",        "number", "hYSpac",        "number", "hAngle",       "number",
    "linNumb",      "int",    "percent",       "number", "textureStatus", "int",    "textureXSize", "number",
    "textureYSize", "number", "textureRotAng", "number", "noLineParts",   "int",    "lines",        "array"};
constexpr const char* kLineChecks[] = {"lFreq",     "number", "lDir",     "number", "lOffsetLine", "number",
                                       "lOffsetX",  "number", "lOffsetY", "number", "lPartNumb",   "int",
                                       "lPartOffs", "int",    "parts",    "array"};
constexpr const char* kSymbolChecks[] = {
    "bitPattern",    "string", "hXSpac",        "number", "hYSpac",       "number", "hAngle",       "number",
    "linNumb",       "int",    "hotNumb",       "int",    "arcNumb",      "int",    "filNumb",      "int",
    "percent",       "number", "textureStatus", "int",    "textureXSize", "number", "textureYSize", "number",
    "textureRotAng", "number", "hotspots",      "array",  "lineItems",    "array",  "arcs",         "array",
    "noCoords",      "int",    "noSubPolys",    "int",    "noPolyArcs",   "int",    "fills",        "array",
    "C1X",           "number", "C1Y",           "number", "C2X",          "number", "C2Y",          "number"};
constexpr const char* kPointChecks[] = {"x", "number", "y", "number"};
constexpr const char* kSymbolLineChecks[] = {"begCX", "number", "begCY", "number",
                                             "endCX", "number", "endCY", "number"};
constexpr const char* kSymbolArcChecks[] = {"begCX",  "number", "begCY",  "number", "origCX",
                                            "number", "origCY", "number", "angle",  "number"};
constexpr const char* kPolygonChecks[] = {"coords",  "array", "subPolys",  "array", "subArcs", "array",
                                          "nCoords", "int",   "nSubPolys", "int",   "nArcs",   "int"};
constexpr const char* kSubPolyChecks[] = {"SubPolys", "int"};
constexpr const char* kPolyArcChecks[] = {"begIndex", "int", "endIndex", "int", "arcAngle", "double"};

constexpr const char* kSubtypeLabels[] = {"Fill_Vector", "FillSymbol",         "FillSolid",
                                          "FillEmpty",   "FillLinearGradient", "FillRadialGradient",
                                          "FillImage"};

constexpr double kDegreesToRadians = 0.017453292519943295;

// The fill record, its tables, and whether a table has been allocated yet.
struct FillBuild {
    API_Attribute attr;
    API_AttributeDef defs;
    bool tablesAllocated = false;

    FillBuild() {
        BNFillMemory(&attr, static_cast<GSSize>(sizeof attr), 0);
        BNFillMemory(&defs, static_cast<GSSize>(sizeof defs), 0);
    }
    FillBuild(const FillBuild&) = delete;
    FillBuild& operator=(const FillBuild&) = delete;
    // Tables of a refused description are released here.
    ~FillBuild() {
        if (tablesAllocated)
            ACAPI_DisposeAttrDefsHdls(&defs);
    }

    // A zero-filled table of `count` entries. False, with nothing allocated, for a negative
    // count, a byte size beyond the host's 32-bit signed sizes, or no memory.
    template <typename T> bool allocate(T**& table, Int32 count, const char* what) {
        if (count < 0) {
            WriteReport("Error: Fill table %s has a negative count %d", what, static_cast<int>(count));
            return false;
        }
        const Int64 bytes = static_cast<Int64>(count) * static_cast<Int64>(sizeof(T));
        if (bytes > INT32_MAX) {
            WriteReport("Error: Fill table %s of %d entries is too large", what, static_cast<int>(count));
            return false;
        }
        GSHandle handle = BMAllocateHandle(static_cast<GSSize>(bytes), ALLCLEAR, 0);
        if (handle == nullptr) {
            WriteReport("Error: No memory for the fill table %s", what);
            return false;
        }
        table = reinterpret_cast<T**>(handle);
        tablesAllocated = true;
        return true;
    }
};

// A count member that must not be negative, that asks for at most FillTableSlack entries
// more than the `given` items of the description, and whose table must be allocatable.
bool countFits(Int32 count, size_t entrySize, Int64 given, const char* what) {
    if (count < 0) {
        WriteReport("Error: Fill table %s has a negative count %d", what, static_cast<int>(count));
        return false;
    }
    if (count > given + FillTableSlack ||
        static_cast<Int64>(count) * static_cast<Int64>(entrySize) > INT32_MAX) {
        WriteReport("Error: Fill table %s of %d entries is too large", what, static_cast<int>(count));
        return false;
    }
    return true;
}

// The items of the array member `name` over the objects of `items`; other items give none.
Int64 memberItems(const Value& items, const char* name) {
    Int64 n = 0;
    for (const Value& item : items.GetArray()) {
        if (!item.IsObject())
            continue;
        const auto member = item.FindMember(name);
        if (member != item.MemberEnd() && member->value.IsArray())
            n += member->value.Size();
    }
    return n;
}

// An array that may hold at most `limit` items.
bool itemsFit(const Value& array, Int64 limit, const char* what) {
    if (static_cast<Int64>(array.Size()) > limit) {
        WriteReport("Error: Fill member %s has more items than its count", what);
        return false;
    }
    return true;
}

// The bit pattern text read as "%llx": byte k holds bits 8k to 8k+7.
void setBitPattern(const Value& text, API_Pattern& pattern) {
    const UInt64 bits = std::strtoull(text.GetString(), nullptr, 16);
    for (int k = 0; k < 8; ++k)
        pattern.patt[k] = static_cast<unsigned char>((bits >> (8 * k)) & 0xFF);
}

// The fields shared by the vector and the symbol fill.
void setCommonFields(const Value& d, API_FillType& fill) {
    setBitPattern(d["bitPattern"], fill.bitPat);
    fill.hXSpac = d["hXSpac"].GetDouble();
    fill.hYSpac = d["hYSpac"].GetDouble();
    fill.hAngle = d["hAngle"].GetDouble() * kDegreesToRadians;
    fill.linNumb = d["linNumb"].GetInt();
    fill.percent = d["percent"].GetDouble();
    fill.textureStatus = static_cast<short>(static_cast<UInt16>(d["textureStatus"].GetInt()));
    fill.textureXSize = d["textureXSize"].GetDouble();
    fill.textureYSize = d["textureYSize"].GetDouble();
    fill.textureRotAng = d["textureRotAng"].GetDouble();
}

API_Coord coordOf(const Value& item, const char* x, const char* y) {
    return API_Coord{item[x].GetDouble(), item[y].GetDouble()};
}

bool readVectorFill(const Value& d, FillBuild& build) {
    WriteReport("Fill_Vector");
    if (!verify(d, kVectorChecks))
        return false;
    API_FillType& fill = build.attr.filltype;
    setCommonFields(d, fill);
    const Int32 noLineParts = d["noLineParts"].GetInt();
    const Value& lines = d["lines"];
    if (!countFits(fill.linNumb, sizeof(API_FillLine), lines.Size(), "lines") ||
        !countFits(noLineParts, sizeof(double), memberItems(lines, "parts"), "parts") ||
        !itemsFit(lines, fill.linNumb, "lines"))
        return false;
    if (!build.allocate(build.defs.fill_lineItems, fill.linNumb, "lines") ||
        !build.allocate(build.defs.fill_lineLength, noLineParts, "parts"))
        return false;

    for (rapidjson::SizeType i = 0; i < lines.Size(); ++i) {
        const Value& line = lines[i];
        if (!verify(line, kLineChecks))
            return false;
        API_FillLine& record = (*build.defs.fill_lineItems)[i];
        record.lFreq = line["lFreq"].GetDouble();
        record.lDir = line["lDir"].GetDouble();
        record.lOffsetLine = line["lOffsetLine"].GetDouble();
        record.lOffset = coordOf(line, "lOffsetX", "lOffsetY");
        record.lPartNumb = static_cast<short>(static_cast<UInt16>(line["lPartNumb"].GetInt()));
        record.lPartOffs = static_cast<Int16>(static_cast<UInt16>(line["lPartOffs"].GetInt()));
        if (record.lPartNumb == 0)
            continue;
        for (const Value& part : line["parts"].GetArray()) {
            if (!part.IsArray() || part.Size() < 2 || !part[0].IsInt() || !part[1].IsNumber())
                return false;
            const Int32 index = part[0].GetInt();
            if (index < 0 || index >= noLineParts) {
                WriteReport("Error: Line part index %d is outside the table", static_cast<int>(index));
                return false;
            }
            (*build.defs.fill_lineLength)[index] = part[1].GetDouble();
        }
    }
    return true;
}

// Items of one symbol-fill array into its table (allocated only for a count above 0).
template <typename T, size_t N, typename Store>
bool readSymbolItems(const Value& items, Int32 count, T**& table, const char* const (&checks)[N],
                     const char* what, FillBuild& build, Store store) {
    if (!itemsFit(items, count, what))
        return false;
    if (count > 0 && !build.allocate(table, count, what))
        return false;
    for (rapidjson::SizeType k = 0; k < items.Size(); ++k) {
        if (!verify(items[k], checks))
            return false;
        store(items[k], (*table)[k]);
    }
    return true;
}

// Items of one polygon's array into a shared table, from entry `offset` on.
template <typename T, size_t N, typename Store>
bool readPolygonItems(const Value& items, Int64& offset, Int32 count, T** table,
                      const char* const (&checks)[N], const char* what, Store store) {
    if (offset + static_cast<Int64>(items.Size()) > count) {
        WriteReport("Error: Fill member %s has more items than its count", what);
        return false;
    }
    for (rapidjson::SizeType j = 0; j < items.Size(); ++j) {
        if (!verify(items[j], checks))
            return false;
        store(items[j], (*table)[offset + j]);
    }
    offset += items.Size();
    return true;
}

bool readSymbolFill(const Value& d, FillBuild& build) {
    WriteReport("FillSymbol");
    if (!verify(d, kSymbolChecks))
        return false;
    API_FillType& fill = build.attr.filltype;
    API_AttributeDef& defs = build.defs;
    setCommonFields(d, fill);
    fill.hotNumb = d["hotNumb"].GetInt();
    fill.arcNumb = d["arcNumb"].GetInt();
    fill.filNumb = d["filNumb"].GetInt();
    const Value& fills = d["fills"];
    if (!countFits(fill.linNumb, sizeof(API_SFill_Line), d["lineItems"].Size(), "lineItems") ||
        !countFits(fill.hotNumb, sizeof(API_Coord), d["hotspots"].Size(), "hotspots") ||
        !countFits(fill.arcNumb, sizeof(API_SFill_Arc), d["arcs"].Size(), "arcs") ||
        !countFits(fill.filNumb, sizeof(API_SFill_SolidFill), fills.Size(), "fills"))
        return false;

    if (!readSymbolItems(d["hotspots"], fill.hotNumb, defs.sfill_HotSpots, kPointChecks, "hotspots", build,
                         [](const Value& v, API_Coord& c) { c = coordOf(v, "x", "y"); }) ||
        !readSymbolItems(d["lineItems"], fill.linNumb, defs.sfill_Lines, kSymbolLineChecks, "lineItems",
                         build,
                         [](const Value& v, API_SFill_Line& l) {
                             l.lineBeg = coordOf(v, "begCX", "begCY");
                             l.lineEnd = coordOf(v, "endCX", "endCY");
                         }) ||
        !readSymbolItems(d["arcs"], fill.arcNumb, defs.sfill_Arcs, kSymbolArcChecks, "arcs", build,
                         [](const Value& v, API_SFill_Arc& a) {
                             a.begC = coordOf(v, "begCX", "begCY");
                             a.origC = coordOf(v, "origCX", "origCY");
                             a.angle = v["angle"].GetDouble();
                         }))
        return false;

    const Int32 noCoords = d["noCoords"].GetInt();
    const Int32 noSubPolys = d["noSubPolys"].GetInt();
    const Int32 noPolyArcs = d["noPolyArcs"].GetInt();
    if (!countFits(noCoords, sizeof(API_Coord), memberItems(fills, "coords"), "coords") ||
        !countFits(noSubPolys, sizeof(Int32), memberItems(fills, "subPolys"), "subPolys") ||
        !countFits(noPolyArcs, sizeof(API_PolyArc), memberItems(fills, "subArcs"), "subArcs") ||
        !itemsFit(fills, fill.filNumb, "fills"))
        return false;
    if ((fill.filNumb > 0 && !build.allocate(defs.sfill_SolidFills, fill.filNumb, "fills")) ||
        !build.allocate(defs.sfill_SolidFill_Coords, noCoords, "coords") ||
        !build.allocate(defs.sfill_SolidFill_SubPolys, noSubPolys, "subPolys") ||
        !build.allocate(defs.sfill_SolidFill_PolyArcs, noPolyArcs, "subArcs"))
        return false;

    Int64 c = 0;
    Int64 s = 0;
    Int64 a = 0;
    for (rapidjson::SizeType k = 0; k < fills.Size(); ++k) {
        const Value& polygon = fills[k];
        if (!verify(polygon, kPolygonChecks))
            return false;
        API_SFill_SolidFill& record = (*defs.sfill_SolidFills)[k];
        record.nCoords = polygon["nCoords"].GetInt();
        record.nSubPolys = polygon["nSubPolys"].GetInt();
        record.nArcs = polygon["nArcs"].GetInt();
        if (!readPolygonItems(polygon["coords"], c, noCoords, defs.sfill_SolidFill_Coords, kPointChecks,
                              "coords", [](const Value& v, API_Coord& p) { p = coordOf(v, "x", "y"); }) ||
            !readPolygonItems(polygon["subPolys"], s, noSubPolys, defs.sfill_SolidFill_SubPolys,
                              kSubPolyChecks, "subPolys",
                              [](const Value& v, Int32& e) { e = v["SubPolys"].GetInt(); }) ||
            !readPolygonItems(polygon["subArcs"], a, noPolyArcs, defs.sfill_SolidFill_PolyArcs,
                              kPolyArcChecks, "subArcs", [](const Value& v, API_PolyArc& arc) {
                                  arc.begIndex = v["begIndex"].GetInt();
                                  arc.endIndex = v["endIndex"].GetInt();
                                  arc.arcAngle = v["arcAngle"].GetDouble();
                              }))
            return false;
    }

    fill.c1 = coordOf(d, "C1X", "C1Y");
    fill.c2 = coordOf(d, "C2X", "C2Y");
    return true;
}

} // namespace

bool verifyObject(const rapidjson::Value& value, char const** checkList, unsigned long count) {
    if (!value.IsObject())
        return false;
    if (checkList == nullptr)
        return count == 0;
    for (unsigned long i = 0; i < count; i += 2) {
        const char* name = checkList[i];
        const char* kind = i + 1 < count ? checkList[i + 1] : nullptr;
        if (name == nullptr)
            return false;
        const auto member = value.FindMember(name);
        if (member == value.MemberEnd()) {
            WriteReport("Missing required attrib: %s", name);
            return false;
        }
        if (kind != nullptr && !hasKind(member->value, kind)) {
            WriteReport("Error: Property %s does not meet the need of being %s", name, kind);
            return false;
        }
    }
    return true;
}

bool loadFill(const rapidjson::Value& description) {
    if (!verify(description, kBaseChecks))
        return false;
    FillBuild build;
    API_Attr_Head& head = build.attr.header;
    head.typeID = API_FilltypeID;
    const GS::UniString name = IPC_ZUL44_::toReencodedString(description["name"].GetString());
    const GS::UniString::CStr nameBytes = IPC_ZUL44_::toHostBytes(name);
    if (!IPC_ZUL44_::acceptAttributeName(nameBytes))
        return false;
    IPC_ZUL44_::copyAttributeName(nameBytes, head);
    const unsigned subtype = description["subtype"].GetUint();
    if (subtype < std::size(kSubtypeLabels))
        build.attr.filltype.subType = static_cast<API_FillSubtype>(subtype);
    head.flags = static_cast<short>(static_cast<UInt16>(description["flags"].GetInt()));
    WriteReport("CreateFill \"%s\".", nameBytes.Get());

    bool read = false;
    if (subtype == 0u) {
        read = readVectorFill(description, build);
    } else if (subtype == 1u) {
        read = readSymbolFill(description, build);
    } else if (subtype < std::size(kSubtypeLabels)) {
        WriteReport("%s", kSubtypeLabels[subtype]);
    }
    if (!read)
        return false;

    GSErrCode err = ACAPI_Attribute_Create(&build.attr, &build.defs);
    ACAPI_DisposeAttrDefsHdls(&build.defs);
    build.tablesAllocated = false;
    if (err == APIERR_ATTREXIST)
        err = NoError;
    WriteReport_End(err);
    return err == NoError;
}
