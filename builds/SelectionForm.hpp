// The host's list of selected elements, in this build's form: a GS::Array of neigs
// (23 and later) or a memory handle of neig records (18 to 21).
#pragma once

#include "ACAPinc.h"
#include "BuildTraits.hpp"

#include <algorithm>

class SelectedNeigs {
public:
    SelectedNeigs() = default;
    SelectedNeigs(const SelectedNeigs&) = delete;
    SelectedNeigs& operator=(const SelectedNeigs&) = delete;

#if ZUL_HOST_VERSION >= 23
    static_assert(!Build::SelectionAsHandle);

    // Asks the host for the selection; fills `info` and the list.
    GSErrCode Get(API_SelectionInfo* info) {
        return ACAPI_Selection_Get(info, &neigs_, false, false, API_InsideOrOn);
    }

    USize GetSize() const {
        return neigs_.GetSize();
    }
    const API_Neig& operator[](UIndex i) const {
        return neigs_[i];
    }

private:
    GS::Array<API_Neig> neigs_;
#else
    static_assert(Build::SelectionAsHandle);

    ~SelectedNeigs() {
        GSHandle raw = reinterpret_cast<GSHandle>(handle_);
        BMKillHandle(&raw);
    }

    // Asks the host for the selection; fills `info` and the handle. Only as many records as
    // the handle really holds count, whatever the record's count says.
    GSErrCode Get(API_SelectionInfo* info) {
        const GSErrCode err = ACAPI_Selection_Get(info, &handle_, false, false);
        count_ = 0;
        if (handle_ != nullptr && *handle_ != nullptr && info->sel_nElem > 0) {
            const GSSize bytes = BMGetHandleSize(reinterpret_cast<GSConstPtr const*>(handle_));
            const USize held = bytes > 0 ? static_cast<USize>(bytes) / sizeof(API_Neig) : 0;
            count_ = std::min(static_cast<USize>(info->sel_nElem), held);
        }
        return err;
    }

    USize GetSize() const {
        return count_;
    }
    const API_Neig& operator[](UIndex i) const {
        return (*handle_)[i];
    }

private:
    API_Neig** handle_ = nullptr;
    USize count_ = 0;
#endif
};
