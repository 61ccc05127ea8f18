// The elements selected at each catalog launch, kept for a later apply request.
#pragma once

#include "ACAPinc.h"

#include <vector>

class SelectionCollector {
public:
    SelectionCollector() = delete;

    // Every header recorded since the bundle was loaded, launch after launch.
    static std::vector<API_Elem_Head> selectionData;
    // The host's answer when the latest launch asked for the selection: 0 when it was read.
    static GSErrCode readResult;

    // Appends the headers of the elements selected now.
    static void collect();
};
