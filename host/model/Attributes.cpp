/*
 * Keeps numbered and named attributes in one table per kind and turns the whole store into JSON
 * and back. A single template, fields(), lists the members of each record; Writer and Reader are
 * the two visitors passed to it, so dumping and loading share the same keys. Both recurse through
 * toValue and fromValue, which choose a JSON form by C++ type. In the store, insert() keeps the
 * index table, the name table and the next free number in step, and add, setPen, the constructor
 * and fromJson go through it. Numbers of removed attributes stay used up until a table is reset.
 */
#include "Attributes.hpp"

#include <type_traits>

namespace zulhost {
namespace {

using Alloc = rapidjson::Document::AllocatorType;
using Json = rapidjson::Value;

// Indexed by the numeric value of AttrKind, so the order must follow that enumeration. The names
// are also the section keys in the JSON, and renaming one makes fromJson pass over the sections of
// files written before.
constexpr const char* kKindNames[AttrKindCount] = {"pens", "fills", "composites", "surfaces",
                                                   "buildingMaterials"};

// The members of each record, for the dump and its reading back alike.
template <class V, class T> void fields(V& v, T& x) {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_same_v<U, PenData>) {
        v("color", x.color);
        v("width", x.width);
    } else if constexpr (std::is_same_v<U, HatchLine>) {
        v("frequency", x.frequency);
        v("direction", x.direction);
        v("offsetLine", x.offsetLine);
        v("offset", x.offset);
        v("partCount", x.partCount);
        v("firstPart", x.firstPart);
    } else if constexpr (std::is_same_v<U, SymbolLine>) {
        v("begin", x.begin);
        v("end", x.end);
    } else if constexpr (std::is_same_v<U, SymbolArc>) {
        v("begin", x.begin);
        v("origin", x.origin);
        v("angle", x.angle);
    } else if constexpr (std::is_same_v<U, SolidPolygon>) {
        v("nCoords", x.nCoords);
        v("nSubPolys", x.nSubPolys);
        v("nArcs", x.nArcs);
    } else if constexpr (std::is_same_v<U, PolygonArc>) {
        v("begIndex", x.begIndex);
        v("endIndex", x.endIndex);
        v("arcAngle", x.arcAngle);
    } else if constexpr (std::is_same_v<U, FillData>) {
        v("subtype", x.subtype);
        v("bitPattern", x.bitPattern);
        v("xSpacing", x.xSpacing);
        v("ySpacing", x.ySpacing);
        v("angle", x.angle);
        v("lineCount", x.lineCount);
        v("hotSpotCount", x.hotSpotCount);
        v("arcCount", x.arcCount);
        v("polygonCount", x.polygonCount);
        v("percent", x.percent);
        v("textureStatus", x.textureStatus);
        v("textureXSize", x.textureXSize);
        v("textureYSize", x.textureYSize);
        v("textureRotation", x.textureRotation);
        v("c1", x.c1);
        v("c2", x.c2);
        v("hatchLines", x.hatchLines);
        v("lineParts", x.lineParts);
        v("hotSpots", x.hotSpots);
        v("symbolLines", x.symbolLines);
        v("symbolArcs", x.symbolArcs);
        v("polygons", x.polygons);
        v("polygonCoords", x.polygonCoords);
        v("subPolygons", x.subPolygons);
        v("polygonArcs", x.polygonArcs);
    } else if constexpr (std::is_same_v<U, SurfaceData>) {
        v("mtype", x.mtype);
        v("collisionGroup", x.collisionGroup);
        v("ambient", x.ambient);
        v("diffuse", x.diffuse);
        v("specular", x.specular);
        v("transparency", x.transparency);
        v("shine", x.shine);
        v("transparencyAttenuation", x.transparencyAttenuation);
        v("emissionAttenuation", x.emissionAttenuation);
        v("surfaceColor", x.surfaceColor);
        v("specularColor", x.specularColor);
        v("emissionColor", x.emissionColor);
        v("fill", x.fill);
        v("fillColor", x.fillColor);
        v("texturePixelFlags", x.texturePixelFlags);
    } else if constexpr (std::is_same_v<U, BuildingMaterialData>) {
        v("id", x.id);
        v("manufacturer", x.manufacturer);
        v("description", x.description);
        v("connectionPriority", x.connectionPriority);
        v("cutFill", x.cutFill);
        v("cutFillPen", x.cutFillPen);
        v("cutFillBackgroundPen", x.cutFillBackgroundPen);
        v("cutSurface", x.cutSurface);
        v("cutFillOrientation", x.cutFillOrientation);
        v("thermalConductivity", x.thermalConductivity);
        v("density", x.density);
        v("heatCapacity", x.heatCapacity);
        v("showUncutLines", x.showUncutLines);
        v("noCollisionDetection", x.noCollisionDetection);
    } else if constexpr (std::is_same_v<U, CompositeSkin>) {
        v("buildingMaterial", x.buildingMaterial);
        v("framePen", x.framePen);
        v("flagBits", x.flagBits);
        v("thickness", x.thickness);
    } else if constexpr (std::is_same_v<U, CompositeLine>) {
        v("lineType", x.lineType);
        v("linePen", x.linePen);
    } else if constexpr (std::is_same_v<U, CompositeData>) {
        v("totalThickness", x.totalThickness);
        v("skinCount", x.skinCount);
        v("skins", x.skins);
        v("lines", x.lines);
    } else {
        // The condition depends on U, so it fails only when the template is used with a type that
        // has no branch above. A forgotten record thus stops the build instead of being dumped as
        // an empty object.
        static_assert(sizeof(U) == 0, "a record without its members");
    }
}

// These let toValue and fromValue recognise a vector or an optional of whatever element type and
// recurse into the elements.
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// Declared ahead because Writer calls it, while its own definition creates a Writer for nested
// records.
template <class T> Json toValue(const T& x, Alloc& a);

// The visitor for dumping: each call adds one member to `object`. The key is stored by reference
// and not copied, so it must outlive the document, as the string literals in fields() do.
struct Writer {
    Json* object;
    Alloc& alloc;
    template <class T> void operator()(const char* key, const T& x) {
        object->AddMember(rapidjson::StringRef(key), toValue(x, alloc), alloc);
    }
};

template <class T> Json toValue(const T& x, Alloc& a) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Int32> || std::is_same_v<T, bool>) {
        return Json(x);
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Copies the text into the document's allocator, so the JSON does not depend on the store
        // afterwards. The explicit length keeps null bytes inside the text.
        return Json(x.c_str(), static_cast<rapidjson::SizeType>(x.size()), a);
    } else if constexpr (std::is_same_v<T, Rgb>) {
        // Colours and points become plain arrays of fixed length, so pure red is written as [1.0,
        // 0.0, 0.0]; fromValue checks for exactly that length.
        Json out(rapidjson::kArrayType);
        out.PushBack(x.red, a).PushBack(x.green, a).PushBack(x.blue, a);
        return out;
    } else if constexpr (std::is_same_v<T, Point2>) {
        Json out(rapidjson::kArrayType);
        out.PushBack(x.x, a).PushBack(x.y, a);
        return out;
    } else if constexpr (std::is_same_v<T, std::array<UInt8, 8>>) {
        Json out(rapidjson::kArrayType);
        for (UInt8 b : x)
            out.PushBack(static_cast<unsigned>(b), a);
        return out;
    } else if constexpr (IsOptional<T>::value) {
        // An optional without a value is written as null and not left out, and fromValue turns
        // null back into an empty optional.
        return x.has_value() ? toValue(*x, a) : Json();
    } else if constexpr (IsVector<T>::value) {
        Json out(rapidjson::kArrayType);
        for (const auto& item : x)
            out.PushBack(toValue(item, a), a);
        return out;
    } else {
        // What is left must be a record known to fields(); other types fail to compile there.
        Json out(rapidjson::kObjectType);
        Writer w{&out, a};
        fields(w, x);
        return out;
    }
}

