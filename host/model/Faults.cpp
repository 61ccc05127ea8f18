#include "Faults.hpp"

#include <algorithm>
#include <cstdlib>

namespace zulhost {

void Faults::set(FaultRule rule) {
    rule.seen = 0;
    rule.hits = 0;
    std::string call = rule.call;
    rules_[call] = std::move(rule);
}

void Faults::clear(const std::string& call) {
    rules_.erase(call);
}

void Faults::clearAll() {
    rules_.clear();
    calls_.clear();
}

std::optional<GSErrCode> Faults::onCall(const std::string& call) {
    ++calls_[call];
    const auto it = rules_.find(call);
    if (it == rules_.end())
        return std::nullopt;
    FaultRule& rule = it->second;
    const UInt32 n = ++rule.seen;
    if (n < rule.first)
        return std::nullopt;
    if (rule.count != 0 && n - rule.first >= rule.count)
        return std::nullopt;
    ++rule.hits;
    return rule.code;
}

UInt32 Faults::calls(const std::string& call) const {
    const auto it = calls_.find(call);
    return it == calls_.end() ? 0 : it->second;
}

const FaultRule* Faults::rule(const std::string& call) const {
    const auto it = rules_.find(call);
    return it == rules_.end() ? nullptr : &it->second;
}

void Faults::toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc) const {
    out.SetObject();
    std::vector<const FaultRule*> rules;
    for (const auto& [name, rule] : rules_)
        rules.push_back(&rule);
    std::sort(rules.begin(), rules.end(),
              [](const FaultRule* a, const FaultRule* b) { return a->call < b->call; });
    rapidjson::Value list(rapidjson::kArrayType);
    for (const FaultRule* rule : rules) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("call", rapidjson::Value(rule->call.c_str(), alloc), alloc);
        item.AddMember("code", rule->code, alloc);
        item.AddMember("first", rule->first, alloc);
        item.AddMember("count", rule->count, alloc);
        item.AddMember("hits", rule->hits, alloc);
        list.PushBack(item, alloc);
    }
    out.AddMember("rules", list, alloc);
    std::vector<std::pair<std::string, UInt32>> counts(calls_.begin(), calls_.end());
    std::sort(counts.begin(), counts.end());
    rapidjson::Value calls(rapidjson::kObjectType);
    for (const auto& [name, n] : counts)
        calls.AddMember(rapidjson::Value(name.c_str(), alloc), rapidjson::Value(n), alloc);
    out.AddMember("calls", calls, alloc);
}

namespace {

bool parseCount(const std::string& text, UInt32* out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = static_cast<UInt32>(std::strtoul(text.c_str(), nullptr, 10));
    return *out > 0;
}

} // namespace

bool parseFaultForm(const std::vector<std::string>& words, const std::string& call, GSErrCode code,
                    FaultRule* rule, std::string* error) {
    const std::string form = words.empty() ? "once" : words[0];
    UInt32 n = 0;
    if (form == "once" && words.size() <= 1) {
        *rule = FaultRule::once(call, code);
        return true;
    }
    if (form == "always" && words.size() == 1) {
        *rule = FaultRule::always(call, code);
        return true;
    }
    if ((form == "times" || form == "from" || form == "at") && words.size() == 2 &&
        parseCount(words[1], &n)) {
        if (form == "times")
            *rule = FaultRule::times(call, code, n);
        else if (form == "from")
            *rule = FaultRule::from(call, code, n);
        else
            *rule = FaultRule::at(call, code, n);
        return true;
    }
    if (error != nullptr)
        *error = "fault form must be once, times N, from K, at K or always (N, K from 1)";
    return false;
}

} // namespace zulhost
