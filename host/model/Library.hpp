// The project's library: special folder 13 on disk, the library parts registered from files
// or created there, with their parameters and sections, the object element's defaults, and
// the command parameter lists of calls to other modules.
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace zulhost {

// Parameter types, as the kit numbers them.
namespace ParamType {
constexpr Int32 Integer = 1;
constexpr Int32 Length = 2;
constexpr Int32 Angle = 3;
constexpr Int32 RealNum = 4;
constexpr Int32 Boolean = 5;
constexpr Int32 String = 6;
} // namespace ParamType
// "integer", "length", "angle", "real", "boolean", "string"; "type<N>" for others.
std::string paramTypeName(Int32 type);
bool paramTypeFromName(const std::string& name, Int32* type);

struct LibParam {
    std::string name;
    Int32 type = ParamType::RealNum;
    double real = 0.0;
    std::string text; // UTF-8, for string parameters
};

// The parameters as the dump lists them: [{name, type, value}].
rapidjson::Value paramsJson(const std::vector<LibParam>& params, rapidjson::Document::AllocatorType& a);

struct LibPart {
    Int32 index = 0;
    Int32 type = 4;     // the kit's library part type (4: object)
    std::string name;   // UTF-8: the file's name without its extension
    std::string path;   // the part's file
    std::string parent; // the parent's unique identifier, for created parts
    bool placeable = true;
    bool isTemplate = false;
    std::vector<LibParam> params;
    std::string drawing;      // what the DWG module wrote ("" for parts from files)
    Int32 sectionUpdates = 0; // parameter sections written by UpdateSection
    bool fixSize = false;     // details of the last parameter section
    bool autoHotspot = false;
};

// The library part file format of this host (".gsm"):
//   line 1: "ZULGSM 1"
//   then one line per parameter: "param <type> <name> <value>" (type as paramTypeName,
//   a string value is the rest of the line)
//   optionally "drawing <text>" (what a conversion wrote), last line "end".
// False, with a reason, for anything else: an empty file, another header, a missing "end".
bool parseLibPartFile(const std::string& content, LibPart* part, std::string* why);
std::string libPartFileText(const LibPart& part);

struct ObjectDefault {
    Int32 libInd = 0;
    std::vector<LibParam> params;
    // The pen, useObjPens and owner that ACAPI_Element_GetDefaults hands out.
    Int32 pen = 1;
    bool useObjPens = false;
    Int64 owner = 0;
};

// One command parameter of a list that 'ACLP' filled.
struct CommandParam {
    std::string name;
    Int32 type = 0;
    std::string text;
    Int32 intValue = 0;
    bool boolValue = false;
    double floatValue = 0.0;
};

class Library {
public:
    // Special folder 13, on disk; made on first use.
    std::string folder() const;
    void setFolder(const std::string& path) { folder_ = path; }

    const std::vector<LibPart>& parts() const { return parts_; }
    LibPart* find(Int32 index);
    const LibPart* find(Int32 index) const;
    LibPart* findByPath(const std::string& path);
    // Registers (or re-reads) the part file at `path`; answers its index, or 0 with a reason.
    Int32 registerFile(const std::string& path, std::string* why);
    // Adds a part that the host made (or replaces the one of the same path); answers its index.
    Int32 addPart(LibPart part);

    // The part that LibPart_Create began and LibPart_Save has not saved yet.
    bool hasPending = false;
    LibPart pending;

    // The part whose parameters 'OPAR' opened, or 0.
    Int32 openedParams = 0;

    ObjectDefault objectDefault;

    // How many records ACAPI_LibPart_GetParams reports beyond those its handle holds: a host
    // that overstates the count.
    Int32 extraParamCount = 0;

    // Command parameter lists by their handle.
    std::unordered_map<const void*, std::vector<CommandParam>> commandLists;
    // The list of every ACAPI_Command_Call that reached the DWG module, in order.
    std::vector<std::vector<CommandParam>> moduleCalls;

    void toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& a) const;
    bool fromJson(const rapidjson::Value& v, std::string* error);

private:
    std::string folder_;
    std::vector<LibPart> parts_;
    std::map<std::string, size_t> byPath_;
    Int32 nextIndex_ = 1;
};

} // namespace zulhost
