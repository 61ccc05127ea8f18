// Request kinds that this add-on does not serve yet: each refuses its request.
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/ReportLog.hpp"

namespace IPC_ZUL44_ {

int CommunicationPushdownAutomaton::onObject(const rapidjson::Value&, std::string&) {
    WriteReport("Library object requests are not handled yet.");
    return FAIL;
}

int CommunicationPushdownAutomaton::onDetail(const rapidjson::Value&, std::string&) {
    WriteReport("Detail requests are not handled yet.");
    return FAIL;
}

} // namespace IPC_ZUL44_
