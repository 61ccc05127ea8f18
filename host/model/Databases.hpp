// The project's databases (floor plan, sections, details, ...) and which one is current.
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace zulhost {

// The database of the floor plan: always there, and current in a new project.
constexpr Int32 FloorPlanDatabase = 1;

// Database types, as the kit numbers them (1 floor plan, 2 section, 3 detail, ...).
namespace DatabaseType {
constexpr Int32 FloorPlan = 1;
constexpr Int32 Section = 2;
constexpr Int32 Detail = 3;
} // namespace DatabaseType
// "floorplan", "section", "detail", ...; "type<N>" for others.
std::string databaseTypeName(Int32 type);
bool databaseTypeFromName(const std::string& name, Int32* type);

struct Database {
    Int32 id = 0; // the host's identifier, as the API's database record carries it
    Int32 type = DatabaseType::FloorPlan;
    std::string name; // UTF-8
    std::string ref;  // UTF-8
};

class Databases {
public:
    Databases();

    const std::vector<Database>& all() const { return list_; }
    const Database* find(Int32 id) const;
    Database* find(Int32 id);
    // The first database of a type (the floor plan for type 1), or null.
    const Database* firstOfType(Int32 type) const;
    // Adds a database with a fresh identifier and answers it.
    Int32 add(Int32 type, const std::string& name, const std::string& ref);

    Int32 current() const { return current_; }
    // False when there is no such database.
    bool makeCurrent(Int32 id);

    // Windows: each database has at most one, the floor plan's is open from the start.
    bool hasWindow(Int32 id) const;
    // Opens the database's window if needed and makes it, and its database, current.
    bool switchToWindow(Int32 id);
    Int32 currentWindow() const { return currentWindow_; }

    void toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const;
    bool fromJson(const rapidjson::Value& v, std::string* error);

private:
    std::vector<Database> list_;
    Int32 current_ = FloorPlanDatabase;
    std::vector<Int32> windows_{FloorPlanDatabase};
    Int32 currentWindow_ = FloorPlanDatabase;
    Int32 nextId_ = FloorPlanDatabase + 1;
};

} // namespace zulhost
