#include "catalog/FillPattern.hpp"

#include "ACAPinc.h"
#include "catalog/CatalogAttributes.hpp"
#include "shell/ReportLog.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

using rapidjson::Value;

// The kinds a member may be asked to have; Any for a kind name of no check.
enum class Kind { String, Bool, Int, Uint, Double, Float, Number, Object, Array, Any };

// Kind names are compared whole (length and every byte).
constexpr Kind kindNamed(std::string_view name) {
    constexpr std::pair<std::string_view, Kind> kinds[] = {
        {"string", Kind::String}, {"bool", Kind::Bool},     {"int", Kind::Int},
        {"uint", Kind::Uint},     {"double", Kind::Double}, {"float", Kind::Float},
        {"number", Kind::Number}, {"object", Kind::Object}, {"array", Kind::Array}};
    for (const auto& [text, kind] : kinds) {
        if (text == name)
            return kind;
    }
    return Kind::Any; // the member need only exist
}

bool hasKind(const Value& value, Kind kind) {
    switch (kind) {
    case Kind::String:
        return value.IsString();
    case Kind::Bool:
        return value.IsBool();
    case Kind::Int:
        return value.IsInt();
    case Kind::Uint:
        return value.IsUint();
    case Kind::Double:
        return value.IsDouble();
    case Kind::Float:
        return value.IsFloat();
    case Kind::Number:
        return value.IsNumber();
    case Kind::Object:
        return value.IsObject();
    case Kind::Array:
        return value.IsArray();
    case Kind::Any:
        break;
    }
    return true;
}

template <Kind K> bool hasKind(const Value& value) {
    if constexpr (K == Kind::Number)
        return value.IsNumber();
    else if constexpr (K == Kind::Int)
        return value.IsInt();
    else if constexpr (K == Kind::Array)
        return value.IsArray();
    else
        return hasKind(value, K);
}

// One check of a list, on the member already looked up (null when missing). Logs the failure.
bool meetsCheck(const char* name, const char* kindName, Kind kind, const Value* member) {
    if (member == nullptr) {
        WriteReport("Missing required attrib: %s", name);
        return false;
    }
    if (!hasKind(*member, kind)) {
        WriteReport("Error: Property %s does not meet the need of being %s", name, kindName);
        return false;
    }
    return true;
}

// A member name and the kind it must have.
struct Check {
    std::string_view name;
    const char* kindName;
    Kind kind;
    constexpr Check(const char* member, const char* kindText)
        : name(member), kindName(kindText), kind(kindNamed(kindText)) {}
};

template <size_t N> constexpr bool distinctNames(const Check (&checks)[N]) {
    for (size_t i = 0; i < N; ++i) {
        for (size_t j = i + 1; j < N; ++j) {
            if (checks[i].name == checks[j].name)
                return false;
        }
    }
    return true;
}

// Member names are short: compared byte by byte, the length first.
inline bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

// The `L` bytes at `a` equal those of `b`, read as at most two words each (overlapping when
// `L` is no word size), so that a constant `b` needs no call to memcmp.
template <size_t L> bool sameBytes(const char* a, const char* b) {
    const auto word = [](const char* p, auto w) {
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if constexpr (L == 0) {
        return true;
    } else if constexpr (L == 1) {
        return a[0] == b[0];
    } else if constexpr (L < 4) {
        return word(a, UInt16{}) == word(b, UInt16{}) &&
               word(a + L - 2, UInt16{}) == word(b + L - 2, UInt16{});
    } else if constexpr (L < 8) {
        return word(a, UInt32{}) == word(b, UInt32{}) &&
               word(a + L - 4, UInt32{}) == word(b + L - 4, UInt32{});
    } else if constexpr (L <= 16) {
        return word(a, UInt64{}) == word(b, UInt64{}) &&
               word(a + L - 8, UInt64{}) == word(b + L - 8, UInt64{});
    } else {
        return word(a, UInt64{}) == word(b, UInt64{}) && sameBytes<L - 8>(a + 8, b + 8);
    }
}

// A member name as a template argument.
template <size_t L> struct Name {
    char text[L]{};
    consteval Name(const char (&s)[L]) {
        for (size_t i = 0; i < L; ++i)
            text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, L - 1}; }
};