template <class T> bool fromValue(const Json& j, T& x, std::string* where);

// The visitor for loading. The first member that fails clears `ok`, and the later calls do
// nothing, so `where` keeps the path to that first failure. Keys in the JSON that fields() does
// not ask for go unnoticed.
struct Reader {
    const Json* object;
    std::string* where;
    bool ok = true;
    template <class T> void operator()(const char* key, T& x) {
        if (!ok)
            return;
        const auto it = object->FindMember(key);
        if (it == object->MemberEnd())
            return; // absent members keep their defaults
        if (!fromValue(it->value, x, where)) {
            // The path grows from the inside out as the calls return. For a wrong frequency in the
            // third hatch line, `where` is first "frequency", then "[2].frequency", and at last
            // "hatchLines.[2].frequency".
            ok = false;
            *where = std::string(key) + (where->empty() ? "" : "." + *where);
        }
    }
};

template <class T> bool fromValue(const Json& j, T& x, std::string* where) {
    if constexpr (std::is_same_v<T, double>) {
        // Integers are accepted for a double, so 1 and 1.0 both load.
        if (!j.IsNumber())
            return false;
        x = j.GetDouble();
    } else if constexpr (std::is_same_v<T, Int32>) {
        // Refuses fractions, numbers written like 1.0 and values outside the 32-bit range, instead
        // of rounding or cutting them.
        if (!j.IsInt())
            return false;
        x = j.GetInt();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.IsBool())
            return false;
        x = j.GetBool();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.IsString())
            return false;
        x.assign(j.GetString(), j.GetStringLength());
    } else if constexpr (std::is_same_v<T, Rgb>) {
        if (!j.IsArray() || j.Size() != 3 || !j[0].IsNumber() || !j[1].IsNumber() || !j[2].IsNumber())
            return false;
        x = Rgb{j[0].GetDouble(), j[1].GetDouble(), j[2].GetDouble()};
    } else if constexpr (std::is_same_v<T, Point2>) {
        if (!j.IsArray() || j.Size() != 2 || !j[0].IsNumber() || !j[1].IsNumber())
            return false;
        x = Point2{j[0].GetDouble(), j[1].GetDouble()};
    } else if constexpr (std::is_same_v<T, std::array<UInt8, 8>>) {
        if (!j.IsArray() || j.Size() != 8)
            return false;
        for (rapidjson::SizeType i = 0; i < 8; ++i) {
            // Each entry must be a whole number from 0 to 255; 256 is refused because the cast
            // below would turn it into 0.
            if (!j[i].IsUint() || j[i].GetUint() > 255)
                return false;
            x[i] = static_cast<UInt8>(j[i].GetUint());
        }
    } else if constexpr (IsOptional<T>::value) {
        if (j.IsNull()) {
            x.reset();
            return true;
        }
        // The value is read into a temporary first, so a failure leaves the optional as it was.
        typename T::value_type value{};
        if (!fromValue(j, value, where))
            return false;
        x = std::move(value);
    } else if constexpr (IsVector<T>::value) {
        if (!j.IsArray())
            return false;
        // Sizes the vector and resets its elements, so members missing from an element's JSON get
        // default values and not leftovers.
        x.assign(j.Size(), typename T::value_type{});
        for (rapidjson::SizeType i = 0; i < j.Size(); ++i) {
            if (!fromValue(j[i], x[i], where)) {
                *where = "[" + std::to_string(i) + "]" + (where->empty() ? "" : "." + *where);
                return false;
            }
        }
    } else {
        if (!j.IsObject())
            return false;
        // The nested Reader shares `where` with the outer one, which is how the inner path reaches
        // the outer key.
        Reader r{&j, where};
        fields(r, x);
        return r.ok;
    }
    return true;
}

