/*
 * Keeps the project's databases in a flat list, tracks the current one and the open windows, and
 * converts all of it to and from JSON. A window is just a database identifier, so it has to name
 * an entry of the list; switching and loading check this, and saving relies on it. The current
 * database and the current window are separate values: makeCurrent moves only the first,
 * switchToWindow moves both. Loading builds a second object and replaces this one at the end.
 */
#include "Databases.hpp"

#include <utility>

namespace zulhost {
namespace {

// Read in both directions, by number when saving and by text when loading, so numbers and texts
// must both stay unique.
const std::pair<Int32, const char*> TypeNames[] = {
    {DatabaseType::FloorPlan, "floorplan"},
    {DatabaseType::Section, "section"},
    {DatabaseType::Detail, "detail"},
    {4, "3d"},
    {5, "layout"},
    {6, "drawing"},
    {7, "elevation"},
    {8, "worksheet"},
};

} // namespace

std::string databaseTypeName(Int32 type) {
    for (const auto& [t, name] : TypeNames) {
        if (t == type)
            return name;
    }
    return "type" + std::to_string(type);
}

// The match is exact, including case, and `type` is left untouched when the name is not in the
// table.
bool databaseTypeFromName(const std::string& name, Int32* type) {
    for (const auto& [t, n] : TypeNames) {
        if (name == n) {
            *type = t;
            return true;
        }
    }
    return false;
}

Databases::Databases() {
    list_.push_back(Database{FloorPlanDatabase, DatabaseType::FloorPlan, "Floor Plan", ""});
}

// The pointer leads into the vector, so a later add, which may move the entries, can leave it
// dangling.
const Database* Databases::find(Int32 id) const {
    for (const Database& d : list_) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

Database* Databases::find(Int32 id) {
    return const_cast<Database*>(static_cast<const Databases*>(this)->find(id));
}

const Database* Databases::firstOfType(Int32 type) const {
    for (const Database& d : list_) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

Int32 Databases::add(Int32 type, const std::string& name, const std::string& ref) {
    const Int32 id = nextId_++;
    list_.push_back(Database{id, type, name, ref});
    return id;
}

bool Databases::makeCurrent(Int32 id) {
    if (find(id) == nullptr)
        return false;
    current_ = id;
    return true;
}

bool Databases::hasWindow(Int32 id) const {
    for (Int32 w : windows_) {
        if (w == id)
            return true;
    }
    return false;
}

bool Databases::switchToWindow(Int32 id) {
    if (find(id) == nullptr)
        return false;
    if (!hasWindow(id))
        windows_.push_back(id);
    currentWindow_ = id;
    current_ = id;
    return true;
}

void Databases::toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const {
    out.SetObject();
    out.AddMember("current", current_, a);
    rapidjson::Value list(rapidjson::kArrayType);
    for (const Database& d : list_) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("id", d.id, a);
        // The type name is a temporary, so its characters have to be copied into the document
        // through the allocator.
        item.AddMember("type", rapidjson::Value(databaseTypeName(d.type).c_str(), a), a);
        item.AddMember("name", rapidjson::Value(d.name.c_str(), a), a);
        item.AddMember("ref", rapidjson::Value(d.ref.c_str(), a), a);
        list.PushBack(item, a);
    }
    out.AddMember("list", list, a);
    rapidjson::Value windows(rapidjson::kArrayType);
    for (Int32 w : windows_) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("database", w, a);
        // The result of find is used unchecked: an entry of windows_ is either the floor plan's or
        // was looked up before it was added, and no method removes a database alone.
        item.AddMember("type", rapidjson::Value(databaseTypeName(find(w)->type).c_str(), a), a);
        windows.PushBack(item, a);
    }
    out.AddMember("windows", windows, a);
    out.AddMember("currentWindow", currentWindow_, a);
}

bool Databases::fromJson(const rapidjson::Value& v, std::string* error) {
    if (!v.IsObject()) {
        *error = "\"databases\" must be an object";
        return false;
    }
    // A failed check below returns with the present state unchanged. `error` is written without a
    // test, so it must not be null.
    Databases loaded;
    // Drops the floor plan that the constructor added; otherwise a listed entry with its
    // identifier would be refused as a duplicate.
    loaded.list_.clear();
    if (const auto list = v.FindMember("list"); list != v.MemberEnd()) {
        if (!list->value.IsArray()) {
            *error = "\"databases.list\" must be an array";
            return false;
        }
        for (const auto& item : list->value.GetArray()) {
            Database d;
            const auto id = item.IsObject() ? item.FindMember("id") : item.MemberEnd();
            if (!item.IsObject() || id == item.MemberEnd() || !id->value.IsInt() || id->value.GetInt() < 1 ||
                loaded.find(id->value.GetInt()) != nullptr) {
                *error = "every database needs a unique \"id\" from 1";
                return false;
            }
            d.id = id->value.GetInt();
            // Without a type the entry keeps the default, floor plan. An unknown type fails the
            // load, while a name or ref that is not a text is ignored.
            if (const auto t = item.FindMember("type"); t != item.MemberEnd()) {
                if (!t->value.IsString() || !databaseTypeFromName(t->value.GetString(), &d.type)) {
                    *error = "unknown database type";
                    return false;
                }
            }
            if (const auto n = item.FindMember("name"); n != item.MemberEnd() && n->value.IsString())
                d.name = n->value.GetString();
            if (const auto r = item.FindMember("ref"); r != item.MemberEnd() && r->value.IsString())
                d.ref = r->value.GetString();
            loaded.list_.push_back(d);
            // Keeps the next identifier above the highest one loaded: 1, 7 and 3 in the list leave
            // it at 8.
            if (d.id >= loaded.nextId_)
                loaded.nextId_ = d.id + 1;
        }
    }
    if (loaded.find(FloorPlanDatabase) == nullptr)
        loaded.list_.insert(loaded.list_.begin(),
                            Database{FloorPlanDatabase, DatabaseType::FloorPlan, "Floor Plan", ""});
    if (const auto c = v.FindMember("current"); c != v.MemberEnd()) {
        if (!c->value.IsInt() || !loaded.makeCurrent(c->value.GetInt())) {
            *error = "\"databases.current\" names no database";
            return false;
        }
    }
    // Comes after the list, which the windows are checked against, and before the current window,
    // which must be among them. Anything but an array is ignored and leaves the floor plan's
    // window.
    if (const auto w = v.FindMember("windows"); w != v.MemberEnd() && w->value.IsArray()) {
        loaded.windows_.clear();
        for (const auto& item : w->value.GetArray()) {
            const auto d = item.IsObject() ? item.FindMember("database") : item.MemberEnd();
            if (d == item.MemberEnd() || !d->value.IsInt() || loaded.find(d->value.GetInt()) == nullptr) {
                *error = "every window needs the \"database\" of a database";
                return false;
            }
            if (!loaded.hasWindow(d->value.GetInt()))
                loaded.windows_.push_back(d->value.GetInt());
        }
    }
    if (!loaded.hasWindow(FloorPlanDatabase))
        loaded.windows_.insert(loaded.windows_.begin(), FloorPlanDatabase);
    if (const auto cw = v.FindMember("currentWindow"); cw != v.MemberEnd()) {
        if (!cw->value.IsInt() || !loaded.hasWindow(cw->value.GetInt())) {
            *error = "\"databases.currentWindow\" names no window";
            return false;
        }
        loaded.currentWindow_ = cw->value.GetInt();
    }
    *this = std::move(loaded);
    return true;
}

} // namespace zulhost
