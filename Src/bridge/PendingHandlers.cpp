// Request kinds that this add-on does not serve yet: each refuses its request.
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/ReportLog.hpp"

namespace IPC_ZUL44_ {

int CommunicationPushdownAutomaton::onComposition(rapidjson::Document&, API_AttributeIndex&) {
    WriteReport("Composition requests are not handled yet.");
    return FAIL;
}

int CommunicationPushdownAutomaton::onApplyComposition(rapidjson::Document&) {
    WriteReport("Apply requests are not handled yet.");
    return FAIL;
}

} // namespace IPC_ZUL44_