// Builds a pen without a name and with the width 0.18, for the default pens and for pens that
// setPen creates. With no name it does not enter the name table.
Attribute pen(Int32 index, double r, double g, double b) {
    Attribute attr;
    attr.kind = AttrKind::Pen;
    attr.index = index;
    attr.data = PenData{Rgb{r, g, b}, 0.18};
    return attr;
}

} // namespace

const char* attrKindName(AttrKind kind) {
    // There is no range check, so `kind` must be a real enumerator below AttrKindCount. The result
    // is the plural section name, such as "pens".
    return kKindNames[static_cast<size_t>(kind)];
}

// Gives the variant alternative that belongs to the kind. Loading depends on this pairing, because
// std::visit picks the list of members by the alternative held; setPen likewise expects each entry
// in the pen table to hold PenData.
AttributeData defaultData(AttrKind kind) {
    switch (kind) {
    case AttrKind::Pen:
        return PenData{};
    case AttrKind::Fill:
        return FillData{};
    case AttrKind::Composite:
        return CompositeData{};
    case AttrKind::Surface:
        return SurfaceData{};
    case AttrKind::BuildingMaterial:
        return BuildingMaterialData{};
    }
    return PenData{};
}

// Eight pens numbered from 1, coloured with the corners of the RGB cube in components from 0 to 1:
// black is 1, red is 2 and white is 8.
std::vector<Attribute> AttributeStore::defaultPens() {
    return {pen(1, 0, 0, 0), pen(2, 1, 0, 0), pen(3, 0, 1, 0), pen(4, 0, 0, 1),
            pen(5, 1, 1, 0), pen(6, 0, 1, 1), pen(7, 1, 0, 1), pen(8, 1, 1, 1)};
}

