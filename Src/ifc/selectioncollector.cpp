/*
 * Appends the headers of the elements selected now to one static list. Nothing here empties that
 * list, so entries of earlier launches stay, and an element selected at two launches appears
 * twice.
 */
#include "ifc/selectioncollector.hpp"

#include "SelectionForm.hpp"
#include "shell/ReportLog.hpp"

std::vector<API_Elem_Head> SelectionCollector::selectionData;
GSErrCode SelectionCollector::readResult = NoError;

namespace {

template <typename T> void killHandle(T**& handle) {
    GSHandle raw = reinterpret_cast<GSHandle>(handle);
    BMKillHandle(&raw);
    handle = nullptr;
}

// The marquee's handles belong to the caller once the host has filled them.
void freeMarquee(API_Region& marquee) {
    killHandle(marquee.coords);
    killHandle(marquee.pends);
    killHandle(marquee.parcs);
    killHandle(marquee.vertexIDs);
}

} // namespace

void SelectionCollector::collect() {
    SelectedNeigs neigs;
    API_SelectionInfo selectionInfo;
    BNFillMemory(&selectionInfo, sizeof selectionInfo, 0);

    readResult = neigs.Get(&selectionInfo);
    // Runs before the result is looked at, so a failed read releases its handles too; the zero
    // fill above keeps unfilled ones from being random pointers.
    freeMarquee(selectionInfo.marquee);
    WriteReport("Selected %d items (selectionInfo.sel_nElem)", selectionInfo.sel_nElem);

    for (UIndex i = 0; i < neigs.GetSize(); ++i) {
        API_Element element;
        BNFillMemory(&element, sizeof element, 0);
        element.header.guid = neigs[i].guid;
        // An element the host cannot load is left out without a log line.
        if (ACAPI_Element_Get(&element, 0) == NoError)
            selectionData.push_back(element.header);
    }
}
