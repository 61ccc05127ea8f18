// The project's library: special folder 13 ('GSPF'), library parts registered from files or
// created and saved, their parameters ('OPAR', 'GPAR', 'CPAR', ACAPI_LibPart_GetParams) and
// parameter sections, the object element's defaults and the creation of objects.
#include "HostTable.hpp"

#include "HostFacts.hpp"
#include "InputOutput.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace zulhost {
namespace {

namespace fs = std::filesystem;

// Reads a fixed-size field up to its first zero unit or its end, whichever comes first, so a field
// filled to the last unit is read whole and no further.
std::string utf8Units(const uchar_t* field, Int32 size) {
    std::u16string units;
    for (Int32 i = 0; i < size && field[i] != 0; ++i)
        units += static_cast<char16_t>(field[i]);
    // The UniString below is built from a bare pointer, so the copy needs its own terminator; the
    // field may have none.
    units += u'\0';
    return GS::UniString(reinterpret_cast<const uchar_t*>(units.data())).ToCStr(0, MaxUSize, CC_UTF8).Get();
}

void toRecord(const LibParam& p, Int16 index, API_AddParType& r) {
    // Clears the record first, so that the fields not set below, and the rest of the value, hold
    // zeros and not leftovers of the memory it lies in.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.typeID = static_cast<API_AddParID>(p.type);
    r.index = index;
    CHTruncate(p.name.c_str(), r.name, API_NameLen);
    // The type decides which member of the value is filled: text for String, and the real number
    // for every other type, whole numbers and switches included. fromRecord makes the same choice
    // and must stay in step.
    if (p.type == ParamType::String)
        GS::UniString(p.text.c_str(), CC_UTF8).CopyUStr(r.value.uStr, API_UniLongNameLen);
    else
        r.value.real = p.real;
}

// The reverse of toRecord. The record's index is dropped, since a parameter's place in the vector
// stands for it.
LibParam fromRecord(const API_AddParType& r) {
    LibParam p;
    // One byte longer than the field and zeroed, so a name that takes up all API_NameLen bytes
    // still ends in a null.
    char name[API_NameLen + 1] = {};
    std::memcpy(name, r.name, API_NameLen);
    p.name = name;
    p.type = r.typeID;
    if (p.type == ParamType::String)
        p.text = utf8Units(r.value.uStr, API_UniLongNameLen);
    else
        p.real = r.value.real;
    return p;
}

// A new handle of parameter records, noted as handed out by `call`.
API_AddParType** paramHandle(const std::vector<LibParam>& params, const std::string& call, const char* what) {
    GSHandle h = BMAllocateHandle(static_cast<GSSize>(params.size() * sizeof(API_AddParType)), ALLCLEAR, 0);
    // The callers pass this null on as APIERR_MEMFULL.
    if (h == nullptr)
        return nullptr;
    auto** records = reinterpret_cast<API_AddParType**>(h);
    // Records are numbered from 0 in the order of the vector, whatever numbers they had when they
    // came in.
    for (size_t i = 0; i < params.size(); ++i)
        toRecord(params[i], static_cast<Int16>(i), (*records)[i]);
    Project::current().noteHandedOut(call, what, h);
    return records;
}

// Copies the records out and leaves the handle to its owner. A null handle, or one that points to
// nothing, gives an empty list, which the callers take as "no parameters" and not as an error.
std::vector<LibParam> paramsOf(GSConstPtr const* handle) {
    std::vector<LibParam> params;
    if (handle == nullptr || *handle == nullptr)
        return params;
    const GSSize bytes = BMGetHandleSize(handle);
    // The number of records comes from the handle's size alone: bytes for three records and a half
    // give 3, and a size of zero or less gives 0.
    const size_t count = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(API_AddParType) : 0;
    const auto* records = reinterpret_cast<const API_AddParType*>(*handle);
    for (size_t i = 0; i < count; ++i)
        params.push_back(fromRecord(records[i]));
    return params;
}

bool writeFile(const std::string& path, const std::string& text) {
    // Binary mode writes the line ends just as the text has them, and an existing file is
    // replaced, not appended to.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good();
}

std::string locationPath(const IO::Location* location) {
    return location != nullptr ? location->Utf8() : std::string();
}

// 'GSPF': special folder 13, made when missing.
GSErrCode getSpecFolder(void* par1, void* par2, void*) {
    const auto* id = static_cast<const API_SpecFolderID*>(par1);
    auto* location = static_cast<IO::Location*>(par2);
    if (id == nullptr || location == nullptr)
        return APIERR_BADPARS;
    if (static_cast<Int32>(*id) != HostFacts::ProjectLibraryFolder)
        return APIERR_BADPARS;
    const std::string folder = Project::current().library.folder();
    std::error_code ec;
    // With an error_code the call does not throw, and a folder that exists already is no error.
    fs::create_directories(folder, ec);
    *location = IO::Location(folder.c_str());
    return NoError;
}

// 'OPAR' keeps just the index of the part, in a single slot of the library: getActParameters reads
// it and closeParameters clears it. Opening a second part without closing replaces the first.
GSErrCode openParameters(void* par1, void*, void*) {
    const auto* owner = static_cast<const API_ParamOwnerType*>(par1);
    if (owner == nullptr)
        return APIERR_BADPARS;
    Library& lib = Project::current().library;
    // Checked before the slot is written, so an unknown part leaves an earlier opening as it was.
    if (lib.find(owner->libInd) == nullptr)
        return APIERR_BADID;
    lib.openedParams = owner->libInd;
    return NoError;
}

GSErrCode getActParameters(void* par1, void*, void*) {
    auto* get = static_cast<API_GetParamsType*>(par1);
    if (get == nullptr)
        return APIERR_BADPARS;
    // The part is looked up anew on each call, so the parameters are those it has now, not those
    // it had when opened.
    const LibPart* part = Project::current().library.find(Project::current().library.openedParams);
    if (part == nullptr)
        return APIERR_GENERAL;
    get->params = paramHandle(part->params, "ACAPI_Goodies 'GPAR'", "params");
    if (get->params == nullptr)
        return APIERR_MEMFULL;
    // Both sizes are 1.0 for every part, as in libPartGetParams and the ratios of
    // elementGetDefaults.
    get->a = 1.0;
    get->b = 1.0;
    return NoError;
}

GSErrCode closeParameters(void*, void*, void*) {
    // Zero means that none is open; registerFile likewise uses it for "no part". Handles given out
    // by 'GPAR' are not released here: the add-on disposes of them itself.
    Project::current().library.openedParams = 0;
    return NoError;
}

GSErrCode libPartRegister(void*, API_LibPart* libPart) {
    if (libPart == nullptr || libPart->location == nullptr)
        return APIERR_BADPARS;
    std::string why;
    Library& lib = Project::current().library;
    const std::string path = locationPath(libPart->location);
    std::error_code ec;
    // A path that is no regular file answers APIERR_BADID; a file that is there but that
    // registerFile turns down (index 0) answers APIERR_BADPARS below.
    if (!fs::is_regular_file(path, ec))
        return APIERR_BADID;
    const Int32 index = lib.registerFile(path, &why);
    if (index == 0)
        return APIERR_BADPARS;
    const LibPart* part = lib.find(index);
    libPart->index = index;
    // The two names have different sources: the document name is the registered part's, the file
    // name the last component of the path, so "lib/Chair.gsm" gives "Chair.gsm".
    GS::UniString(part->name.c_str(), CC_UTF8).CopyUStr(libPart->docu_UName, API_UniLongNameLen - 1);
    GS::UniString(fs::path(path).filename().string().c_str(), CC_UTF8)
        .CopyUStr(libPart->file_UName, API_UniLongNameLen - 1);
    return NoError;
}

// First half of making a part: it only fills the library's one pending part. Nothing is written
// and no index exists until libPartSave; a second create before that discards the first.
GSErrCode libPartCreate(void*, const API_LibPart* libPart) {
    if (libPart == nullptr || libPart->location == nullptr)
        return APIERR_BADPARS;
    const std::string folder = locationPath(libPart->location);
    std::error_code ec;
    const std::string name = utf8Units(libPart->docu_UName, API_UniLongNameLen);
    // The name is to be one file name directly in the folder, so an empty one, one with a slash,
    // "." and ".." are refused.
    if (!fs::is_directory(folder, ec) || name.empty() || name.find('/') != std::string::npos || name == "." ||
        name == "..")
        return APIERR_BADPARS;
    Library& lib = Project::current().library;
    lib.pending = LibPart{};
    lib.pending.type = libPart->typeID;
    lib.pending.name = name;
    // The ending is appended, not exchanged, so a dot in the name survives: "Shelf.2" becomes
    // "Shelf.2.gsm".
    lib.pending.path = (fs::path(folder) / (name + ".gsm")).string();
    // The extra zero byte ends an identifier that fills its whole field.
    char parent[API_UnIDLen + 1] = {};
    std::memcpy(parent, libPart->parentUnID, API_UnIDLen);
    lib.pending.parent = parent;
    lib.pending.placeable = libPart->isPlaceable;
    lib.hasPending = true;
    return NoError;
}

GSErrCode libPartSave(void*, API_LibPart* libPart) {
    if (libPart == nullptr)
        return APIERR_BADPARS;
    Project& project = Project::current();
    Library& lib = project.library;
    // Saving needs a create before it, and each create can be saved once.
    if (!lib.hasPending)
        return APIERR_GENERAL;
    // The file is written before the part joins the library, so after a failure the part is still
    // pending, without an index, and the save can be repeated.
    if (!writeFile(lib.pending.path, libPartFileText(lib.pending)))
        return APIERR_GENERAL;
    lib.hasPending = false;
    // Copied before the move below empties the pending part, as the change note still needs it.
    const std::string name = lib.pending.name;
    libPart->index = lib.addPart(std::move(lib.pending));
    // Puts the moved-from part back into a defined, empty state.
    lib.pending = LibPart{};
    project.noteChange("library part " + std::to_string(libPart->index) + " saved: " + name);
    return NoError;
}

GSErrCode libPartGetParams(void*, Int32 libInd, double* a, double* b, Int32* addParNum,
                           API_AddParType*** addPars) {
    if (a == nullptr || b == nullptr || addParNum == nullptr || addPars == nullptr)
        return APIERR_BADPARS;
    const LibPart* part = Project::current().library.find(libInd);
    if (part == nullptr)
        return APIERR_BADID;
    *addPars = paramHandle(part->params, "ACAPI_LibPart_GetParams", "addPars");
    // On failure the sizes and the count stay as the caller had them; only addPars is set, to
    // null.
    if (*addPars == nullptr)
        return APIERR_MEMFULL;
    *a = 1.0;
    *b = 1.0;
    *addParNum = static_cast<Int32>(part->params.size());
    return NoError;
}

// The parameter section's content: the parameter records as they are.
GSErrCode libPartGetSectParamDef(void*, const API_LibPart* libPart, API_AddParType** addPars, double*,
                                 double*, GSHandle, GSHandle* sectionHdl, GS::UniString*) {
    if (libPart == nullptr || sectionHdl == nullptr)
        return APIERR_BADPARS;
    if (Project::current().library.find(libPart->index) == nullptr)
        return APIERR_BADID;
    // The records pass through LibParam and back, so just type, name and value survive and the
    // indices are renumbered: 5 and 9 come out as 0 and 1. The part itself is only checked to
    // exist; its own parameters are not used, and null addPars give an empty section.
    const std::vector<LibParam> params = paramsOf(reinterpret_cast<GSConstPtr const*>(addPars));
    *sectionHdl =
        reinterpret_cast<GSHandle>(paramHandle(params, "ACAPI_LibPart_GetSect_ParamDef", "sectionHdl"));
    return *sectionHdl == nullptr ? APIERR_MEMFULL : NoError;
}

GSErrCode libPartSetDetailsParamDef(void*, const API_LibPart* libPart, GSHandle paramHdl,
                                    const API_LibPartDetails* details) {
    // The parameter handle must be given but is not read.
    if (libPart == nullptr || paramHdl == nullptr || details == nullptr)
        return APIERR_BADPARS;
    LibPart* part = Project::current().library.find(libPart->index);
    if (part == nullptr)
        return APIERR_BADID;
    // Changes the part in the model only; its file is not written here.
    part->fixSize = details->fixSize;
    part->autoHotspot = details->autoHotspot;
    return NoError;
}

// A new parameter section replaces the part's parameters, in the model and in its file.
GSErrCode libPartUpdateSection(void*, Int32 libInd, const API_LibPartSection* section, GSHandle sectionHdl,
                               GS::UniString*, GS::UniString*) {
    if (section == nullptr || sectionHdl == nullptr)
        return APIERR_BADPARS;
    LibPart* part = Project::current().library.find(libInd);
    if (part == nullptr)
        return APIERR_BADID;
    // The parameter section is the one kind that can be replaced; any other leaves the part
    // untouched.
    if (section->sectType != API_SectParamDef)
        return APIERR_NOTSUPPORTED;
    // Expects plain parameter records, the layout that libPartGetSectParamDef returns. They are
    // copied, so the section handle remains the caller's to release.
    part->params = paramsOf(reinterpret_cast<GSConstPtr const*>(sectionHdl));
    ++part->sectionUpdates;
    // The model is changed and the update counted before the file is written, so after
    // APIERR_GENERAL the part already has the new parameters.
    if (!writeFile(part->path, libPartFileText(*part)))
        return APIERR_GENERAL;
    return NoError;
}

GSErrCode disposeAddParHdl(void*, API_AddParType*** addPars) {
    if (addPars == nullptr)
        return APIERR_BADPARS;
    // BMKillHandle takes the address of a GSHandle, so the typed pointer goes through a local one;
    // the caller's own pointer is then cleared separately, lest it keep pointing at released
    // memory.
    GSHandle h = reinterpret_cast<GSHandle>(*addPars);
    BMKillHandle(&h);
    *addPars = nullptr;
    return NoError;
}

GSErrCode disposeElemMemoHdls(void*, API_ElementMemo* memo) {
    if (memo == nullptr)
        return APIERR_BADPARS;
    GSHandle h = reinterpret_cast<GSHandle>(memo->params);
    BMKillHandle(&h);
    memo->params = nullptr;
    // These are GSHandles already and are passed in place, without the local copy that params
    // needs.
    for (GSHandle& r : memo->reserved)
        BMKillHandle(&r);
    return NoError;
}

GSErrCode elementGetDefaults(void*, API_Element* element, API_ElementMemo* memo) {
    if (element == nullptr)
        return APIERR_BADPARS;
    // Kept aside because the element is zeroed below, its header included.
    const API_ElemTypeID type = element->header.typeID;
    if (type != API_ObjectID)
        return APIERR_BADELEMENTTYPE;
    const ObjectDefault& def = Project::current().library.objectDefault;
    std::memset(static_cast<void*>(element), 0, sizeof *element);
    element->header.typeID = type;
    element->object.libInd = def.libInd;
    element->object.xRatio = 1.0;
    element->object.yRatio = 1.0;
    // The memo is optional, and only its params are set. The add-on gets a fresh copy of the
    // default parameters, to be released with ACAPI_DisposeElemMemoHdls.
    if (memo != nullptr) {
        memo->params = paramHandle(def.params, "ACAPI_Element_GetDefaults", "memo.params");
        // The element has been filled in by now, even though the call fails.
        if (memo->params == nullptr)
            return APIERR_MEMFULL;
    }
    return NoError;
}

// The object element's defaults: the library part (when the mask names it) and the
// parameters of the memo (none without one).
GSErrCode elementChangeDefaults(void*, API_Element* element, API_ElementMemo* memo, const API_Element* mask) {
    if (element == nullptr || mask == nullptr)
        return APIERR_BADPARS;
    if (element->header.typeID != API_ObjectID)
        return APIERR_BADELEMENTTYPE;
    Project& project = Project::current();
    ObjectDefault& def = project.library.objectDefault;
    // A nonzero libInd in the mask marks the field as one to change; the new value is taken from
    // the element. An unknown part is refused before anything is changed, parameters included.
    if (mask->object.libInd != 0) {
        if (project.library.find(element->object.libInd) == nullptr)
            return APIERR_BADID;
        def.libInd = element->object.libInd;
    }
    // The parameters are replaced as a whole and not merged, and whatever the mask says: a call
    // that changes just the part, without a memo, also drops the earlier parameters.
    def.params = memo != nullptr ? paramsOf(reinterpret_cast<GSConstPtr const*>(memo->params))
                                 : std::vector<LibParam>{};
    project.noteChange("object default: library part " + std::to_string(def.libInd));
    return NoError;
}

GSErrCode elementCreate(void*, API_Element* element, API_ElementMemo*) {
    if (element == nullptr)
        return APIERR_BADPARS;
    if (element->header.typeID != API_ObjectID)
        return APIERR_BADELEMENTTYPE;
    Project& project = Project::current();
    // The part is the one the element names; the object default is not consulted, so an add-on
    // that wants it must fetch it with elementGetDefaults first.
    if (project.library.find(element->object.libInd) == nullptr)
        return APIERR_BADID;
    Element e;
    e.type = ElemType::Object;
    e.libInd = element->object.libInd;
    e.x = element->object.pos.x;
    e.y = element->object.pos.y;
    // The object goes into the database that is current at the time of the call.
    e.database = project.databases.current();
    std::string error;
    if (!project.addElement(e, &error))
        return APIERR_GENERAL;
    // addElement reports only success, so the new guid is read from the end of the element order.
    // This has to happen before another element is added.
    const Guid guid = project.elementOrder().back();
    element->header.guid = toApiGuid(guid);
    project.noteChange("object " + guidText(guid) + " of library part " + std::to_string(e.libInd) +
                       " in database " + std::to_string(e.database));
    return NoError;
}

} // namespace

