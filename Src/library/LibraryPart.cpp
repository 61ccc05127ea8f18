/*
 * Installs object files in the host's library, makes a part the default object and changes its
 * parameters. installObject gets its target from libraryFolder, picks a free file name, copies,
 * registers the part and calls SetLibPartAsDefaultObject. Parameter changes take a separate path:
 * parseParameterChanges turns the JSON into change objects, and ChangeParameters matches them by
 * name with the part's records and writes the section back. Both paths identify the part by
 * libPart.index, so it must be registered or created first. Parameter handles received from the
 * host are released here.
 */
#include "library/LibraryPart.hpp"

#include "FolderForm.hpp"
#include "shell/HostText.hpp"
#include "shell/JsonLookup.hpp"
#include "shell/ReportLog.hpp"

#include <algorithm>
#include <cstring>

using IPC_ZUL44_::toUtf8Bytes;

namespace {

// The free-name numbering runs from " (2)" to this number.
constexpr int LastFreeNameNumber = 18;

// A mask field that is set.
constexpr Int32 MaskSet = -1;

bool isDotName(const IO::Name& name) {
    const std::string& n = name.Utf8();
    return n.empty() || n == "." || n == "..";
}

std::string pathText(const IO::Location& location) {
    GS::UniString path;
    location.ToPath(&path);
    return toUtf8Bytes(path).Get();
}

// The number of parameter records that the handle really holds, at most `count`.
Int32 recordsHeld(API_AddParType** params, Int32 count) {
    if (params == nullptr || *params == nullptr || count <= 0)
        return 0;
    const GSSize bytes = BMGetHandleSize(reinterpret_cast<GSConstPtr const*>(params));
    // Whole records only: a handle of six records and some spare bytes gives 6, so a count of 10
    // is cut to 6 and the caller's loop stays inside the memory.
    const Int32 held =
        bytes > 0 ? static_cast<Int32>(static_cast<size_t>(bytes) / sizeof(API_AddParType)) : 0;
    return std::min(count, held);
}

// The host's name of an error, or its number for a code the host does not name (the file
// system's own codes).
std::string errorText(GSErrCode err) {
    const char* name = ErrID_To_Name(err);
    if (err == NoError || std::strcmp(name, "???") != 0)
        return name;
    return "error " + std::to_string(err);
}

bool isStringParam(const API_AddParType& param) {
    return param.typeID == APIParT_CString;
}

const char* paramTypeText(API_AddParID type) {
    switch (type) {
    case APIParT_Integer:
        return "integer";
    case APIParT_Length:
        return "length";
    case APIParT_Angle:
        return "angle";
    case APIParT_RealNum:
        return "real number";
    case APIParT_Boolean:
        return "boolean";
    case APIParT_CString:
        return "string";
    }
    return "numeric";
}

// A string change fits a string parameter only, a number change every other.
bool fits(const LibParamChange& change, const API_AddParType& param) {
    // The class of the change decides and not its type field, because parseParameterChanges gives
    // each change the type 0.
    const bool stringChange = dynamic_cast<const LibParamChangeString*>(&change) != nullptr;
    // Equal means both are strings or both are not. A mismatch is logged and skipped, since
    // writing a number into a string parameter or the reverse would use the wrong member of its
    // value.
    if (stringChange == isStringParam(param))
        return true;
    WriteReport("Change of parameter '%s' skipped: a %s value for a %s parameter.", change.name.c_str(),
                stringChange ? "string" : "numeric", paramTypeText(param.typeID));
    return false;
}

} // namespace

bool LibParamChange::isApplicable(const API_AddParType& param) const {
    // strnlen stops at the end of the array, so a name that fills it without a terminating zero is
    // still measured correctly. Comparing lengths first keeps "ab" from matching "abc". The
    // comparison is case-sensitive.
    const size_t length = strnlen(param.name, sizeof param.name);
    return length == name.size() && std::memcmp(param.name, name.data(), length) == 0;
}

LibParamChangeString::LibParamChangeString(API_AddParID type, const std::string& name, std::string value)
    : LibParamChange(type, name), value(std::move(value)) {
    // The "this->" is needed: plain value would be the constructor's parameter, which has already
    // been moved from.
    if (this->value.size() > MaxValueBytes)
        this->value.resize(MaxValueBytes);
}

void LibParamChangeString::apply(API_AddParType& param) const {
    const GS::UniString text = IPC_ZUL44_::toHostString(value.c_str());
    // The whole field is cleared first, so nothing of a longer old text stays behind the new one.
    BNFillMemory(param.value.uStr, sizeof param.value.uStr, 0);
    text.CopyUStr(param.value.uStr, API_UniLongNameLen);
}

void LibParamChangeNumber::apply(API_AddParType& param) const {
    // Integer and boolean parameters are written through the real member as well, so a true from
    // the request is stored as 1.0.
    param.value.real = value;
}

