// The project's attributes: pens, fills, composite structures, surfaces and building
// materials, by kind and index, with names unique per kind. Version neutral: the adapter
// of each host version converts the kit's records to and from these.
//
// Indices start at 1 and are never reused: a deleted attribute leaves a gap, and the count
// of a kind is the highest index it has handed out. A new project has the default pens of
// defaultPens().
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zulhost {

enum class AttrKind { Pen = 0, Fill, Composite, Surface, BuildingMaterial };
constexpr size_t AttrKindCount = 5;
// "pens", "fills", "composites", "surfaces", "buildingMaterials": the dump's section names.
const char* attrKindName(AttrKind kind);

struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

struct PenData {
    Rgb color;
    double width = 0.0;
};

struct HatchLine {
    double frequency = 0.0;
    double direction = 0.0;
    double offsetLine = 0.0;
    Point2 offset;
    Int32 partCount = 0;
    Int32 firstPart = 0;
};

struct SymbolLine {
    Point2 begin;
    Point2 end;
};

struct SymbolArc {
    Point2 begin;
    Point2 origin;
    double angle = 0.0;
};

struct SolidPolygon {
    Int32 nCoords = 0;
    Int32 nSubPolys = 0;
    Int32 nArcs = 0;
};

struct PolygonArc {
    Int32 begIndex = 0;
    Int32 endIndex = 0;
    double arcAngle = 0.0;
};

struct FillData {
    Int32 subtype = 0;
    std::array<UInt8, 8> bitPattern{};
    double xSpacing = 0.0;
    double ySpacing = 0.0;
    double angle = 0.0;
    Int32 lineCount = 0;
    Int32 hotSpotCount = 0;
    Int32 arcCount = 0;
    Int32 polygonCount = 0;
    double percent = 0.0;
    Int32 textureStatus = 0;
    double textureXSize = 0.0;
    double textureYSize = 0.0;
    double textureRotation = 0.0;
    Point2 c1;
    Point2 c2;
    // The tables of the definitions record, each as long as the handle the add-on gave;
    // absent (null in the dump) when it gave none, empty for a handle of 0 entries.
    std::optional<std::vector<HatchLine>> hatchLines;
    std::optional<std::vector<double>> lineParts;
    std::optional<std::vector<Point2>> hotSpots;
    std::optional<std::vector<SymbolLine>> symbolLines;
    std::optional<std::vector<SymbolArc>> symbolArcs;
    std::optional<std::vector<SolidPolygon>> polygons;
    std::optional<std::vector<Point2>> polygonCoords;
    std::optional<std::vector<Int32>> subPolygons;
    std::optional<std::vector<PolygonArc>> polygonArcs;
};

struct SurfaceData {
    Int32 mtype = 0;
    Int32 collisionGroup = 0;
    Int32 ambient = 0;
    Int32 diffuse = 0;
    Int32 specular = 0;
    Int32 transparency = 0;
    Int32 shine = 0;
    Int32 transparencyAttenuation = 0;
    Int32 emissionAttenuation = 0;
    Rgb surfaceColor;
    Rgb specularColor;
    Rgb emissionColor;
    Int32 fill = 0;
    Int32 fillColor = 0;
    Int32 texturePixelFlags = 0;
};

struct BuildingMaterialData {
    std::string id;
    std::string manufacturer;
    std::string description;
    Int32 connectionPriority = 0; // the element priority, as converted by 'U2EP'
    Int32 cutFill = 0;
    Int32 cutFillPen = 0;
    Int32 cutFillBackgroundPen = 0;
    Int32 cutSurface = 0;
    Int32 cutFillOrientation = 0;
    double thermalConductivity = 0.0;
    double density = 0.0;
    double heatCapacity = 0.0;
    bool showUncutLines = false;
    bool noCollisionDetection = false;
};

// A skin of a composite structure.
struct CompositeSkin {
    Int32 buildingMaterial = 0;
    Int32 framePen = 0;
    Int32 flagBits = 0;
    double thickness = 0.0;
};

struct CompositeLine {
    Int32 lineType = 0;
    Int32 linePen = 0;
};

struct CompositeData {
    double totalThickness = 0.0;
    Int32 skinCount = 0;
    std::vector<CompositeSkin> skins;
    std::vector<CompositeLine> lines;
};

using AttributeData = std::variant<PenData, FillData, CompositeData, SurfaceData, BuildingMaterialData>;

struct Attribute {
    AttrKind kind = AttrKind::Pen;
    Int32 index = 0;
    Int32 flags = 0;
    std::string name; // bytes as the header carries them
    AttributeData data;
};

// The data alternative of a kind, default constructed.
AttributeData defaultData(AttrKind kind);

// A table handle of an attribute definitions record that the add-on handed over.
struct DefinitionHandle {
    std::string call; // the ACAPI call that received it
    std::string what; // the record's field
    const void* handle = nullptr;
    UInt64 serial = 0;
};

class AttributeStore {
public:
    // Eight pens: 1 black, 2 red, 3 green, 4 blue, 5 yellow, 6 cyan, 7 magenta, 8 white.
    AttributeStore();

    static std::vector<Attribute> defaultPens();

    const Attribute* find(AttrKind kind, Int32 index) const;
    Attribute* find(AttrKind kind, Int32 index);
    // Names are compared byte for byte; an empty name is never found.
    const Attribute* findByName(AttrKind kind, const std::string& name) const;
    // Indices below the next free one that no longer hold an attribute.
    bool wasDeleted(AttrKind kind, Int32 index) const;
    // The highest index handed out so far (deleted ones included).
    Int32 count(AttrKind kind) const;
    Int32 nextIndex(AttrKind kind) const;

    enum class AddResult { Added, NameTaken, BadName };
    // Gives `attr` the next index of its kind. NameTaken: `index` receives the holder's.
    AddResult add(Attribute attr, Int32* index);
    bool remove(AttrKind kind, Int32 index);

    // Scenario pens: sets (or makes) pen `index`; clears every pen.
    void setPen(Int32 index, const Rgb& color);
    void clearPens();

    // Every attribute of a kind, by index.
    std::vector<const Attribute*> all(AttrKind kind) const;

    // Definition handles handed over in a creation, and their release through the disposal
    // call. Those never released are listed in the dump.
    void noteDefinitionHandle(DefinitionHandle handle);
    // True when the handle was noted (and is now forgotten).
    bool noteDefinitionReleased(const void* handle, UInt64 serial);
    const std::vector<DefinitionHandle>& unreleasedDefinitions() const { return definitions_; }

    // Dump section "attributes" of the project document, and its reading back.
    void toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc) const;
    bool fromJson(const rapidjson::Value& in, std::string* error);

private:
    struct Table {
        std::map<Int32, Attribute> byIndex;
        std::unordered_map<std::string, Int32> byName;
        Int32 next = 1;
    };
    Table& table(AttrKind kind) { return tables_[static_cast<size_t>(kind)]; }
    const Table& table(AttrKind kind) const { return tables_[static_cast<size_t>(kind)]; }
    void insert(Attribute attr);

    std::array<Table, AttrKindCount> tables_;
    std::vector<DefinitionHandle> definitions_;
};

} // namespace zulhost
