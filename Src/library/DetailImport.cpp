/*
 * Answers a detail request: onDetail checks the JSON and, in the builds up to 23, Insert checks
 * the drawing, creates a detail database, switches to its window and imports the drawing there as
 * one undo step. That step converts the drawing into a library part, makes the part the default
 * object and then places it. The order matters, because the object goes into the current database
 * and is built from the defaults just set. Each step runs only if the one before it succeeded, and
 * the outcome comes back as END or FAIL. The other builds give a fixed reply instead.
 */
#include "library/DetailImport.hpp"

#include "BuildTraits.hpp"
#include "FolderForm.hpp"
#include "HostModules.hpp"
#include "UndoForm.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/HostText.hpp"
#include "shell/JsonLookup.hpp"
#include "library/DropFolder.hpp"
#include "library/LibraryPart.hpp"
#include "library/ObjectImport.hpp"
#include "shell/ReportLog.hpp"

#include <cstring>

namespace Detail {

// The object test comes first because HasMember may only be asked of an object, and the presence
// tests come before the type tests because rapidjson's operator[] requires the member to exist. An
// empty string passes here; an empty file name is turned down later by isDotName.
bool Validate(const rapidjson::Value& data) {
    if (!data.IsObject())
        return false;
    if (!data.HasMember("name") || !data.HasMember("secret") || !data.HasMember("filename"))
        return false;
    return data["name"].IsString() && data["secret"].IsString() && data["filename"].IsString();
}

#if ZUL_HOST_VERSION <= 23

namespace {

using IPC_ZUL44_::findMember;
using IPC_ZUL44_::findString;
using IPC_ZUL44_::toHostBytes;
using IPC_ZUL44_::toReencodedString;
using IPC_ZUL44_::toUtf8Bytes;

constexpr const char* UndoStepName = "Velmaro detail";
constexpr const char* DetailsFolderName = "details";
// The room for the drawing's address, its terminating zero included.
constexpr Int32 UrlBufferSize = 512;

// Changes only the pointer type and converts no text, so it depends on both character types being
// 16 bits wide.
const uchar_t* units(const char16_t* text) {
    return reinterpret_cast<const uchar_t*>(text);
}

// The identifier is copied byte by byte because the two types are unrelated; the static_assert
// stops the build if the sizes ever differ, which would make the copy read or leave out bytes.
std::string guidText(const API_DatabaseUnId& id) {
    static_assert(sizeof(API_DatabaseUnId) == 16);
    UInt8 bytes[16];
    std::memcpy(bytes, &id, sizeof bytes);
    return toHostBytes(GS::Guid(bytes).ToUniString()).Get();
}

// Such a name would lead to the folder itself or to its parent instead of an entry inside it.
bool isDotName(const IO::Name& name) {
    const std::string& n = name.Utf8();
    return n.empty() || n == "." || n == "..";
}

// Clears the part's location when the folder it points at goes out of scope.
struct LocationReset {
    API_LibPart& part;
    ~LocationReset() { part.location = nullptr; }
};

} // namespace

// Needs data that has passed Validate, since the members are indexed without a presence test. All
// checks of the names and the drawing come before createDetail, so a refused request leaves no new
// database behind.
bool Insert(const rapidjson::Value& data) {
    // A text read up to a zero byte in it would be another text: refused like a dot name.
    for (const char* member : {"name", "secret", "filename"}) {
        if (!DropFolder::isWholeText(data[member]))
            return false;
    }
    const std::string secret = findString(data, "secret");
    // The file system sees the bytes the browser wrote.
    const IO::Name fileName(toWindowsFilename(findString(data, "filename")).c_str());
    if (isDotName(fileName))
        return false;
    const GS::UniString name = toReencodedString(findString(data, "name"));

    IO::Location dwg = DropFolder::location();
    if (dwg.AppendToLocal(fileName) != NoError)
        return false;
    // A missing drawing shows as the module's failure; a link or a folder is never read.
    const DropFolder::Item item = DropFolder::classify(dwg);
    // classify has already logged the reason for this answer, so no line is added here. Refused is
    // not logged there and gets its line below. File and Missing both go on.
    if (item == DropFolder::Item::Untrusted)
        return false;
    if (item == DropFolder::Item::Refused) {
        WriteReport("DWG '%s' is not a file of the drop folder.", toUtf8Bytes(fileName.ToString()).Get());
        return false;
    }

    API_DatabaseUnId id;
    BNFillMemory(&id, sizeof id, 0);
    // The && keeps the order: createDetail fills id, which the window switch needs, and the import
    // starts only when the detail's window is current.
    if (createDetail(id, name, secret) && enumerateAndSwitchToWindow(APIWind_DetailID, id))
        return addObjectElement_UndoableCall(dwg);
    return false;
}

// Sets id only when it answers true. A failed creation is not yet a failure of the request: the
// host is then asked about the same info record, and the identifier it reports is used instead.
bool createDetail(API_DatabaseUnId& id, const GS::UniString& name, const std::string& secret) {
    API_DatabaseInfo info;
    BNFillMemory(&info, sizeof info, 0);
    info.typeID = APIWind_DetailID;
    GS::snuprintf(info.name, API_UniLongNameLen, units(u"%s"), toHostBytes(name).Get());
    // The precision limits the secret to four bytes: "k7m2x9" gives "D-k7m2", while a shorter "ab"
    // gives "D-ab".
    GS::snuprintf(info.ref, API_UniLongNameLen, units(u"D-%.4s"), secret.c_str());

    if (ACAPI_Database(APIDb_NewDatabaseID, &info) == NoError) {
        WriteReport("DatabaseControl :: The ID of the new detail database is \"%s\"\n",
                    guidText(info.databaseUnId).c_str());
        id = info.databaseUnId;
        return true;
    }
    if (const GSErrCode err = ACAPI_Database(APIDb_GetDatabaseInfoID, &info); err != NoError) {
        // No detail to import into.
        WriteReport_Err("create detail - APIDb_GetDatabaseInfoID", err);
        return false;
    }
    id = info.databaseUnId;
    return true;
}

bool enumerateAndSwitchToWindow(API_WindowTypeID type, API_DatabaseUnId& id) {
    // Types outside this list return true at once, with no window change and no log line, so true
    // does not by itself mean that a switch took place.
    switch (static_cast<int>(type)) {
    case 2:
    case 3:
    case 5:
    case 9:
    case 10:
    case 11:
    case 12:
        break;
    default:
        return true;
    }
    API_WindowInfo window;
    BNFillMemory(&window, sizeof window, 0);
    window.typeID = type;
    window.databaseUnId = id;
    // Without the detail's window the object would land in whatever window is current.
    const GSErrCode switched = ACAPI_Automate(APIDo_ChangeWindowID, &window);
    if (switched != NoError)
        WriteReport("Error in APIDo_ChangeWindowID: %s", ErrID_To_Name(switched));

    API_DatabaseInfo current;
    BNFillMemory(&current, sizeof current, 0);
    if (ACAPI_Database(APIDb_GetCurrentDatabaseID, &current) == NoError)
        DBPrintf("DatabaseControl :: Current detail database is \"%s\"\n",
                 guidText(current.databaseUnId).c_str());

    // The count goes to the log only. This part also runs after a failed switch, so that the log
    // shows which database stayed current; the answer below depends on the switch alone.
    GS::Array<API_Guid> labels;
    ACAPI_Element_GetElemList(API_LabelID, &labels, 0, 0, APINULLGuid);
    WriteReport("Number of labels in active db=%d", static_cast<int>(labels.GetSize()));
    labels.Clear();
    return switched == NoError;
}

bool addObjectElement_UndoableCall(const IO::Location& dwg) {
    // Starts as false so that an undo step that does not get to the command counts as a failure.
    // The command holds a pointer to this local, so it has to run before RunUndoStep returns.
    bool result = false;
    CAddObjectCommand command;
    command.location = dwg;
    command.result = &result;
    Build::RunUndoStep(toReencodedString(UndoStepName), [&command]() -> GSErrCode { return command(); });
    WriteReport("Getting retval %d", result ? 1 : 0);
    return result;
}

// The result pointer must be set before the call. The return value is 0 even when the import
// failed; the caller learns the outcome through result alone.
int CAddObjectCommand::operator()() {
    const bool done = LoadAndAddObject(location);
    *result = done;
    WriteReport("Setting retval %d", done ? 1 : 0);
    return 0;
}

// The part lives only for this call: the import fills it, and the placing reads its index. Its
// location is already null again by then, as the folder it pointed at was local to the import.
bool LoadAndAddObject(const IO::Location& dwg) {
    API_LibPart part;
    if (importDWGToObject(dwg, part) != NoError)
        return false;
    return addObjectElement(part) == NoError;
}

// Works in a fixed order: fill the part record, find the folder, create the part, let the DWG
// module write it, save it, make it the default. The first failure is logged and its code
// returned, and the later steps are skipped.
GSErrCode importDWGToObject(const IO::Location& dwg, API_LibPart& part) {
    if constexpr (Build::DetailLogsOpenLine) {
        GS::UniString text;
        dwg.ToDisplayText(&text);
        WriteReport("Open DWG '%s' as lib part.", toUtf8Bytes(text).Get());
    }
    IO::Name name;
    dwg.GetLastLocalName(&name);

    BNFillMemory(&part, sizeof part, 0);
    part.typeID = APILib_ObjectID;
    // The part is named after the drawing without its extension, so "plan.dwg" gives "plan".
    GS::UniString base;
    name.GetBase(&base);
    base.CopyUStr(part.docu_UName, API_UniLongNameLen);
    part.isTemplate = false;
    part.isPlaceable = true;
    CHTruncate(HostModules::DetailParentUnID, part.parentUnID, API_UnIDLen);

    // Without the library folder the part would go to a "details" folder anywhere: stop.
    API_SpecFolderID folderID = LibraryFolderID;
    IO::Location folder;
    if (const GSErrCode err = ACAPI_Environment(APIEnv_GetSpecFolderID, &folderID, &folder); err != NoError) {
        WriteReport_Err("APIEnv_GetSpecFolderID", err);
        return err;
    }
    folder.AppendToLocal(IO::Name(DetailsFolderName));
    FolderForm::CreateFolder(folder);
    // CreateFolder's outcome is not used; this look at the entry decides instead. A plain file
    // named "details" stops the import, while a type that cannot be read lets it go on to
    // ACAPI_LibPart_Create.
    IO::ItemType type = IO::ItemType::Folder;
    if (IO::fileSystem.GetItemType(folder, &type) == NoError && type != IO::ItemType::Folder) {
        WriteReport("Library subfolder '%s' is not a folder.", DetailsFolderName);
        return APIERR_BADPARS;
    }
    part.location = &folder;
    // Declared after folder and so destroyed before it: on each return below, the caller's part
    // loses the pointer while the folder still exists.
    const LocationReset reset{part};

    if (const GSErrCode err = ACAPI_LibPart_Create(&part); err != NoError) {
        WriteReport_Err("ACAPI_LibPart_Create", err);
        return err;
    }
    GSHandle list = nullptr;
    if (const GSErrCode err = ACAPI_Goodies(APIAny_InitMDCLParameterListID, &list); err != NoError) {
        WriteReport_Err("APIAny_InitMDCLParameterListID", err);
        return err;
    }

    GS::UniString url;
    dwg.ToURL(&url);
    // The parameter below stores a pointer to this buffer, not the text, so the buffer must stay
    // alive until the command call is over. It has room for 511 bytes and the terminating zero.
    char address[UrlBufferSize];
    BNFillMemory(address, sizeof address, 0);
    CHTruncate(toHostBytes(url).Get(), address, UrlBufferSize);
    API_MDCLParameter parameter;
    BNFillMemory(&parameter, sizeof parameter, 0);
    parameter.name = HostModules::DWGFileNameParameter;
    parameter.type = MDCLPar_string;
    parameter.string_par = address;

    // From here on failures are kept in err instead of returned at once, so that the parameter
    // list is freed on one common path whether adding the parameter, the command or neither
    // failed.
    GSErrCode err = ACAPI_Goodies(APIAny_AddMDCLParameterID, list, &parameter);
    if (err != NoError) {
        WriteReport_Err("APIAny_AddMDCLParameterID", err);
    } else {
        // Has to stand between ACAPI_LibPart_Create and ACAPI_LibPart_Save, because the module
        // writes the content of the part that is being made.
        err = ACAPI_Command_Call(&HostModules::DWGConversion, HostModules::DWGToObjectCommand,
                                 HostModules::DWGToObjectVersion, list, nullptr, true);
        if (err != NoError)
            WriteReport_Err("ACAPI_Command_Call", err);
    }
    ACAPI_Goodies(APIAny_FreeMDCLParameterListID, &list);
    if (err != NoError)
        return err;

    if (const GSErrCode saveErr = ACAPI_LibPart_Save(&part); saveErr != NoError) {
        WriteReport_Err("ACAPI_LibPart_Save", saveErr);
        return saveErr;
    }
    // Comes after the save, so a failure here ends the import although the part is already in the
    // library.
    if (const GSErrCode defaultErr = SetLibPartAsDefaultObject(part); defaultErr != NoError) {
        WriteReport_Err("SetLibPartAsDefaultObject", defaultErr);
        return defaultErr;
    }
    return NoError;
}

// Starts from the object tool's defaults, which the import has just pointed at this part, and
// overrides only the fields set below. Must run inside an undo step and with the detail's database
// current.
GSErrCode addObjectElement(const API_LibPart& part) {
    WriteReport("Section");
    API_Element element;
    API_ElementMemo memo;
    BNFillMemory(&element, sizeof element, 0);
    BNFillMemory(&memo, sizeof memo, 0);
    element.header.typeID = API_ObjectID;
    if (const GSErrCode err = ACAPI_Element_GetDefaults(&element, &memo); err != NoError) {
        WriteReport_Err("ACAPI_Element_GetDefaultsExt", err);
        ACAPI_DisposeElemMemoHdls(&memo);
        return err;
    }
    element.object.libInd = part.index;
    element.object.pen = 3;
    element.object.useObjPens = true;
    element.object.ownerID = 0;
    element.object.pos.x = 0.0;
    element.object.pos.y = 0.0;

    double a = 1.0;
    double b = 1.0;
    Int32 count = 0;
    API_AddParType** params = nullptr;
    if (const GSErrCode err = ACAPI_LibPart_GetParams(part.index, &a, &b, &count, &params); err != NoError) {
        WriteReport_Err("ACAPI_LibPart_GetParams", err);
        if (params != nullptr)
            ACAPI_DisposeAddParHdl(&params);
        ACAPI_DisposeElemMemoHdls(&memo);
        return err;
    }
    // The default's parameters are released before the pointer is replaced, otherwise they would
    // leak. From here memo owns params, so the one dispose after the creation frees them with the
    // rest, and params must not be freed separately.
    ACAPI_DisposeAddParHdl(&memo.params);
    memo.params = params;

    const GSErrCode err = ACAPI_Element_Create(&element, &memo);
    ACAPI_DisposeElemMemoHdls(&memo);
    if (err != NoError) {
        WriteReport_Err("ACAPI_Element_CreateExt (Detail)", err);
        return err;
    }
    WriteReport("End of section.");
    return NoError;
}

#endif

} // namespace Detail