// Runs while makeRawTable builds the table. The selectors are entered for the shared Environment
// and Goodies calls, whose dispatcher finds them by family and code; the other calls have entries
// of their own. A handler not listed here is never reached, and its call answers
// APIERR_NOTSUPPORTED.
void registerLibraryCalls(API_HostTable& raw) {
    registerSelector(Multiplexed::Environment, APIEnv_GetSpecFolderID, &getSpecFolder);
    registerSelector(Multiplexed::Goodies, APIAny_OpenParametersID, &openParameters);
    registerSelector(Multiplexed::Goodies, APIAny_GetActParametersID, &getActParameters);
    registerSelector(Multiplexed::Goodies, APIAny_CloseParametersID, &closeParameters);
    raw.LibPart_Register = &libPartRegister;
    raw.LibPart_Create = &libPartCreate;
    raw.LibPart_Save = &libPartSave;
    raw.LibPart_GetParams = &libPartGetParams;
    raw.LibPart_GetSect_ParamDef = &libPartGetSectParamDef;
    raw.LibPart_SetDetails_ParamDef = &libPartSetDetailsParamDef;
    raw.LibPart_UpdateSection = &libPartUpdateSection;
    raw.DisposeAddParHdl = &disposeAddParHdl;
    raw.DisposeElemMemoHdls = &disposeElemMemoHdls;
    raw.Element_GetDefaults = &elementGetDefaults;
    raw.Element_ChangeDefaults = &elementChangeDefaults;
    raw.Element_Create = &elementCreate;
}

} // namespace zulhost
