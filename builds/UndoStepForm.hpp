// One named undo step around a piece of work, in this build's form: an undoable command
// (19 and later) or an undoable session (18).
#pragma once

#include "ACAPinc.h"
#include "BuildTraits.hpp"

#include <functional>

namespace UndoStepForm {

// Runs `body` once, now, as the undo step `name`; the host's answer is not needed.
inline void Run(const GS::UniString& name, const std::function<GSErrCode()>& body) {
#if ZUL_HOST_VERSION >= 19
    static_assert(!Build::UndoAsSession);
    ACAPI_CallUndoableCommand(name, body);
#else
    static_assert(Build::UndoAsSession);
    ACAPI_OpenUndoableSession(name.ToCStr(0, MaxUSize, CC_Default).Get());
    body();
    ACAPI_CloseUndoableSession();
#endif
}

} // namespace UndoStepForm
