/*
 * Gives a composite to the recorded selection and writes IFC data to the changed elements. The
 * selection command reads the composite and its use flags, then takes each recorded element,
 * replaces a section element by its parent, switches to the element's database, changes the
 * structure, writes the IFC values and switches back. DatabaseReturn keeps the first database read
 * as the one to return to, so it must be read before any switch. setIFCProperties is shared with
 * CChangeIFCCommand, which writes one record to one element without touching the database. Host
 * errors go to the log and are not returned.
 */
#include "ifc/ApplyOnSelection.hpp"

#include "IFCPropertyForm.hpp"
#include "shell/HostText.hpp"
#include "ifc/selectioncollector.hpp"
#include "shell/ReportLog.hpp"

#include <functional>
#include <vector>

namespace {

using IPC_ZUL44_::toHostString;
using IPC_ZUL44_::zeroRecord;

// The use flag of the composite that allows an element type; 0 for types never changed.
short useFlagOf(API_ElemTypeID type) {
    // The values are single bits, tested against the composite's flags with a bitwise and. Flags
    // of 5 (1 + 4) allow walls and roofs; a slab gives 5 & 2 = 0 and is skipped.
    switch (type) {
    case API_WallID:
        return 1;
    case API_SlabID:
        return 2;
    case API_RoofID:
        return 4;
    case API_ShellID:
        return 8;
    default:
        return 0;
    }
}

// The names, value types and property sets of the IFC write table as host strings. They are
// ASCII, the same in every code, so they are made once.
struct TIFCNames {
    GS::UniString name = toHostString("Name");
    GS::UniString description = toHostString("Description");
    GS::UniString articleNumber = toHostString("ArticleNumber");
    GS::UniString manufacturer = toHostString("Manufacturer");
    GS::UniString modelLabel = toHostString("ModelLabel");
    GS::UniString modelReference = toHostString("ModelReference");
    GS::UniString shortDescription = toHostString("ShortDescription");
    GS::UniString acousticRating = toHostString("AcousticRating");
    GS::UniString combustible = toHostString("Combustible");
    GS::UniString fireRating = toHostString("FireRating");
    GS::UniString surfaceSpreadOfFlame = toHostString("SurfaceSpreadOfFlame");
    GS::UniString thermalTransmittance = toHostString("ThermalTransmittance");

    GS::UniString ifcLabel = toHostString("IfcLabel");
    GS::UniString ifcText = toHostString("IfcText");
    GS::UniString ifcIdentifier = toHostString("IfcIdentifier");
    GS::UniString ifcBoolean = toHostString("IfcBoolean");
    GS::UniString ifcThermalTransmittanceMeasure = toHostString("IfcThermalTransmittanceMeasure");

    GS::UniString manufacturerSet = toHostString("Pset_ManufacturerTypeInformation");
    GS::UniString velmaroSet = toHostString(" Velmaro_Properties");
    GS::UniString wallCommon = toHostString("Pset_WallCommon");
    GS::UniString slabCommon = toHostString("Pset_SlabCommon");
};

const TIFCNames& ifcNames() {
    // Built on the first call rather than when the program loads, and shared by later calls.
    static const TIFCNames names;
    return names;
}

// Builds a single-value property from scratch and sends it to the host. primitive and setValue
// belong together: the function must fill the member of the value that primitive names, or the
// host would read a member that was never set.
void sendProperty(const API_Guid& element, const GS::UniString& name, const GS::UniString& valueType,
                  const GS::UniString& propertySet, API_IFCPropertyAnyValuePrimitiveType primitive,
                  const std::function<void(API_IFCPropertyAnyValue&)>& setValue) {
    API_IFCProperty property{};
    property.head.propertySetName = propertySet;
    property.head.propertyName = name;
    property.head.propertyType = API_IFCPropertySingleValueType;
    API_IFCPropertyValue& single = Build::SingleValueOf(property);
    single.valueType = valueType;
    single.value.primitiveType = primitive;
    setValue(single.value);
    WriteReport_End(ACAPI_Element_SetIFCProperty(element, property));
}

} // namespace

