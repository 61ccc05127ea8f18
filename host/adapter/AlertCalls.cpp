/*
 * Answers the dialog library's alerts without a window: once registerAlerts has installed the
 * handler, each alert is recorded in the current project and answered with the number the project
 * supplies.
 */
#include "DGControl.hpp"
#include "HostTable.hpp"

namespace zulhost {
namespace {

std::string utf8(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

short answerAlert(const DGControl::Alert& alert) {
    Project& project = Project::current();
    AlertRecord record;
    record.type = alert.type;
    record.title = utf8(alert.title);
    record.largeText = utf8(alert.largeText);
    record.smallText = utf8(alert.smallText);
    for (size_t i = 0; i < record.buttons.size(); ++i)
        record.buttons[i] = utf8(alert.buttons[i]);
    // The answer is stored before the record is copied into the list.
    record.answer = project.takeAlertAnswer(1);
    project.alerts.push_back(record);
    return static_cast<short>(record.answer);
}

} // namespace

void registerAlerts() {
    DGControl::SetAlertHandler(&answerAlert);
}

} // namespace zulhost