// The place of member `name` in a check list; a name the list lacks does not compile.
template <size_t N> consteval size_t indexIn(const Check (&list)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i) {
        if (list[i].name == name)
            return i;
    }
    throw "a member that the check list does not name";
}

// The members of an object that a check list names (its first N), each looked up once: the
// first member of each name, found in one pass over the object's members (which usually
// come in the list's order), checked as verifyObject checks them and then read by name.
template <const auto& List, size_t N = std::size(List)> class Members {
public:
    static_assert(distinctNames(List), "a check list names each member once");
    static_assert(N <= std::size(List));

    // True when `value` is an object holding every member of the list, each of its kind;
    // else logs the first failure, as verifyObject does.
    bool read(const Value& value) {
        return (value.IsObject() && readInOrder(value, std::make_index_sequence<N>{})) || readAny(value);
    }

    // Finds the list's members in `value`, unchecked; false when it is no object.
    bool find(const Value& value) {
        if (!value.IsObject())
            return false;
        if (!inOrder(value, std::make_index_sequence<N>{}))
            findAny(value);
        return true;
    }

    // A member of the list, after a successful read.
    template <Name M> const Value& get() const { return *found_[position<M>()]; }

    // The items of member M when it is an array, else 0; after find.
    template <Name M> Int64 arrayItems() const {
        const Value* member = found_[position<M>()];
        return member != nullptr && member->IsArray() ? member->Size() : 0;
    }

private:
    // The usual case in one go: the object begins with the list's members in the list's
    // order, each of its kind.
    template <size_t... I> bool readInOrder(const Value& value, std::index_sequence<I...>) {
        if (value.MemberCount() < N)
            return false;
        const auto members = value.MemberBegin();
        if (!((named<I>(members[I].name) && hasKind<List[I].kind>(members[I].value)) && ...))
            return false;
        ((found_[I] = &members[I].value), ...);
        return true;
    }
    // Any other case, its first failure logged.
    [[gnu::noinline]] bool readAny(const Value& value) {
        return find(value) && checkAll(std::make_index_sequence<N>{});
    }
    // The object begins with the list's members in the list's order. Each is then the first
    // of its name, the names being distinct.
    template <size_t... I> bool inOrder(const Value& value, std::index_sequence<I...>) {
        if (value.MemberCount() < N)
            return false;
        const auto members = value.MemberBegin();
        if (!(named<I>(members[I].name) && ...))
            return false;
        ((found_[I] = &members[I].value), ...);
        return true;
    }
    template <size_t I> static bool named(const Value& name) {
        constexpr std::string_view wanted = List[I].name;
        return name.GetStringLength() == wanted.size() &&
               sameBytes<wanted.size()>(name.GetString(), wanted.data());
    }
    // Any order: one pass over the members, the first of each name kept.
    [[gnu::noinline]] void findAny(const Value& value) {
        found_.fill(nullptr);
        size_t next = 0;
        for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m) {
            const std::string_view name(m->name.GetString(), m->name.GetStringLength());
            const size_t i = next < N && sameName(List[next].name, name) ? next : indexOf(name);
            if (i == N)
                continue;
            if (found_[i] == nullptr)
                found_[i] = &m->value;
            next = i + 1;
        }
    }
    // The checks in the list's order, up to the first failure, which is logged.
    template <size_t... I> bool checkAll(std::index_sequence<I...>) const { return (meets<I>() && ...); }
    template <size_t I> bool meets() const {
        constexpr Check check = List[I];
        if (found_[I] != nullptr && hasKind<check.kind>(*found_[I]))
            return true;
        return meetsCheck(check.name.data(), check.kindName, check.kind, found_[I]);
    }

    static size_t indexOf(std::string_view name) {
        size_t i = 0;
        while (i < N && !sameName(List[i].name, name))
            ++i;
        return i;
    }
    template <Name M> static consteval size_t position() {
        constexpr size_t i = indexIn(List, M.view());
        static_assert(i < N, "a member beyond the ones looked for");
        return i;
    }

    std::array<const Value*, N> found_{};
};

constexpr Check kBaseChecks[] = {{"subtype", "uint"}, {"name", "string"}, {"flags", "int"}};
constexpr Check kVectorChecks[] = {
    {"bitPattern", "string"},    {"hXSpac", "number"},       {"hYSpac", "number"},
    {"hAngle", "number"},        {"linNumb", "int"},         {"percent", "number"},
    {"textureStatus", "int"},    {"textureXSize", "number"}, {"textureYSize", "number"},
    {"textureRotAng", "number"}, {"noLineParts", "int"},     {"lines", "array"}};