namespace {

// The four element records are different types that share these two member names, so a template
// serves them all. The pointers lead into the caller's element: writing through them edits that
// record, and they are valid only as long as it exists.
template <typename Part>
bool structureOfPart(Part& part, API_ModelElemStructureType*& structure, API_AttributeIndex*& composite) {
    structure = &part.modelElemStructureType;
    composite = &part.composite;
    return true;
}

} // namespace

// The type argument, not the header, selects the part of the element that is used, so it must
// match the data the record was read with. For another type both pointers are left as they were.
bool modelStructureOf(API_Element& element, API_ElemTypeID type, API_ModelElemStructureType*& structure,
                      API_AttributeIndex*& composite) {
    switch (type) {
    case API_WallID:
        return structureOfPart(element.wall, structure, composite);
    case API_SlabID:
        return structureOfPart(element.slab, structure, composite);
    case API_RoofID:
        return structureOfPart(element.roof, structure, composite);
    case API_ShellID:
        return structureOfPart(element.shell, structure, composite);
    default:
        return false;
    }
}

GSErrCode DatabaseReturn::readCurrent(API_DatabaseInfo& current) {
    const GSErrCode err = ACAPI_Database(APIDb_GetCurrentDatabaseID, &current);
    // Only the first success is kept. The selection loop reads again for each element, and after a
    // failed switch back a later reading would name the wrong database as home.
    if (err == NoError && !known_) {
        home_ = current;
        known_ = true;
    }
    return err;
}

GSErrCode DatabaseReturn::switchTo(API_DatabaseInfo& target) {
    const GSErrCode err = ACAPI_Database(APIDb_ChangeCurrentDatabaseID, &target);
    // A failed switch does not clear the mark: if one switch succeeded and a second fails, away_
    // stays true and the return is still due. The caller checks known() beforehand, as this method
    // does not.
    away_ = away_ || err == NoError;
    return err;
}

GSErrCode DatabaseReturn::switchBack() {
    // The host takes a non-const pointer, so it gets a copy and home_ stays intact for another
    // try. away_ is cleared only when the switch succeeds, which is what lets the caller see that
    // a retry is needed.
    API_DatabaseInfo home = home_;
    const GSErrCode err = ACAPI_Database(APIDb_ChangeCurrentDatabaseID, &home);
    away_ = away_ && err != NoError;
    return err;
}

