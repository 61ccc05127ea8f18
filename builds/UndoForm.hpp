// One undo step, in this build's form: an undoable command (19 and later) or an undoable
// session around the work (18).
#pragma once

#include "ACAPinc.h"
#include "BuildTraits.hpp"

#include <functional>

namespace Build {

// Runs `command` once, now, as one undo step named `name`; answers the host's result of the
// undoable call (0 for a session).
inline GSErrCode RunUndoStep(const GS::UniString& name, const std::function<GSErrCode()>& command) {
#if ZUL_HOST_VERSION >= 19
    static_assert(!UndoAsSession);
    return ACAPI_CallUndoableCommand(name, command);
#else
    static_assert(UndoAsSession);
    // The session's result does not stop the work.
    ACAPI_OpenUndoableSession(name.ToCStr(0, MaxUSize, CC_Default));
    command();
    ACAPI_CloseUndoableSession();
    return NoError;
#endif
}

} // namespace Build