// A new store starts with the default pens. fromJson builds on this: it fills a new store, so
// input without a "pens" section ends up with these eight.
AttributeStore::AttributeStore() {
    for (Attribute& p : defaultPens())
        insert(std::move(p));
}

// The index should be free, since overwriting an entry would leave its old name in byName. The
// callers here either take a fresh number or check first.
void AttributeStore::insert(Attribute attr) {
    Table& t = table(attr.kind);
    if (!attr.name.empty())
        t.byName[attr.name] = attr.index;
    // The next number only moves up. Inserting 12 while next is 9 makes it 13, and 9 to 11 then
    // look like deleted numbers to wasDeleted.
    if (attr.index >= t.next)
        t.next = attr.index + 1;
    // The key is copied out first, so it does not depend on the attribute that is moved in the
    // same call.
    const Int32 index = attr.index;
    t.byIndex.insert_or_assign(index, std::move(attr));
}

const Attribute* AttributeStore::find(AttrKind kind, Int32 index) const {
    const Table& t = table(kind);
    const auto it = t.byIndex.find(index);
    return it == t.byIndex.end() ? nullptr : &it->second;
}

Attribute* AttributeStore::find(AttrKind kind, Int32 index) {
    Table& t = table(kind);
    const auto it = t.byIndex.find(index);
    return it == t.byIndex.end() ? nullptr : &it->second;
}

const Attribute* AttributeStore::findByName(AttrKind kind, const std::string& name) const {
    // Unnamed attributes are not in the name table, so an empty name finds nothing. fromJson
    // relies on this to let several unnamed pens through its test for duplicates.
    if (name.empty())
        return nullptr;
    const Table& t = table(kind);
    const auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : find(kind, it->second);
}

// True for a number below the next free one that has no entry now. With next at 9 and pen 3
// removed, 3 gives true, while 0 and 9 give false. Numbers skipped by insert count as deleted too.
bool AttributeStore::wasDeleted(AttrKind kind, Int32 index) const {
    return index >= 1 && index < table(kind).next && find(kind, index) == nullptr;
}

Int32 AttributeStore::count(AttrKind kind) const {
    // This is the highest number used up so far, not the number of live entries: after one of the
    // eight default pens is removed it is still 8, while all() returns seven.
    return table(kind).next - 1;
}

Int32 AttributeStore::nextIndex(AttrKind kind) const {
    return table(kind).next;
}

