// The headless host's project model: one model for the host program and the tests.
// Version neutral: the per-version adapter (host/adapter) turns API records into it.
#pragma once

#include "Attributes.hpp"
#include "Databases.hpp"
#include "Faults.hpp"
#include "Library.hpp"
#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zulhost {

// An element's identifier: the 16 bytes of the API's guid record as they lie in memory.
using Guid = std::array<UInt8, 16>;
struct GuidHash {
    size_t operator()(const Guid& g) const noexcept;
};
// Uppercase 8-4-4-4-12 hexadecimal text of the bytes in order (as GS::Guid writes it).
std::string guidText(const Guid& guid);
bool parseGuid(const std::string& text, Guid* guid);
bool isNullGuid(const Guid& guid);

// Element type codes, as the kit numbers them.
namespace ElemType {
constexpr Int32 Wall = 1;
constexpr Int32 Object = 6;
constexpr Int32 Slab = 8;
constexpr Int32 Roof = 9;
constexpr Int32 Label = 16;
constexpr Int32 SectElem = 29;
constexpr Int32 Shell = 43;
} // namespace ElemType
// "wall", "slab", ... for the types above; "type<N>" for others.
std::string elemTypeName(Int32 type);
// The type of a name from elemTypeName; false for an unknown name.
bool elemTypeFromName(const std::string& name, Int32* type);

// Structure kinds of walls, slabs, roofs and shells.
namespace Structure {
constexpr Int32 Basic = 0;
constexpr Int32 Composite = 1;
constexpr Int32 Profile = 2;
} // namespace Structure

// An IFC attribute of an element; several may share a name.
struct IfcAttribute {
    std::string name;
    std::string valueType;
    std::string value;
    bool hasValue = false;
    bool isDefault = false;
};

// An IFC property of an element, one per property set and name. Primitive types as the kit
// numbers them: 0 integer, 1 real, 2 boolean, 3 logical, 4 string.
struct IfcProperty {
    std::string propertySet;
    std::string name;
    Int32 propertyType = 0; // 0: a single value
    std::string valueType;
    Int32 primitiveType = 4;
    std::string text;
    bool boolean = false;
    double real = 0.0;
    Int64 integer = 0;
};

struct Element {
    Guid guid{};
    std::string name; // the scenario's name of the element
    Int32 type = ElemType::Wall;
    Int32 floor = 0;
    Int32 layer = 1;
    Int32 database = FloorPlanDatabase;
    Int32 structure = Structure::Basic;
    Int32 composite = 0;
    Int32 buildingMaterial = 0;
    Guid parent{}; // section elements: the model element they stand for
    Int32 libInd = 0;
    double x = 0.0; // objects: position
    double y = 0.0;
    Int32 pen = 0; // objects: the record's pen, useObjPens and owner, and the memo's parameters
    bool useObjPens = false;
    Int64 owner = 0;
    std::vector<LibParam> params;
    UInt32 modiStamp = 1;
    std::vector<IfcAttribute> ifcAttributes;
    std::vector<IfcProperty> ifcProperties;
};

// An alert the add-on showed: its kind, texts (UTF-8) and the button that answered it.
struct AlertRecord {
    Int32 type = 0;
    std::string title;
    std::string largeText;
    std::string smallText;
    std::array<std::string, 3> buttons;
    Int32 answer = 0;
};

struct MenuRegistration {
    Int32 number = 0;
    Int32 prompt = 0;
    Int32 position = 0;
    UInt32 flags = 0;
};

// An installed menu handler, called with the menu number and the item index (from 1).
using MenuHandler = std::function<GSErrCode(Int16 menuResID, Int32 itemIndex)>;

struct Preferences {
    bool stored = false;
    Int32 version = 0;
    std::vector<unsigned char> bytes;
    // A read with a buffer hands back this many bytes fewer than it could (a host that cuts
    // the block short); not part of the project document.
    size_t shortBy = 0;
};

struct UndoStep {
    std::string name;
    GSErrCode result = 0;
    bool session = false;             // an undoable session rather than a command
    bool open = false;                // not closed yet
    std::vector<std::string> changes; // what changed inside the step
};

// A handle the host handed to the add-on, which the add-on must free.
struct HandedOut {
    std::string call;
    std::string what;
    const void* handle = nullptr;
    UInt64 serial = 0;
};

// The arguments of one ACAPI_Selection_Get call.
struct SelectionCall {
    bool onlyEditable = false;
    bool ignorePartialSelection = false;
    Int32 relativePosToMarquee = -1; // -1 for hosts whose call has no such argument (18 to 21)
};