namespace IPC_ZUL44_ {
namespace {

// A valid detail request: imported, or refused at once with the fixed answer (24 and 25,
// whose text names host 24 in both).
int handleValidDetail(const rapidjson::Value& data, std::string& answer) {
#if ZUL_HOST_VERSION <= 23
    (void)answer;
    const bool placed = Detail::Insert(data);
    WriteReport("Success %d", placed ? 1 : 0);
    // The answer text stays empty on this path; the state alone tells the outcome.
    return placed ? END : FAIL;
#else
    (void)data;
    answer = "purejson|{\"command\":\"Funkce vložení detailu není v této verzi pluginu pro ARCHICAD 24 "
             "dostupná.\"}";
    return REPLY_NOW;
#endif
}

} // namespace

// Clears the answer first so that text from an earlier request cannot go out with this one. A
// request without "data" fails without a log line, an invalid one with a line. Validate must stay
// ahead of handleValidDetail, which relies on its checks.
int CommunicationPushdownAutomaton::onDetail(const rapidjson::Value& request, std::string& answer) {
    answer.clear();
    const rapidjson::Value* data = findMember(request, "data");
    if (data == nullptr)
        return FAIL;
    if (!Detail::Validate(*data)) {
        WriteReport("Json object for Detail is invalid.");
        return FAIL;
    }
    return handleValidDetail(*data, answer);
}

} // namespace IPC_ZUL44_