// folder is written only after the library folder was found and opened, so it keeps its old value
// on NoLibrary and for a dot name. After a later Refused it may already hold a path and must not
// be used.
LibraryFolderResult libraryFolder(const IO::Name& name, IO::Location& folder) {
    if (isDotName(name))
        return LibraryFolderResult::Refused;
    API_SpecFolderID id = LibraryFolderID;
    IO::Location special;
    if (ACAPI_Environment(APIEnv_GetSpecFolderID, &id, &special) != NoError)
        return LibraryFolderResult::NoLibrary;
    IO::Folder specialFolder(special, IO::Folder::Ignore);
    if (specialFolder.GetStatus() != NoError)
        return LibraryFolderResult::NoLibrary;
    FolderForm::CreateSubfolder(specialFolder, name);
    folder = special;
    if (folder.AppendToLocal(name) != NoError)
        return LibraryFolderResult::Refused;
    // CreateSubfolder's outcome is not used; what now stands at the path decides. Only an entry
    // whose type can be read and is not a folder is refused here.
    IO::ItemType type = IO::ItemType::Other;
    if (IO::fileSystem.GetItemType(folder, &type) == NoError && type != IO::ItemType::Folder)
        return LibraryFolderResult::Refused;
    return LibraryFolderResult::Ready;
}

// The file name is taken by value because it may be replaced by a numbered one. On success
// libPart.location points at the caller's installed, which must therefore outlive each use of
// libPart that reads the location.
bool installObject(const IO::Location& source, const IO::Name& directory, IO::Name fileName,
                   API_LibPart& libPart, IO::Location& installed) {
    IO::Location target;
    switch (libraryFolder(directory, target)) {
    case LibraryFolderResult::Ready:
        break;
    case LibraryFolderResult::NoLibrary:
        return false;
    case LibraryFolderResult::Refused:
        WriteReport("Library subfolder '%s' is not a folder.", toUtf8Bytes(directory.ToString()).Get());
        return false;
    }
    const IO::Folder targetFolder(target, IO::Folder::Ignore);
    bool taken = false;
    // A folder that cannot be searched counts as not holding the name; the copy below then shows
    // whether the target works.
    if (targetFolder.Contains(fileName, &taken) != NoError)
        taken = false;
    WriteReport("new filename '%s'.", toUtf8Bytes(fileName.ToString()).Get());
    if (taken) {
        WriteReport("Already contains that files.");
        GS::UniString base;
        GS::UniString extension;
        fileName.GetBase(&base);
        fileName.GetExtension(&extension);
        bool found = false;
        // For "lamp.gsm" the names tried are "lamp (2).gsm", "lamp (3).gsm" and so on up to "lamp
        // (18).gsm". The first free one is taken; if all 17 exist, nothing is copied and the
        // answer is false.
        for (int n = 2; n <= LastFreeNameNumber && !found; ++n) {
            const IO::Name candidate(base + GS::UniString((" (" + std::to_string(n) + ").").c_str()) +
                                     extension);
            bool contained = false;
            if (targetFolder.Contains(candidate, &contained) != NoError)
                contained = false;
            if (!contained) {
                fileName = candidate;
                found = true;
            }
        }
        if (!found)
            return false;
    }

    installed = target;
    if (installed.AppendToLocal(fileName) != NoError)
        return false;
    WriteReport("dest %s", pathText(installed).c_str());
    if (const GSErrCode err = IO::fileSystem.Copy(source, installed); err != NoError) {
        WriteReport("Error in filesystem copy GDL.: %s", errorText(err).c_str());
        WriteReport("%s", "");
        return false;
    }

    BNFillMemory(&libPart, sizeof libPart, 0);
    libPart.typeID = APILib_ObjectID;
    // Points at the caller's object and not at a local copy. It is set to null again if
    // registering fails, so that the caller is not left with a half-valid part.
    libPart.location = &installed;
    if (const GSErrCode err = ACAPI_LibPart_Register(&libPart); err != NoError) {
        WriteReport_Err("Error in ACAPI_LibPart_Register", err);
        WriteReport("%s", "");
        // The copy stays: the host reads the library folder again later.
        libPart.location = nullptr;
        return false;
    }
    SetLibPartAsDefaultObject(libPart);
    WriteReport("Now it is Default object.");
    return true;
}