constexpr Check kLineChecks[] = {{"lFreq", "number"},    {"lDir", "number"},     {"lOffsetLine", "number"},
                                 {"lOffsetX", "number"}, {"lOffsetY", "number"}, {"lPartNumb", "int"},
                                 {"lPartOffs", "int"},   {"parts", "array"}};
constexpr Check kSymbolChecks[] = {
    {"bitPattern", "string"},    {"hXSpac", "number"},       {"hYSpac", "number"},
    {"hAngle", "number"},        {"linNumb", "int"},         {"hotNumb", "int"},
    {"arcNumb", "int"},          {"filNumb", "int"},         {"percent", "number"},
    {"textureStatus", "int"},    {"textureXSize", "number"}, {"textureYSize", "number"},
    {"textureRotAng", "number"}, {"hotspots", "array"},      {"lineItems", "array"},
    {"arcs", "array"},           {"noCoords", "int"},        {"noSubPolys", "int"},
    {"noPolyArcs", "int"},       {"fills", "array"},         {"C1X", "number"},
    {"C1Y", "number"},           {"C2X", "number"},          {"C2Y", "number"}};
constexpr Check kPointChecks[] = {{"x", "number"}, {"y", "number"}};
constexpr Check kSymbolLineChecks[] = {
    {"begCX", "number"}, {"begCY", "number"}, {"endCX", "number"}, {"endCY", "number"}};
constexpr Check kSymbolArcChecks[] = {{"begCX", "number"},
                                      {"begCY", "number"},
                                      {"origCX", "number"},
                                      {"origCY", "number"},
                                      {"angle", "number"}};
constexpr Check kPolygonChecks[] = {{"coords", "array"}, {"subPolys", "array"}, {"subArcs", "array"},
                                    {"nCoords", "int"},  {"nSubPolys", "int"},  {"nArcs", "int"}};
constexpr Check kSubPolyChecks[] = {{"SubPolys", "int"}};
constexpr Check kPolyArcChecks[] = {{"begIndex", "int"}, {"endIndex", "int"}, {"arcAngle", "double"}};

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

