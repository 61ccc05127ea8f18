/*
 * Provides the undo entries of the host table in the form the host version calls for: one call
 * that wraps a command from version 19 on, a separate open and close pair before that.
 */
#include "HostTable.hpp"

namespace zulhost {
namespace {

#if ZUL_HOST_VERSION >= 19
// Runs the command once, now, as one named undo step; answers the command's result.
GSErrCode callUndoableCommand(void*, const GS::UniString& undoString,
                              const std::function<GSErrCode()>& command) {
    if (!command)
        return APIERR_BADPARS;
    Project& project = Project::current();
    if (project.inUndoStep())
        return APIERR_NESTING;
    // The converted text is a temporary that lives to the end of this statement, so its pointer is
    // valid only during openStep.
    const size_t step = project.openStep(undoString.ToCStr(0, MaxUSize, CC_UTF8).Get(), false);
    const GSErrCode result = command();
    Project::current().closeStep(step, result);
    return result;
}
#else
GSErrCode openUndoableSession(void*, const char* undoString) {
    Project& project = Project::current();
    // Step numbers start at zero, so only a negative answer means that no session is open.
    if (project.openSession() >= 0)
        return APIERR_NESTING;
    // The step name comes as bytes of the host's default code.
    project.openStep(
        GS::UniString(undoString != nullptr ? undoString : "", CC_Default).ToCStr(0, MaxUSize, CC_UTF8).Get(),
        true);
    return NoError;
}

GSErrCode closeUndoableSession(void*) {
    Project& project = Project::current();
    const long step = project.openSession();
    if (step < 0)
        return APIERR_GENERAL;
    // A session has no result of its own, so its step is closed with NoError.
    project.closeStep(static_cast<size_t>(step), NoError);
    return NoError;
}
#endif

} // namespace

void registerUndoCalls(API_HostTable& raw) {
#if ZUL_HOST_VERSION >= 19
    raw.CallUndoableCommand = &callUndoableCommand;
#else
    raw.OpenUndoableSession = &openUndoableSession;
    raw.CloseUndoableSession = &closeUndoableSession;
#endif
}

} // namespace zulhost