int CApplyOnSelection::operator()() {
    applied = false;
    API_Attribute composite;
    zeroRecord(composite);
    composite.header.typeID = API_CompWallID;
    composite.header.index = compositeIndex;
    if (const GSErrCode err = ACAPI_Attribute_Get(&composite); err != NoError) {
        WriteReport_Err("ACAPI_Attribute_Get", err);
        return NoError;
    }
    const short useFlags = composite.header.flags;
    // The selection was read earlier by the collector; its stored result is checked here before
    // its data is used.
    if (const GSErrCode err = SelectionCollector::readResult; err != NoError) {
        WriteReport_Err("ACAPI_Selection_Get", err);
        return NoError;
    }
    // Set before the loop, so elements that are skipped or fail do not turn it back to false.
    applied = true;

    // A copy, so the loop does not depend on the collector's shared list staying unchanged while
    // elements are edited.
    const std::vector<API_Elem_Head> selection = SelectionCollector::selectionData;
    WriteReport("Selected %d items (selectionCollector)", static_cast<int>(selection.size()));

    // Each element is changed in its own database; the one current now is current at the end.
    DatabaseReturn databases;
    for (const API_Elem_Head& entry : selection) {
        API_Element element;
        zeroRecord(element);
        element.header.guid = entry.guid;
        if (const GSErrCode err = ACAPI_Element_Get(&element, 0); err != NoError) {
            WriteReport_Err("ACAPI_Element_Get", err);
            continue;
        }
        API_ElemTypeID type = element.header.typeID;
        API_Guid guid = element.header.guid;
        WriteReport("Selected elem of type %d", static_cast<int>(type));
        // A selected section element stands for the element it was cut from, so type and guid move
        // to the parent and the steps below work on that.
        if (type == API_SectElemID) {
            type = element.sectElem.parentID;
            guid = element.sectElem.parentGuid;
            WriteReport("Selected child of type %d", static_cast<int>(type));
        }
        const short flag = useFlagOf(type);
        // Types that are never changed have flag 0 and need their own test only for clarity of the
        // rule; an allowed type must also have its bit set in the composite's flags.
        if (flag == 0 || (useFlags & flag) == 0)
            continue;

        // The record may still hold the section element, so it is cleared and read again by the
        // final guid. The change below needs the parent's own data.
        zeroRecord(element);
        element.header.guid = guid;
        WriteReport("ACAPI_Element_Get");
        const GSErrCode readErr = ACAPI_Element_Get(&element, 0);
        WriteReport_End(readErr);
        if (readErr != NoError)
            continue;

        API_DatabaseInfo current;
        zeroRecord(current);
        WriteReport_Err("APIDb_GetCurrentDatabaseID", databases.readCurrent(current));
        API_DatabaseInfo containing;
        zeroRecord(containing);
        WriteReport_Err("APIDb_GetContainingDatabaseID",
                        ACAPI_Database(APIDb_GetContainingDatabaseID, &guid, &containing));
        WriteReport(" Current DB is %d \n Elem DB is %d", static_cast<int>(current.typeID),
                    static_cast<int>(containing.typeID));
        // Without the way back known, the element is changed where the user is.
        const bool switches = databases.known();
        if (switches)
            WriteReport_Err("APIDb_ChangeCurrentDatabaseID", databases.switchTo(containing));

        element.header.typeID = type;
        API_ModelElemStructureType* structure = nullptr;
        API_AttributeIndex* compositeField = nullptr;
        // The result needs no test because useFlagOf has let through only the four types handled
        // there. A type added to useFlagOf must be added to modelStructureOf too, or the pointers
        // would stay null.
        modelStructureOf(element, type, structure, compositeField);
        *structure = API_CompositeStructure;
        *compositeField = compositeIndex;
        WriteReport("ACAPI_Element_Change");
        WriteReport_End(ACAPI_Element_Change(&element, nullptr, nullptr, 0, true));

        // Written before the switch back, while the database chosen for the element is still
        // current.
        setIFCProperties(guid, type, params);
        if (switches)
            WriteReport_Err("APIDb_ChangeCurrentDatabaseID", databases.switchBack());
    }
    // A switch back that failed is tried once more.
    if (databases.away())
        WriteReport_Err("APIDb_ChangeCurrentDatabaseID", databases.switchBack());
    return NoError;
}

void CApplyOnSelection::setIFCProperties(const API_Guid& element, API_ElemTypeID type,
                                         const TIFCParameters& p) {
    const TIFCNames& n = ifcNames();
    // The common properties of walls, and of slabs, roofs and shells.
    const GS::UniString& common = type == API_WallID ? n.wallCommon : n.slabCommon;
    // Handles the text values that are stored as properties. Name and Description are attributes
    // and go through changeIFCAttribute instead. A value whose flag is not set is not sent, so the
    // element keeps what it has.
    const auto text = [&](bool flag, const GS::UniString& name, const GS::UniString& valueType,
                          const GS::UniString& set, const GS::UniString& value) {
        if (flag)
            changeIFCProperty(element, name, valueType, set, value);
    };
    if (p.NameFlag)
        changeIFCAttribute(element, n.name, n.ifcLabel, p.Name);
    if (p.DescriptionFlag)
        changeIFCAttribute(element, n.description, n.ifcText, p.Description);
    text(p.ArticleNumberFlag, n.articleNumber, n.ifcIdentifier, n.manufacturerSet, p.ArticleNumber);
    text(p.ManufacturerFlag, n.manufacturer, n.ifcLabel, n.manufacturerSet, p.Manufacturer);
    text(p.ModelLabelFlag, n.modelLabel, n.ifcLabel, n.manufacturerSet, p.ModelLabel);
    text(p.ModelReferenceFlag, n.modelReference, n.ifcLabel, n.manufacturerSet, p.ModelReference);
    text(p.ShortDescriptionFlag, n.shortDescription, n.ifcText, n.velmaroSet, p.ShortDescription);
    text(p.AcousticRatingFlag, n.acousticRating, n.ifcLabel, common, p.AcousticRating);
    // The text helper takes strings only, so this value and the thermal transmittance are sent
    // directly, and their own types pick the overload.
    if (p.CombustibleFlag)
        changeIFCProperty(element, n.combustible, n.ifcBoolean, common, p.Combustible);
    text(p.FireRatingFlag, n.fireRating, n.ifcLabel, common, p.FireRating);
    text(p.SurfaceSpreadOfFlameFlag, n.surfaceSpreadOfFlame, n.ifcLabel, common, p.SurfaceSpreadOfFlame);
    if (p.ThermalTransmittanceFlag)
        changeIFCProperty(element, n.thermalTransmittance, n.ifcThermalTransmittanceMeasure, common,
                          p.ThermalTransmittance);
}