// The items of the array members M... over the objects of `items`, each member found as
// the check list finds it (the first of its name); other items and members give none. Only
// the list's members up to the last of M are looked for.
template <const auto& List, Name... M> std::array<Int64, sizeof...(M)> memberItems(const Value& items) {
    std::array<Int64, sizeof...(M)> n{};
    Members<List, 1 + std::max({indexIn(List, M.view())...})> item;
    for (const Value& element : items.GetArray()) {
        if (!item.find(element))
            continue;
        size_t k = 0;
        ((n[k++] += item.template arrayItems<M>()), ...);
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
template <const auto& List> void setCommonFields(const Members<List>& d, API_FillType& fill) {
    setBitPattern(d.template get<"bitPattern">(), fill.bitPat);
    fill.hXSpac = d.template get<"hXSpac">().GetDouble();
    fill.hYSpac = d.template get<"hYSpac">().GetDouble();
    fill.hAngle = d.template get<"hAngle">().GetDouble() * kDegreesToRadians;
    fill.linNumb = d.template get<"linNumb">().GetInt();
    fill.percent = d.template get<"percent">().GetDouble();
    fill.textureStatus = static_cast<short>(static_cast<UInt16>(d.template get<"textureStatus">().GetInt()));
    fill.textureXSize = d.template get<"textureXSize">().GetDouble();
    fill.textureYSize = d.template get<"textureYSize">().GetDouble();
    fill.textureRotAng = d.template get<"textureRotAng">().GetDouble();
}

template <Name X, Name Y, const auto& List> API_Coord coordOf(const Members<List>& item) {
    return API_Coord{item.template get<X>().GetDouble(), item.template get<Y>().GetDouble()};
}

bool readVectorFill(const Value& description, FillBuild& build) {
    WriteReport("Fill_Vector");
    Members<kVectorChecks> d;
    if (!d.read(description))
        return false;
    API_FillType& fill = build.attr.filltype;
    setCommonFields(d, fill);
    const Int32 noLineParts = d.get<"noLineParts">().GetInt();
    const Value& lines = d.get<"lines">();
    if (!countFits(fill.linNumb, sizeof(API_FillLine), lines.Size(), "lines") ||
        !countFits(noLineParts, sizeof(double), memberItems<kLineChecks, "parts">(lines)[0], "parts") ||
        !itemsFit(lines, fill.linNumb, "lines"))
        return false;
    if (!build.allocate(build.defs.fill_lineItems, fill.linNumb, "lines") ||
        !build.allocate(build.defs.fill_lineLength, noLineParts, "parts"))
        return false;

    Members<kLineChecks> line;
    for (rapidjson::SizeType i = 0; i < lines.Size(); ++i) {
        if (!line.read(lines[i]))
            return false;
        API_FillLine& record = (*build.defs.fill_lineItems)[i];
        record.lFreq = line.get<"lFreq">().GetDouble();
        record.lDir = line.get<"lDir">().GetDouble();
        record.lOffsetLine = line.get<"lOffsetLine">().GetDouble();
        record.lOffset = coordOf<"lOffsetX", "lOffsetY">(line);
        record.lPartNumb = static_cast<short>(static_cast<UInt16>(line.get<"lPartNumb">().GetInt()));
        record.lPartOffs = static_cast<Int16>(static_cast<UInt16>(line.get<"lPartOffs">().GetInt()));
        if (record.lPartNumb == 0)
            continue;
        for (const Value& part : line.get<"parts">().GetArray()) {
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

// The items of the array `items`, each checked and stored in turn from `entry` on.
template <const auto& List, typename T, typename Store>
bool readItems(const Value& items, T* entry, Store store) {
    Members<List> item;
    for (const Value& value : items.GetArray()) {
        if (!item.read(value))
            return false;
        store(item, *entry++);
    }
    return true;
}

// Items of one symbol-fill array into its table (allocated only for a count above 0).
template <const auto& List, typename T, typename Store>
bool readSymbolItems(const Value& items, Int32 count, T**& table, const char* what, FillBuild& build,
                     Store store) {
    if (!itemsFit(items, count, what))
        return false;
    if (count > 0 && !build.allocate(table, count, what))
        return false;
    return items.Empty() || readItems<List>(items, *table, store);
}

// Items of one polygon's array into a shared table, from entry `offset` on.
template <const auto& List, typename T, typename Store>
bool readPolygonItems(const Value& items, Int64& offset, Int32 count, T** table, const char* what,
                      Store store) {
    if (offset + static_cast<Int64>(items.Size()) > count) {
        WriteReport("Error: Fill member %s has more items than its count", what);
        return false;
    }
    if (!items.Empty() && !readItems<List>(items, *table + offset, store))
        return false;
    offset += items.Size();
    return true;
}

using Point = Members<kPointChecks>;

bool readSymbolFill(const Value& description, FillBuild& build) {
    WriteReport("FillSymbol");
    Members<kSymbolChecks> d;
    if (!d.read(description))
        return false;
    API_FillType& fill = build.attr.filltype;
    API_AttributeDef& defs = build.defs;
    setCommonFields(d, fill);
    fill.hotNumb = d.get<"hotNumb">().GetInt();
    fill.arcNumb = d.get<"arcNumb">().GetInt();
    fill.filNumb = d.get<"filNumb">().GetInt();
    const Value& hotspots = d.get<"hotspots">();
    const Value& lineItems = d.get<"lineItems">();
    const Value& arcs = d.get<"arcs">();
    const Value& fills = d.get<"fills">();
    if (!countFits(fill.linNumb, sizeof(API_SFill_Line), lineItems.Size(), "lineItems") ||
        !countFits(fill.hotNumb, sizeof(API_Coord), hotspots.Size(), "hotspots") ||
        !countFits(fill.arcNumb, sizeof(API_SFill_Arc), arcs.Size(), "arcs") ||
        !countFits(fill.filNumb, sizeof(API_SFill_SolidFill), fills.Size(), "fills"))
        return false;

    if (!readSymbolItems<kPointChecks>(hotspots, fill.hotNumb, defs.sfill_HotSpots, "hotspots", build,
                                       [](const Point& v, API_Coord& c) { c = coordOf<"x", "y">(v); }) ||
        !readSymbolItems<kSymbolLineChecks>(lineItems, fill.linNumb, defs.sfill_Lines, "lineItems", build,
                                            [](const Members<kSymbolLineChecks>& v, API_SFill_Line& l) {
                                                l.lineBeg = coordOf<"begCX", "begCY">(v);
                                                l.lineEnd = coordOf<"endCX", "endCY">(v);
                                            }) ||
        !readSymbolItems<kSymbolArcChecks>(arcs, fill.arcNumb, defs.sfill_Arcs, "arcs", build,
                                           [](const Members<kSymbolArcChecks>& v, API_SFill_Arc& a) {
                                               a.begC = coordOf<"begCX", "begCY">(v);
                                               a.origC = coordOf<"origCX", "origCY">(v);
                                               a.angle = v.get<"angle">().GetDouble();
                                           }))
        return false;

    const Int32 noCoords = d.get<"noCoords">().GetInt();
    const Int32 noSubPolys = d.get<"noSubPolys">().GetInt();
    const Int32 noPolyArcs = d.get<"noPolyArcs">().GetInt();
    const auto [coords, subPolys, subArcs] =
        memberItems<kPolygonChecks, "coords", "subPolys", "subArcs">(fills);
    if (!countFits(noCoords, sizeof(API_Coord), coords, "coords") ||
        !countFits(noSubPolys, sizeof(Int32), subPolys, "subPolys") ||
        !countFits(noPolyArcs, sizeof(API_PolyArc), subArcs, "subArcs") ||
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
    Members<kPolygonChecks> polygon;
    for (rapidjson::SizeType k = 0; k < fills.Size(); ++k) {
        if (!polygon.read(fills[k]))
            return false;
        API_SFill_SolidFill& record = (*defs.sfill_SolidFills)[k];
        record.nCoords = polygon.get<"nCoords">().GetInt();
        record.nSubPolys = polygon.get<"nSubPolys">().GetInt();
        record.nArcs = polygon.get<"nArcs">().GetInt();
        if (!readPolygonItems<kPointChecks>(polygon.get<"coords">(), c, noCoords, defs.sfill_SolidFill_Coords,
                                            "coords",
                                            [](const Point& v, API_Coord& p) { p = coordOf<"x", "y">(v); }) ||
            !readPolygonItems<kSubPolyChecks>(
                polygon.get<"subPolys">(), s, noSubPolys, defs.sfill_SolidFill_SubPolys, "subPolys",
                [](const Members<kSubPolyChecks>& v, Int32& e) { e = v.get<"SubPolys">().GetInt(); }) ||
            !readPolygonItems<kPolyArcChecks>(polygon.get<"subArcs">(), a, noPolyArcs,
                                              defs.sfill_SolidFill_PolyArcs, "subArcs",
                                              [](const Members<kPolyArcChecks>& v, API_PolyArc& arc) {
                                                  arc.begIndex = v.get<"begIndex">().GetInt();
                                                  arc.endIndex = v.get<"endIndex">().GetInt();
                                                  arc.arcAngle = v.get<"arcAngle">().GetDouble();
                                              }))
            return false;
    }

    fill.c1 = coordOf<"C1X", "C1Y">(d);
    fill.c2 = coordOf<"C2X", "C2Y">(d);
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
        if (!meetsCheck(name, kind, kind != nullptr ? kindNamed(kind) : Kind::Any,
                        member != value.MemberEnd() ? &member->value : nullptr))
            return false;
    }
    return true;
}

bool loadFill(const rapidjson::Value& description) {
    Members<kBaseChecks> base;
    if (!base.read(description))
        return false;
    FillBuild build;
    API_Attr_Head& head = build.attr.header;
    head.typeID = API_FilltypeID;
    const GS::UniString name = IPC_ZUL44_::toReencodedString(base.get<"name">().GetString());
    const GS::UniString::CStr nameBytes = IPC_ZUL44_::toHostBytes(name);
    if (!IPC_ZUL44_::acceptAttributeName(nameBytes))
        return false;
    IPC_ZUL44_::copyAttributeName(nameBytes, head);
    const unsigned subtype = base.get<"subtype">().GetUint();
    if (subtype < std::size(kSubtypeLabels))
        build.attr.filltype.subType = static_cast<API_FillSubtype>(subtype);
    head.flags = static_cast<short>(static_cast<UInt16>(base.get<"flags">().GetInt()));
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
