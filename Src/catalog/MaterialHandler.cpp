#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/ReportLog.hpp"

namespace IPC_ZUL44_ {

int CommunicationPushdownAutomaton::onMaterial(const rapidjson::Value&, std::string&) {
    WriteReport("Material requests are not handled yet.");
    return FAIL;
}

} // namespace IPC_ZUL44_