// The add-on bundle the host has loaded, and what its entry points answered.
struct AddOnInfo {
    std::string bundle; // file name
    std::string state;  // "", "loaded", "declined", "unloaded"
    Int32 checkEnvironment = 0;
    GSErrCode registerInterface = 0;
    GSErrCode initialize = 0;
    GSErrCode freeData = 0;
    std::string name;
    std::string description;
};

class Project {
public:
    // The project that the host's API calls work on.
    static Project& current();

    // A fresh project: every part below emptied, the attribute store included.
    void reset();

    AttributeStore attributes;

    // The host version whose API the project is served through (for the dump only).
    Int32 hostVersion = 0;

    AddOnInfo addOn;

    // Menus, in registration order, and the handlers by menu number.
    std::vector<MenuRegistration> menus;
    std::unordered_map<Int32, MenuHandler> handlers;
    bool isRegistered(Int32 number) const;
    // Calls the handler of a menu; APIERR_BADID (as `missing`) when none is installed.
    GSErrCode chooseMenu(Int16 number, Int32 item, GSErrCode missing) const;
    // The add-on went away: its menus and handlers with it.
    void forgetAddOn();

    // Elements by guid, kept in the order they were made.
    Element* findElement(const Guid& guid);
    const Element* findElement(const Guid& guid) const;
    Element* findElementByName(const std::string& name);
    // Adds an element; a null guid gets a fresh one. False when the guid or name is taken.
    bool addElement(Element element, std::string* error);
    bool removeElement(const Guid& guid);
    const std::vector<Guid>& elementOrder() const { return order_; }
    // A guid made from a counter, never given before in this project.
    Guid newGuid();

    Databases databases;

    Library library;

    // The selection, in the host's order.
    std::vector<Guid> selection;
    // Every ACAPI_Selection_Get call, with its arguments, in order.
    std::vector<SelectionCall> selectionCalls;
    // A faulty host of 18 to 21: its handle of neigs holds this many records fewer than the
    // count that the selection record reports.
    UInt32 selectionHandleShortBy = 0;

    Preferences preferences;

    // Undo steps by name; `openStep` answers the index of the new step.
    std::vector<UndoStep> undoSteps;
    size_t openStep(const std::string& name, bool session);
    void closeStep(size_t index, GSErrCode result);
    // The step of an undoable session still open, or -1.
    long openSession() const;
    bool inUndoStep() const { return !openSteps_.empty(); }
    // Notes a change in the innermost open step (or nowhere when none is open).
    void noteChange(const std::string& change);

    // The debug output, exactly as written (an 8-bit host's bytes turned into UTF-8).
    std::string debugOutput;
    // Every text handed to CHANSI2Unicode with CC_UTF8, in order, as the bytes it was to read.
    std::vector<std::string> utf8Conversions;

    // Every `open` call, one line each, taken from the record file of the `open` stand-in.
    std::vector<std::string> openCalls;
    // Reads the lines added to the record file since the last read.
    void takeOpenRecord(const std::string& path);

    // The answers that the next alerts give (button numbers from 1).
    std::deque<Int32> alertAnswers;
    Int32 takeAlertAnswer(Int32 fallback);
    // Every alert shown, in order, with the answer it got.
    std::vector<AlertRecord> alerts;

    Faults faults;

    std::vector<HandedOut> handedOut;
    void noteHandedOut(const std::string& call, const std::string& what, GSConstPtr const* handle);
    // Handles handed out that are still live.
    std::vector<HandedOut> leaks() const;

    // The whole project as one JSON document (see host/README.md).
    void toJson(rapidjson::Document& doc) const;
    std::string toJsonText() const;
    // Loads elements, attributes, selection and preferences of a project document.
    bool loadJson(const rapidjson::Value& doc, std::string* error);
    bool loadJsonText(const std::string& text, std::string* error);

private:
    std::unordered_map<Guid, Element, GuidHash> elements_;
    std::unordered_map<std::string, Guid> byName_;
    std::vector<Guid> order_;
    UInt64 guidCounter_ = 0;
    std::vector<size_t> openSteps_;
    size_t openRecordOffset_ = 0;
};

// Sends DBPrintf's bytes to Project::current().debugOutput and to each of `copies` as well.
void captureDebugOutput(std::vector<std::FILE*> copies = {});
void releaseDebugOutput();

} // namespace zulhost
