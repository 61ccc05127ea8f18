// One undo step, in this build's form: an undoable command (19 and later) or an undoable
// session around the work (18).
#pragma once

#include "ACAPinc.h"
#include "BuildTraits.hpp"

#include <functional>

namespace Build {

// The host call that opens the undo step, as the log names it.
inline constexpr const char* UndoCallName =
    UndoAsSession ? "ACAPI_OpenUndoableSession" : "ACAPI_CallUndoableCommand";

// Runs `command` once, now, as one undo step named `name`; answers the host's result of the
// undoable call, or of the session's opening. A session that does not open does not stop the
// work: the command runs and the session is closed all the same.
inline GSErrCode RunUndoStep(const GS::UniString& name, const std::function<GSErrCode()>& command) {
#if ZUL_HOST_VERSION >= 19
    static_assert(!UndoAsSession);
    return ACAPI_CallUndoableCommand(name, command);
#else
    static_assert(UndoAsSession);
    const GSErrCode opened = ACAPI_OpenUndoableSession(name.ToCStr(0, MaxUSize, CC_Default));
    command();
    ACAPI_CloseUndoableSession();
    return opened;
#endif
}

} // namespace Build
