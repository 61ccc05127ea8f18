#include "HostTable.hpp"

#include <cstring>

namespace zulhost {
namespace {

// The fields that walls, slabs, roofs and shells share.
template <typename Record> void fillModelElement(const Element& e, double thickness, Record& record) {
    record.modelElemStructureType = static_cast<API_ModelElemStructureType>(e.structure);
    record.buildingMaterial = static_cast<API_AttributeIndex>(e.buildingMaterial);
    record.composite = static_cast<API_AttributeIndex>(e.composite);
    record.thickness = thickness;
}

// The record of one element: the header, and the fields of its type.
void fillElement(const Element& e, const Project& project, API_Element* element) {
    std::memset(element, 0, sizeof *element);
    API_Elem_Head& head = element->header;
    head.typeID = static_cast<API_ElemTypeID>(e.type);
    head.guid = toApiGuid(e.guid);
    head.floorInd = static_cast<short>(e.floor);
    head.layer = static_cast<API_AttributeIndex>(e.layer);
    head.modiStamp = e.modiStamp;
    switch (e.type) {
    case ElemType::Wall:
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
        if (const Element* parent = project.findElement(e.parent))
            element->sectElem.parentID = static_cast<API_ElemTypeID>(parent->type);
        break;
    case ElemType::Object:
        element->object.libInd = e.libInd;
        element->object.xRatio = 1.0;
        element->object.yRatio = 1.0;
        break;
    default:
        break;
    }
}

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
        const Element& e = *project.findElement(g);
        if (e.type == static_cast<Int32>(typeID) && e.database == database)
            elemList->Push(toApiGuid(g));
    }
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
    std::memset(info, 0, sizeof *info);
    info->typeID = count > 0 ? API_SelElems : API_SelEmpty;
    info->sel_nElem = count;
    info->sel_nElemEdit = count;
    const HostAllocation own;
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
    Project::current().selectionCalls.push_back(
        SelectionCall{onlyEditable, ignorePartialSelection, static_cast<Int32>(relativePosToMarquee)});
    if (info == nullptr || selNeigs == nullptr)
        return APIERR_BADPARS;
    const std::vector<API_Neig> neigs = selectedNeigs(Project::current());
    selNeigs->Clear();
    for (const API_Neig& n : neigs)
        selNeigs->Push(n);
    return fillSelectionInfo(info, static_cast<Int32>(neigs.size()));
}
#else
GSErrCode selectionGet(void*, API_SelectionInfo* info, API_Neig*** selNeigs, bool onlyEditable,
                       bool ignorePartialSelection) {
    Project::current().selectionCalls.push_back(SelectionCall{onlyEditable, ignorePartialSelection, -1});
    if (info == nullptr || selNeigs == nullptr)
        return APIERR_BADPARS;
    *selNeigs = nullptr;
    const std::vector<API_Neig> neigs = selectedNeigs(Project::current());
    const HostAllocation own;
    GSHandle handle = BMAllocateHandle(static_cast<GSSize>(neigs.size() * sizeof(API_Neig)), ALLCLEAR, 0);
    if (handle == nullptr)
        return APIERR_MEMFULL;
    if (!neigs.empty())
        std::memcpy(*handle, neigs.data(), neigs.size() * sizeof(API_Neig));
    const GSErrCode err = fillSelectionInfo(info, static_cast<Int32>(neigs.size()));
    if (err != NoError) {
        BMKillHandle(&handle);
        return err;
    }
    *selNeigs = reinterpret_cast<API_Neig**>(handle);
    Project::current().noteHandedOut("ACAPI_Selection_Get", "selNeigs", handle);
    return NoError;
}
#endif

} // namespace

void registerElementCalls(API_HostTable& raw) {
    raw.Element_Get = &elementGet;
    raw.Element_GetElemList = &elementGetElemList;
    raw.Selection_Get = &selectionGet;
}

} // namespace zulhost