// Loads the part's own parameters into memo and then changes the object tool's defaults to the
// part and these parameters. If the parameters cannot be read, the default is still changed, with
// none in memo.
GSErrCode SetLibPartAsDefaultObject(const API_LibPart& libPart) {
    API_Element element;
    API_ElementMemo memo;
    API_ParamOwnerType owner;
    BNFillMemory(&element, sizeof element, 0);
    BNFillMemory(&memo, sizeof memo, 0);
    BNFillMemory(&owner, sizeof owner, 0);
    element.header.typeID = API_ObjectID;
    owner.libInd = libPart.index;

    if (ACAPI_Goodies(APIAny_OpenParametersID, &owner) == NoError) {
        API_GetParamsType get;
        BNFillMemory(&get, sizeof get, 0);
        if (ACAPI_Goodies(APIAny_GetActParametersID, &get) == NoError) {
            ACAPI_DisposeAddParHdl(&memo.params);
            memo.params = get.params;
        }
        // Stands outside the inner test because an opened parameter session has to be closed even
        // when reading from it failed.
        ACAPI_Goodies(APIAny_CloseParametersID);
    }

    element.object.libInd = libPart.index;
    API_Element mask;
    BNFillMemory(&mask, sizeof mask, 0);
    // The mask tells the host which fields of element to take over. Only libInd is marked, so the
    // zeros in the rest of element do not overwrite the user's other defaults.
    mask.object.libInd = MaskSet;

    const GSErrCode err = ACAPI_Element_ChangeDefaults(&element, &memo, &mask);
    if (err != NoError)
        WriteReport_Err("ACAPI_Element_ChangeDefaults", err);
    ACAPI_DisposeElemMemoHdls(&memo);
    return err;
}

// A missing or non-array "changes" gives an empty list, not an error, and the order of the request
// is kept.
LibParamChanges parseParameterChanges(const rapidjson::Value& description) {
    LibParamChanges changes;
    const rapidjson::Value* list = IPC_ZUL44_::findMember(description, "changes");
    if (list == nullptr || !list->IsArray()) {
        WriteReport("No changes object found.");
        return changes;
    }
    for (const rapidjson::Value& item : list->GetArray()) {
        const char* name = IPC_ZUL44_::findString(item, "name");
        const char* type = IPC_ZUL44_::findString(item, "type");
        const rapidjson::Value* value = IPC_ZUL44_::findMember(item, "value");
        if (name == nullptr || type == nullptr || value == nullptr)
            continue; // validated before; never taken
        WriteReport("Parsing %s", name);
        // Both conditions must hold for a string change. Other entries become numbers: true gives
        // 1.0, false 0.0 and 2.5 stays 2.5, while a value that is neither boolean nor number gives
        // 0.0.
        if (std::strcmp(type, "string") == 0 && value->IsString()) {
            changes.push_back(std::make_unique<LibParamChangeString>(static_cast<API_AddParID>(0), name,
                                                                     std::string(value->GetString())));
        } else {
            const double number = value->IsBool()     ? (value->GetBool() ? 1.0 : 0.0)
                                  : value->IsNumber() ? value->GetDouble()
                                                      : 0.0;
            changes.push_back(
                std::make_unique<LibParamChangeNumber>(static_cast<API_AddParID>(0), name, number));
        }
    }
    return changes;
}

// Reads the part's parameters, edits them in memory, builds a parameter section from them and
// replaces the part's section with it. A change whose name matches no parameter has no effect and
// is not logged.
bool ChangeParameters(const API_LibPart& libPart, LibParamChanges& changes) {
    WriteReport("Update Parameters");
    double a = 1.0;
    double b = 1.0;
    Int32 count = 0;
    API_AddParType** params = nullptr;
    if (const GSErrCode err = ACAPI_LibPart_GetParams(libPart.index, &a, &b, &count, &params);
        err != NoError) {
        WriteReport_Err("ACAPI_LibPart_GetParams", err);
        // The host may have filled the handle before it failed, so it is released here too.
        if (params != nullptr)
            ACAPI_DisposeAddParHdl(&params);
        return false;
    }

    const Int32 held = recordsHeld(params, count);
    for (Int32 i = 0; i < held; ++i) {
        // A reference into the handle's memory: apply edits the very array from which the section
        // is built below.
        API_AddParType& param = (*params)[i];
        // Each change is tried on each parameter without stopping at a match, so with two fitting
        // changes of the same name the later one in the list wins.
        for (const std::unique_ptr<LibParamChange>& change : changes) {
            if (change->isApplicable(param) && fits(*change, param))
                change->apply(param);
        }
    }

    API_LibPartSection section;
    BNFillMemory(&section, sizeof section, 0);
    section.sectType = API_SectParamDef;
    GSHandle sectionHdl = nullptr;
    // The sizes a and b go back as they were read, so only the parameter values differ in the new
    // section.
    ACAPI_LibPart_GetSect_ParamDef(&libPart, params, &a, &b, nullptr, &sectionHdl, nullptr);

    API_LibPartDetails details;
    BNFillMemory(&details, sizeof details, 0);
    ACAPI_LibPart_SetDetails_ParamDef(&libPart, sectionHdl, &details);

    const GSErrCode err = ACAPI_LibPart_UpdateSection(libPart.index, &section, sectionHdl, nullptr, nullptr);
    // Both handles are released before err is looked at, so the failing path frees them as well.
    ACAPI_DisposeAddParHdl(&params);
    BMKillHandle(&sectionHdl);
    if (err != NoError) {
        WriteReport_Err("ACAPI_LibPart_UpdateSection error", err);
        return false;
    }
    return true;
}
