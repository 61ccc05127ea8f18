// Library parts of the project: installing an object file into a subfolder of the host's
// library folder, making a part the object element's default, and writing parameter changes
// into a part's parameter section.
#pragma once

#include "ACAPinc.h"
#include "InputOutput.hpp"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

// The host's special folder that receives imported objects and converted details.
inline constexpr API_SpecFolderID LibraryFolderID = API_ProjectLibraryFolderID;

// One parameter change, matched by name.
class LibParamChange {
public:
    LibParamChange(API_AddParID type, const std::string& name) : type(type), name(name) {}
    virtual ~LibParamChange() = default;

    // True when the parameter's name has the same bytes as the change's.
    bool isApplicable(const API_AddParType& param) const;
    virtual void apply(API_AddParType& param) const = 0;

    API_AddParID type;
    std::string name;
};

class LibParamChangeString : public LibParamChange {
public:
    // Longest value kept, in bytes.
    static constexpr size_t MaxValueBytes = 255;

    LibParamChangeString(API_AddParID type, const std::string& name, std::string value);
    void apply(API_AddParType& param) const override;

    std::string value;
};

class LibParamChangeNumber : public LibParamChange {
public:
    LibParamChangeNumber(API_AddParID type, const std::string& name, double value)
        : LibParamChange(type, name), value(value) {}
    void apply(API_AddParType& param) const override;

    double value;
};

// The change list of one import; it owns its changes.
using LibParamChanges = std::vector<std::unique_ptr<LibParamChange>>;

// Copies `source` into the subfolder `directory` of the library folder under `fileName`, or the
// first free name "<base> (n).<ext>" for n = 2..18, registers the copy as an object part and
// makes it the object element's default. `installed` receives the copy's location, which
// `libPart` refers to; the caller keeps it while it uses the record.
bool installObject(const IO::Location& source, const IO::Name& directory, IO::Name fileName,
                   API_LibPart& libPart, IO::Location& installed);

// Makes the part the object element's default, with the part's own parameter values;
// answers the host's error of ACAPI_Element_ChangeDefaults.
GSErrCode SetLibPartAsDefaultObject(const API_LibPart& libPart);

// The changes of an import description's "changes" array, in order. May throw only
// std::bad_alloc.
LibParamChanges parseParameterChanges(const rapidjson::Value& description);

// Applies the changes to the part's parameters and rewrites its parameter section.
bool ChangeParameters(const API_LibPart& libPart, LibParamChanges& changes);

// The folder `name` of the library folder, made when missing (a folder that cannot be made
// shows when it is used).
enum class LibraryFolderResult {
    Ready,
    NoLibrary, // the host gave no library folder
    Refused,   // "", "." or "..", or an entry there that is not a plain folder (a link, a file)
};
LibraryFolderResult libraryFolder(const IO::Name& name, IO::Location& folder);
