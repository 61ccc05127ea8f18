#include "ifc/FillIFC.hpp"

#include "DG.h"
#include "UndoForm.hpp"
#include "shell/HostText.hpp"
#include "ifc/ApplyOnSelection.hpp"
#include "ifc/IFCStore.hpp"
#include "shell/ConfigFile.hpp"
#include "shell/ReportLog.hpp"

#include <map>
#include <vector>

namespace {

using IPC_ZUL44_::toHostBytes;
using IPC_ZUL44_::toHostString;
using IPC_ZUL44_::toReencodedString;
using IPC_ZUL44_::zeroRecord;

struct TFILLIFC_TEXTS {
    const char* title;
    const char* message;
    const char* yes;
    const char* no;
};

constexpr TFILLIFC_TEXTS EnglishTexts = {
    "Add Non-graphical Information",
    "The Add non-graphical information function will copy all non-graphical information saved in ZUL "
    "building "
    "library to all constructions with KMID code in their name. This function will override user-defined "
    "information. Do you want to continue?",
    "Yes",
    "No",
};

constexpr TFILLIFC_TEXTS CzechTexts = {
    "Doplnit negrafické informace",
    "Funkce doplnit negrafické informace doplní ke skladbám, jejichž název obsahuje KMID, veškeré negrafické "
    "informace platné k poslednímu vložení skladby. Tato funkce přepíše i parametry (pokud jsou součástí "
    "informací ke skladbě ze Stavební knihovny ZUL), které byly uživatelsky přepsány. Přejete si pokračovat?",
    "Ano",
    "Ne",
};

constexpr const char* StepName = "Aplikovat na výběr";
constexpr short AlertKind = -3;

// The element types that receive the data, in the order they are listed.
constexpr API_ElemTypeID FilledTypes[] = {API_WallID, API_SlabID, API_RoofID, API_ShellID};

bool isFilledType(API_ElemTypeID type) {
    for (API_ElemTypeID t : FilledTypes) {
        if (t == type)
            return true;
    }
    return false;
}

bool userConfirms() {
    const TFILLIFC_TEXTS& t = ConfigFile::GetLanguage() == "en" ? EnglishTexts : CzechTexts;
    // Title, then message: the order of the conversions is fixed. The buttons stay as they are.
    const GS::UniString title = toReencodedString(t.title);
    const GS::UniString message = toReencodedString(t.message);
    return DGAlert(AlertKind, title, GS::UniString(), message, toHostString(t.yes), toHostString(t.no),
                   GS::UniString()) == 1;
}

// The cached records by the index of the composite structure that bears their name; a
// later record of the same composite replaces an earlier one.
std::map<UInt32, TIFCParameters> recordsByComposite(const std::vector<TIFCParameters>& cache) {
    std::map<UInt32, TIFCParameters> table;
    for (const TIFCParameters& record : cache) {
        API_Attribute attr;
        zeroRecord(attr);
        attr.header.typeID = API_CompWallID;
        const GS::UniString::CStr name = toHostBytes(record.Name);
        // A name longer than the header holds is no composite's name; cut, it could find another.
        const bool fits = IPC_ZUL44_::attributeNameFits(name);
        if (fits)
            IPC_ZUL44_::copyAttributeName(name, attr.header);
        if (!fits || ACAPI_Attribute_Search(&attr.header) != NoError) {
            WriteReport("Loaded unsuccessfuly %s (%d)", name.Get(), static_cast<int>(attr.header.index));
            continue;
        }
        WriteReport("Loaded successfuly %s (%d)", name.Get(), static_cast<int>(attr.header.index));
        table[static_cast<UInt32>(attr.header.index)] = record;
    }
    return table;
}

// The walls, slabs, roofs and shells of the current database; false when a list cannot be read.
bool listElements(std::vector<API_Guid>& elements) {
    for (API_ElemTypeID type : FilledTypes) {
        GS::Array<API_Guid> list;
        if (const GSErrCode err = ACAPI_Element_GetElemList(type, &list, 0, 0, APINULLGuid); err != NoError) {
            WriteReport_Err("ACAPI_Element_GetElemList ()", err);
            return false;
        }
        for (const API_Guid& guid : list)
            elements.push_back(guid);
    }
    return true;
}

void fillElement(const API_Guid& guid, const std::map<UInt32, TIFCParameters>& records) {
    API_Element element;
    zeroRecord(element);
    element.header.guid = guid;
    if (ACAPI_Element_Get(&element, 0) != NoError) {
        WriteReport("ACAPI ELEMENT GET is not NoError");
        return;
    }
    const API_ElemTypeID type = element.header.typeID;
    API_ModelElemStructureType* structure = nullptr;
    API_AttributeIndex* composite = nullptr;
    if (!isFilledType(type) || !modelStructureOf(element, type, structure, composite)) {
        WriteReport("This element is not of walls, slabs, roofs nor shells.");
        return;
    }
    if (*structure != API_CompositeStructure) {
        WriteReport("This element is not composite type.");
        return;
    }
    WriteReport("Elem type %d idx %d", static_cast<int>(type), static_cast<int>(*composite));
    const auto found = records.find(static_cast<UInt32>(*composite));
    if (found == records.end())
        return;
    CChangeIFCCommand command;
    command.element = guid;
    command.type = type;
    command.params = found->second;
    if (const GSErrCode err = Build::RunUndoStep(toReencodedString(StepName), command); err != NoError)
        WriteReport_Err(Build::UndoCallName, err);
}

} // namespace

void Do_FillIFC() {
    if (!userConfirms())
        return;

    // The floor plan is current while the command runs, unless the database to come back to
    // cannot be read: then the command stays where it began.
    DatabaseReturn databases;
    API_DatabaseInfo remembered;
    zeroRecord(remembered);
    databases.readCurrent(remembered);
    if (databases.known()) {
        API_DatabaseInfo floorPlan;
        zeroRecord(floorPlan);
        floorPlan.typeID = APIWind_FloorPlanID;
        databases.switchTo(floorPlan);
    }

    const std::map<UInt32, TIFCParameters> records = recordsByComposite(IFCStore::GetIFCCache());
    std::vector<API_Guid> elements;
    if (listElements(elements)) {
        for (const API_Guid& guid : elements)
            fillElement(guid, records);
    }
    // A switch back that failed is tried once more.
    for (int attempt = 0; attempt < 2 && databases.away(); ++attempt) {
        if (const GSErrCode err = databases.switchBack(); err != NoError)
            WriteReport_Err("APIDb_ChangeCurrentDatabaseID", err);
    }
}