// Gives the attribute a fresh number and ignores the one it came with. `index` may be null;
// otherwise it receives the new number or, for NameTaken, the number of the present holder. For
// BadName it is left untouched.
AttributeStore::AddResult AttributeStore::add(Attribute attr, Int32* index) {
    if (attr.name.empty())
        return AddResult::BadName;
    if (const Attribute* holder = findByName(attr.kind, attr.name)) {
        if (index != nullptr)
            *index = holder->index;
        return AddResult::NameTaken;
    }
    attr.index = table(attr.kind).next;
    // The number is handed out before insert, as `attr` is moved from there.
    if (index != nullptr)
        *index = attr.index;
    insert(std::move(attr));
    return AddResult::Added;
}

bool AttributeStore::remove(AttrKind kind, Int32 index) {
    Table& t = table(kind);
    const auto it = t.byIndex.find(index);
    if (it == t.byIndex.end())
        return false;
    // The name is read through the iterator, so it has to go before the entry itself is erased.
    // The next number stays as it is, which keeps the removed number from being given out again by
    // add().
    if (!it->second.name.empty())
        t.byName.erase(it->second.name);
    t.byIndex.erase(it);
    return true;
}

void AttributeStore::setPen(Int32 index, const Rgb& color) {
    // An existing pen changes only its colour and keeps its name, flags and width. A missing one
    // is created at exactly this index: setting pen 20 when next is 9 moves next to 21.
    if (Attribute* existing = find(AttrKind::Pen, index)) {
        std::get<PenData>(existing->data).color = color;
        return;
    }
    Attribute attr = pen(index, color.red, color.green, color.blue);
    insert(std::move(attr));
}

void AttributeStore::clearPens() {
    // Resets the whole table, the names and the next number included, so unlike after remove() the
    // numbering starts afresh.
    table(AttrKind::Pen) = Table{};
}

// The pointers lead into the store, so they must not be used after an entry they point to has been
// removed or its table reset.
std::vector<const Attribute*> AttributeStore::all(AttrKind kind) const {
    std::vector<const Attribute*> out;
    for (const auto& [index, attr] : table(kind).byIndex)
        out.push_back(&attr);
    return out;
}

void AttributeStore::noteDefinitionHandle(DefinitionHandle handle) {
    definitions_.push_back(std::move(handle));
}

// Both values must match, since a later handle may have the same address as an earlier one and
// only the serial tells them apart. False means that no such handle is outstanding, as after a
// second release.
bool AttributeStore::noteDefinitionReleased(const void* handle, UInt64 serial) {
    for (auto it = definitions_.begin(); it != definitions_.end(); ++it) {
        if (it->handle == handle && it->serial == serial) {
            // Erasing makes the iterator invalid, so the loop is left right away.
            definitions_.erase(it);
            return true;
        }
    }
    return false;
}

void AttributeStore::toJson(rapidjson::Value& out, Alloc& a) const {
    // Discards whatever `out` held before.
    out.SetObject();
    Json next(rapidjson::kObjectType);
    for (size_t k = 0; k < AttrKindCount; ++k) {
        const Table& t = tables_[k];
        Json list(rapidjson::kArrayType);
        for (const auto& [index, attr] : t.byIndex) {
            Json item(rapidjson::kObjectType);
            item.AddMember("index", attr.index, a);
            item.AddMember("name", toValue(attr.name, a), a);
            item.AddMember("flags", attr.flags, a);
            Writer w{&item, a};
            // The members of the record are written beside index, name and flags in the same
            // object, so a record must not use one of these three as a key of its own.
            std::visit([&w](const auto& data) { fields(w, data); }, attr.data);
            // Adding a value to a RapidJSON array or object moves it and leaves the source null,
            // so `item` and `list` are built anew in each round.
            list.PushBack(item, a);
        }
        out.AddMember(rapidjson::StringRef(kKindNames[k]), list, a);
        // Saved separately because the entries alone do not show removed numbers at the top: with
        // pens 1 to 8 and 8 removed, the list would suggest 8 as the next number, while the store
        // holds 9.
        next.AddMember(rapidjson::StringRef(kKindNames[k]), t.next, a);
    }
    out.AddMember("nextIndex", next, a);
    Json unreleased(rapidjson::kArrayType);
    // Lists the definition handles noted but not yet released. Only the call and the description
    // are written, without address or serial, and fromJson does not read this list.
    for (const DefinitionHandle& d : definitions_) {
        Json item(rapidjson::kObjectType);
        item.AddMember("call", toValue(d.call, a), a);
        item.AddMember("what", toValue(d.what, a), a);
        unreleased.PushBack(item, a);
    }
    out.AddMember("attributeDefsNotReleased", unreleased, a);
}