void CApplyOnSelection::changeIFCAttribute(const API_Guid& element, const GS::UniString& name,
                                           const GS::UniString& valueType, const GS::UniString& value) {
    GS::Array<API_IFCAttribute> attributes;
    WriteReport_End(ACAPI_Element_GetIFCAttributes(element, false, &attributes));

    API_IFCAttribute target{};
    target.attributeName = name;
    target.attributeType = valueType;
    // The loop runs to the end, so the last attribute of that name wins. Copying it keeps its
    // other fields, including its type; the valueType argument counts only when no attribute
    // matches.
    for (const API_IFCAttribute& attribute : attributes) {
        if (attribute.attributeName == name)
            target = attribute;
    }
    // Set after the loop, since copying a found attribute would overwrite these fields.
    target.attributeValue = value;
    target.hasValue = true;
    target.isDefault = false;
    WriteReport_End(ACAPI_Element_SetIFCAttribute(element, target));
}

// The three overloads differ in the primitive type they send, and the C++ type of value chooses
// between them. Text must arrive as a GS::UniString: a plain string literal would convert to bool
// first and select the Boolean overload. The lambda may hold value by reference because
// sendProperty calls it before returning.
void CApplyOnSelection::changeIFCProperty(const API_Guid& element, const GS::UniString& name,
                                          const GS::UniString& valueType, const GS::UniString& propertySet,
                                          const GS::UniString& value) {
    sendProperty(element, name, valueType, propertySet, API_IFCPropertyAnyValueStringType,
                 [&value](API_IFCPropertyAnyValue& v) { v.stringValue = value; });
}

// valueType has to name a Boolean IFC type, such as IfcBoolean, to agree with the primitive type
// sent here.
void CApplyOnSelection::changeIFCProperty(const API_Guid& element, const GS::UniString& name,
                                          const GS::UniString& valueType, const GS::UniString& propertySet,
                                          const bool& value) {
    sendProperty(element, name, valueType, propertySet, API_IFCPropertyAnyValueBooleanType,
                 [&value](API_IFCPropertyAnyValue& v) { v.boolValue = value; });
}

// For real-valued measures; the IFC type name travels separately in valueType, as with
// IfcThermalTransmittanceMeasure.
void CApplyOnSelection::changeIFCProperty(const API_Guid& element, const GS::UniString& name,
                                          const GS::UniString& valueType, const GS::UniString& propertySet,
                                          const double& value) {
    sendProperty(element, name, valueType, propertySet, API_IFCPropertyAnyValueRealType,
                 [&value](API_IFCPropertyAnyValue& v) { v.doubleValue = value; });
}

// element, type and params must be filled in before the call. type has no initial value and
// decides whether the common values go to the wall set or the slab set.
int CChangeIFCCommand::operator()() {
    CApplyOnSelection::setIFCProperties(element, type, params);
    return NoError;
}
