/*
 * Serves the element and selection calls of the host table from the current project. Reads find an
 * element by its GUID and copy it into API records. Writes first pass changeableElement, which
 * demands a known element, an open undo step and the element's own database as the current one; a
 * write that takes effect ends with a text for the project's change notes. Selection calls are
 * logged before their arguments are checked, and the handles they give out are noted in the
 * project. registerElementCalls connects all this to the table, with the form of selectionGet set
 * by the host version.
 */
#include "HostTable.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace zulhost {
namespace {

// The fields that walls, slabs, roofs and shells share.
template <typename Record> void fillModelElement(const Element& e, double thickness, Record& record) {
    // Building material and composite are both filled in whatever the structure kind is, so a
    // reader must look at modelElemStructureType to know which one applies.
    record.modelElemStructureType = static_cast<API_ModelElemStructureType>(e.structure);
    record.buildingMaterial = static_cast<API_AttributeIndex>(e.buildingMaterial);
    record.composite = static_cast<API_AttributeIndex>(e.composite);
    record.thickness = thickness;
}

// The record of one element: the header, and the fields of its type.
void fillElement(const Element& e, const Project& project, API_Element* element) {
    // Clears the whole record, including the GUID the caller asked with, so the lookup must be
    // finished before this. Fields not set below read as zero.
    std::memset(element, 0, sizeof *element);
    API_Elem_Head& head = element->header;
    head.typeID = static_cast<API_ElemTypeID>(e.type);
    head.guid = toApiGuid(e.guid);
    head.floorInd = static_cast<short>(e.floor);
    head.layer = static_cast<API_AttributeIndex>(e.layer);
    head.modiStamp = e.modiStamp;
    switch (e.type) {
    case ElemType::Wall:
        // The dimensions are fixed for the type, not taken from the element. With the start point
        // left at zero, each wall runs 5.0 along x, 3.0 high and 0.3 thick.
        fillModelElement(e, 0.3, element->wall);
        element->wall.height = 3.0;
        element->wall.endC = API_Coord{5.0, 0.0};
        break;
    case ElemType::Slab:
        fillModelElement(e, 0.25, element->slab);
        break;
    case ElemType::Roof:
        fillModelElement(e, 0.3, element->roof);
        break;
    case ElemType::Shell:
        fillModelElement(e, 0.2, element->shell);
        break;
    case ElemType::SectElem:
        element->sectElem.parentGuid = toApiGuid(e.parent);
        // If the parent no longer exists, its GUID is still reported and parentID stays zero.
        if (const Element* parent = project.findElement(e.parent))
            element->sectElem.parentID = static_cast<API_ElemTypeID>(parent->type);
        break;
    case ElemType::Object:
        element->object.libInd = e.libInd;
        element->object.xRatio = 1.0;
        element->object.yRatio = 1.0;
        break;
    // Other types get the header only.
    default:
        break;
    }
}

// Of the incoming record only the header's GUID is read. On an error the record stays as it was.
GSErrCode elementGet(void*, API_Element* element, UInt32) {
    if (element == nullptr)
        return APIERR_BADPARS;
    const Project& project = Project::current();
    const Element* e = project.findElement(toModelGuid(element->header.guid));
    if (e == nullptr)
        return APIERR_BADID;
    fillElement(*e, project, element);
    return NoError;
}

// The elements of one type in the current database, in the order they were made.
GSErrCode elementGetElemList(void*, API_ElemTypeID typeID, GS::Array<API_Guid>* elemList, API_ElemFilterFlags,
                             API_ElemVariationID, const API_Guid&) {
    if (elemList == nullptr)
        return APIERR_BADPARS;
    const Project& project = Project::current();
    const Int32 database = project.databases.current();
    for (const Guid& g : project.elementOrder()) {
        // Relies on elementOrder naming only elements that findElement knows.
        const Element& e = *project.findElement(g);
        // Matches are appended to what the list already holds. The filter flags and the variation
        // have no influence.
        if (e.type == static_cast<Int32>(typeID) && e.database == database)
            elemList->Push(toApiGuid(g));
    }
    return NoError;
}

// The structure kind and composite of a wall, slab, roof or shell record; null for others.
template <typename Record>
std::pair<API_ModelElemStructureType, API_AttributeIndex> structureOf(const Record& r) {
    return {r.modelElemStructureType, r.composite};
}

// Picks the part of the record by the type passed in, which elementChange takes from the stored
// element. Types without a structure kind give false and leave both outputs alone.
bool changedStructure(const API_Element& element, Int32 type, Int32* structure, Int32* composite) {
    std::pair<API_ModelElemStructureType, API_AttributeIndex> s;
    switch (type) {
    case ElemType::Wall:
        s = structureOf(element.wall);
        break;
    case ElemType::Slab:
        s = structureOf(element.slab);
        break;
    case ElemType::Roof:
        s = structureOf(element.roof);
        break;
    case ElemType::Shell:
        s = structureOf(element.shell);
        break;
    default:
        return false;
    }
    *structure = s.first;
    *composite = s.second;
    return true;
}

// Names an element in the change notes: by its own name, or by its GUID when it has none.
std::string elementLabel(const Element& e) {
    return e.name.empty() ? guidText(e.guid) : e.name;
}

// Changes of the model need an undo step, and happen in the current database only.
GSErrCode changeableElement(const API_Guid& guid, Element** element) {
    Project& project = Project::current();
    Element* e = project.findElement(toModelGuid(guid));
    if (e == nullptr)
        return APIERR_BADID;
    // The order decides which error is seen: an unknown GUID is reported even outside an undo
    // step, and a missing undo step before a wrong database. *element is set only on success.
    if (!project.inUndoStep())
        return APIERR_NEEDSUNDOSCOPE;
    if (e->database != project.databases.current())
        return APIERR_BADDATABASE;
    *element = e;
    return NoError;
}

// Takes the structure kind and composite index of the record's part for the element's
// type; the composite must exist. Nothing else of the record is read.
GSErrCode elementChange(void*, API_Element* element, const API_Element*, const API_ElementMemo*, UInt32,
                        bool) {
    if (element == nullptr)
        return APIERR_BADPARS;
    Element* e = nullptr;
    if (const GSErrCode err = changeableElement(element->header.guid, &e); err != NoError)
        return err;
    // The parts of the record share storage, so a record of another type would be read through the
    // wrong part.
    if (element->header.typeID != e->type)
        return APIERR_BADELEMENTTYPE;
    Int32 structure = 0;
    Int32 composite = 0;
    // For a type without a structure kind the call succeeds but changes nothing: no new stamp and
    // no note.
    if (!changedStructure(*element, e->type, &structure, &composite))
        return NoError;
    // Relies on Basic being the lowest and Profile the highest of the Structure values.
    if (structure < Structure::Basic || structure > Structure::Profile)
        return APIERR_BADPARS;
    Project& project = Project::current();
    if (structure == Structure::Composite &&
        project.attributes.find(AttrKind::Composite, composite) == nullptr)
        return APIERR_BADINDEX;
    // The first write to the element; all refusals lie above, so a failed call leaves it
    // unchanged.
    e->structure = structure;
    // With any other kind the former index is kept: an element with composite 4 that becomes Basic
    // still holds 4, and the note below shows it.
    if (structure == Structure::Composite)
        e->composite = composite;
    ++e->modiStamp;
    project.noteChange(elementLabel(*e) + ": structure " + std::to_string(structure) + ", composite " +
                       std::to_string(e->composite));
    return NoError;
}

std::string utf8(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

GSErrCode elementGetIFCAttributes(void*, const API_Guid& guid, bool,
                                  GS::Array<API_IFCAttribute>* attributes) {
    if (attributes == nullptr)
        return APIERR_BADPARS;
    const Element* e = Project::current().findElement(toModelGuid(guid));
    if (e == nullptr)
        return APIERR_BADID;
    // Appends in stored order, repeated names included, without clearing the caller's array. Being
    // a read, it needs no undo step.
    for (const IfcAttribute& a : e->ifcAttributes) {
        API_IFCAttribute record{};
        record.attributeName = GS::UniString(a.name.c_str(), CC_UTF8);
        record.attributeType = GS::UniString(a.valueType.c_str(), CC_UTF8);
        record.attributeValue = GS::UniString(a.value.c_str(), CC_UTF8);
        record.hasValue = a.hasValue;
        record.isDefault = a.isDefault;
        attributes->Push(record);
    }
    return NoError;
}

// Sets the last attribute of the record's name (several may share one), or adds one.
GSErrCode elementSetIFCAttribute(void*, const API_Guid& guid, const API_IFCAttribute& attribute) {
    Element* e = nullptr;
    if (const GSErrCode err = changeableElement(guid, &e); err != NoError)
        return err;
    const std::string name = utf8(attribute.attributeName);
    if (name.empty())
        return APIERR_BADNAME;
    IfcAttribute* target = nullptr;
    // There is deliberately no early exit, as the last match is the one wanted.
    for (IfcAttribute& a : e->ifcAttributes) {
        if (a.name == name)
            target = &a;
    }
    if (target == nullptr) {
        e->ifcAttributes.push_back(IfcAttribute{name, "", "", false, false});
        // Taken after the push_back, which may move the entries and so would invalidate an earlier
        // pointer.
        target = &e->ifcAttributes.back();
    }
    target->valueType = utf8(attribute.attributeType);
    target->value = utf8(attribute.attributeValue);
    target->hasValue = attribute.hasValue;
    target->isDefault = attribute.isDefault;
    Project::current().noteChange(elementLabel(*e) + ": IFC attribute " + name + " = " + target->value);
    return NoError;
}

// Sets the property of the set and name, or adds it. Only single values are kept.
GSErrCode elementSetIFCProperty(void*, const API_Guid& guid, const API_IFCProperty& property) {
    Element* e = nullptr;
    if (const GSErrCode err = changeableElement(guid, &e); err != NoError)
        return err;
    // The property is built up completely in a local, so a value refused further down leaves the
    // element as it was.
    IfcProperty p;
    p.propertySet = utf8(property.head.propertySetName);
    p.name = utf8(property.head.propertyName);
    p.propertyType = property.head.propertyType;
    if (p.name.empty() || p.propertySet.empty())
        return APIERR_BADNAME;
    if (p.propertyType != API_IFCPropertySingleValueType)
        return APIERR_BADPARS;
#if ZUL_HOST_VERSION <= 21
    // The place of a single value in the record depends on the host version. It is read only after
    // the check above has established that the property is a single value.
    const API_IFCPropertyValue& value = property.value;
#else
    const API_IFCPropertyValue& value = property.singleValue.nominalValue;
#endif
    p.valueType = utf8(value.valueType);
    p.primitiveType = value.value.primitiveType;
    std::string shown;
    // Only the member that fits the primitive type is set; shown is the same value as text for the
    // change note. A logical value is kept as a boolean.
    switch (value.value.primitiveType) {
    case API_IFCPropertyAnyValueIntegerType:
        p.integer = value.value.intValue;
        shown = std::to_string(p.integer);
        break;
    case API_IFCPropertyAnyValueRealType:
        p.real = value.value.doubleValue;
        // std::to_string writes six decimals, so 0.25 is noted as 0.250000, while the property
        // keeps the full value.
        shown = std::to_string(p.real);
        break;
    case API_IFCPropertyAnyValueBooleanType:
    case API_IFCPropertyAnyValueLogicalType:
        p.boolean = value.value.boolValue;
        shown = p.boolean ? "true" : "false";
        break;
    case API_IFCPropertyAnyValueStringType:
        p.text = utf8(value.value.stringValue);
        shown = p.text;
        break;
    default:
        return APIERR_BADPARS;
    }
    bool replaced = false;
    // Runs through the whole list, so every entry with this set and name is replaced; a new one is
    // added only when none matched.
    for (IfcProperty& old : e->ifcProperties) {
        if (old.propertySet == p.propertySet && old.name == p.name) {
            old = p;
            replaced = true;
        }
    }
    if (!replaced)
        e->ifcProperties.push_back(p);
    Project::current().noteChange(elementLabel(*e) + ": IFC property " + p.propertySet + "/" + p.name +
                                  " = " + shown);
    return NoError;
}

API_NeigID neigOf(Int32 type) {
    switch (type) {
    case ElemType::Wall:
        return APINeig_Wall;
    case ElemType::Slab:
        return APINeig_Slab;
    case ElemType::Roof:
        return APINeig_Roof;
    case ElemType::Shell:
        return APINeig_Shell;
    default:
        return APINeig_Other;
    }
}

// The selection's neigs, in the host's order, of the elements that still exist.
std::vector<API_Neig> selectedNeigs(const Project& project) {
    std::vector<API_Neig> neigs;
    for (const Guid& g : project.selection) {
        const Element* e = project.findElement(g);
        // Elements deleted since they were selected drop out here, so the result can be shorter
        // than the project's selection.
        if (e == nullptr)
            continue;
        API_Neig neig{};
        neig.neigID = neigOf(e->type);
        neig.guid = toApiGuid(g);
        neigs.push_back(neig);
    }
    return neigs;
}

// The selection record, with a marquee coordinate handle that the add-on must free.
GSErrCode fillSelectionInfo(API_SelectionInfo* info, Int32 count) {
    // Every selected element counts as editable, so both counts are the same.
    std::memset(info, 0, sizeof *info);
    info->typeID = count > 0 ? API_SelElems : API_SelEmpty;
    info->sel_nElem = count;
    info->sel_nElemEdit = count;
    const HostAllocation own;
    // Allocated with 0 bytes even for an empty selection, so on success the caller always has a
    // handle to free.
    GSHandle coords = BMAllocateHandle(0, ALLCLEAR, 0);
    if (coords == nullptr)
        return APIERR_MEMFULL;
    info->marquee.coords = reinterpret_cast<API_Coord**>(coords);
    Project::current().noteHandedOut("ACAPI_Selection_Get", "marquee.coords", coords);
    return NoError;
}

#if ZUL_HOST_VERSION >= 23
GSErrCode selectionGet(void*, API_SelectionInfo* info, GS::Array<API_Neig>* selNeigs, bool onlyEditable,
                       bool ignorePartialSelection, API_SelRelativePosID relativePosToMarquee) {
    // Logged before the arguments are tested, so a refused call is on record too. The flags are
    // only logged; they do not filter the result.
    Project::current().selectionCalls.push_back(
        SelectionCall{onlyEditable, ignorePartialSelection, static_cast<Int32>(relativePosToMarquee)});
    if (info == nullptr || selNeigs == nullptr)
        return APIERR_BADPARS;
    const std::vector<API_Neig> neigs = selectedNeigs(Project::current());
    // Unlike the element list, this array is emptied first and holds just the present selection.
    selNeigs->Clear();
    for (const API_Neig& n : neigs)
        selNeigs->Push(n);
    return fillSelectionInfo(info, static_cast<Int32>(neigs.size()));
}
#else
GSErrCode selectionGet(void*, API_SelectionInfo* info, API_Neig*** selNeigs, bool onlyEditable,
                       bool ignorePartialSelection) {
    // This form has no marquee position argument, and -1 stands in its place.
    Project::current().selectionCalls.push_back(SelectionCall{onlyEditable, ignorePartialSelection, -1});
    if (info == nullptr || selNeigs == nullptr)
        return APIERR_BADPARS;
    *selNeigs = nullptr;
    const std::vector<API_Neig> neigs = selectedNeigs(Project::current());
    // The handle can be made to hold fewer entries than the record reports. With 5 elements and a
    // shortfall of 2 it holds 3, while sel_nElem stays 5; a shortfall of 7 gives 0, because min
    // keeps the unsigned subtraction from wrapping.
    const size_t held =
        neigs.size() - std::min<size_t>(neigs.size(), Project::current().selectionHandleShortBy);
    const HostAllocation own;
    GSHandle handle = BMAllocateHandle(static_cast<GSSize>(held * sizeof(API_Neig)), ALLCLEAR, 0);
    if (handle == nullptr)
        return APIERR_MEMFULL;
    // With nothing to copy, the vector's data pointer may be null, which memcpy must not be given.
    if (held > 0)
        std::memcpy(*handle, neigs.data(), held * sizeof(API_Neig));
    const GSErrCode err = fillSelectionInfo(info, static_cast<Int32>(neigs.size()));
    if (err != NoError) {
        // The caller has not seen this handle yet, so it must be freed here; *selNeigs is still
        // null from above.
        BMKillHandle(&handle);
        return err;
    }
    *selNeigs = reinterpret_cast<API_Neig**>(handle);
    // Noted only after the handle has been passed to the caller, so a failed call leaves no entry
    // for it.
    Project::current().noteHandedOut("ACAPI_Selection_Get", "selNeigs", handle);
    return NoError;
}
#endif

} // namespace

void registerElementCalls(API_HostTable& raw) {
    raw.Element_Get = &elementGet;
    raw.Element_GetElemList = &elementGetElemList;
    raw.Element_Change = &elementChange;
    raw.Element_GetIFCAttributes = &elementGetIFCAttributes;
    raw.Element_SetIFCAttribute = &elementSetIFCAttribute;
    raw.Element_SetIFCProperty = &elementSetIFCProperty;
    raw.Selection_Get = &selectionGet;
}

} // namespace zulhost