// Replaces the attributes with those in `in`, or returns false with a reason in `error`, which may
// be null.
bool AttributeStore::fromJson(const rapidjson::Value& in, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (!in.IsObject())
        return fail("\"attributes\" must be an object");
    // Everything is loaded into a separate store first, so an error halfway leaves this one
    // unchanged.
    AttributeStore loaded;
    for (size_t k = 0; k < AttrKindCount; ++k) {
        const auto kind = static_cast<AttrKind>(k);
        const auto section = in.FindMember(kKindNames[k]);
        if (section == in.MemberEnd())
            continue;
        const std::string sectionName = kKindNames[k];
        if (!section->value.IsArray())
            return fail(sectionName + " must be an array");
        // A section that is present replaces the table completely, default pens included; an empty
        // "pens" array therefore gives a store without pens. A missing section keeps what the
        // constructor put there.
        loaded.table(kind) = Table{};
        for (rapidjson::SizeType i = 0; i < section->value.Size(); ++i) {
            const Json& item = section->value[i];
            const std::string at = sectionName + "[" + std::to_string(i) + "]";
            if (!item.IsObject())
                return fail(at + " must be an object");
            Attribute attr;
            attr.kind = kind;
            // Must come before the visit below, because the alternative held in `data` decides
            // which members are read and supplies the defaults for missing ones.
            attr.data = defaultData(kind);
            std::string where;
            Reader r{&item, &where};
            r("index", attr.index);
            r("name", attr.name);
            r("flags", attr.flags);
            std::visit([&r](auto& data) { fields(r, data); }, attr.data);
            // Puts the whole path together, for instance "fills[0].hatchLines.[2].frequency has
            // the wrong kind".
            if (!r.ok)
                return fail(at + "." + where + " has the wrong kind");
            if (attr.index < 1)
                return fail(at + ".index must be 1 or more");
            // The tests for a taken index and a taken name have to come before insert, which would
            // overwrite the earlier entry without a word.
            if (loaded.find(kind, attr.index) != nullptr)
                return fail(at + ".index " + std::to_string(attr.index) + " is taken");
            // Pens may go without a name, as the default ones do; for the other kinds a name is
            // required, as it is in add().
            if (kind != AttrKind::Pen && attr.name.empty())
                return fail(at + ".name must not be empty");
            if (loaded.findByName(kind, attr.name) != nullptr)
                return fail(at + ".name \"" + attr.name + "\" is taken");
            loaded.insert(std::move(attr));
        }
    }
    if (const auto next = in.FindMember("nextIndex"); next != in.MemberEnd()) {
        if (!next->value.IsObject())
            return fail("nextIndex must be an object");
        for (size_t k = 0; k < AttrKindCount; ++k) {
            const auto it = next->value.FindMember(kKindNames[k]);
            if (it == next->value.MemberEnd())
                continue;
            if (!it->value.IsInt() || it->value.GetInt() < 1)
                return fail(std::string("nextIndex.") + kKindNames[k] + " must be an integer of 1 or more");
            Table& t = loaded.tables_[k];
            // The stored number can raise the next one but not lower it: with an entry 12 loaded,
            // a stored 5 leaves 13 in place, while a stored 20 gives 20. Otherwise add() could
            // hand out a number in use.
            if (it->value.GetInt() > t.next)
                t.next = it->value.GetInt();
        }
    }
    // Outstanding definition handles belong to the running program and not to the loaded data, so
    // they are carried over. This has to happen before the assignment below, which replaces the
    // list.
    loaded.definitions_ = definitions_;
    *this = std::move(loaded);
    return true;
}

} // namespace zulhost
