// Fault injection: any API call, by its ACAPI name, can be made to answer a chosen error
// code. Every call is counted, faulted or not.
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zulhost {

// Which calls of one API function fail: the calls counted from the moment the rule is set,
// from the `first`-th one (1 based) on, `count` of them (0: no end).
struct FaultRule {
    std::string call;
    GSErrCode code = 0;
    UInt32 first = 1;
    UInt32 count = 1;
    UInt32 seen = 0; // calls since the rule was set
    UInt32 hits = 0; // calls it answered

    static FaultRule once(std::string call, GSErrCode code) { return {std::move(call), code, 1, 1}; }
    static FaultRule times(std::string call, GSErrCode code, UInt32 n) {
        return {std::move(call), code, 1, n};
    }
    static FaultRule from(std::string call, GSErrCode code, UInt32 k) {
        return {std::move(call), code, k, 0};
    }
    static FaultRule at(std::string call, GSErrCode code, UInt32 k) { return {std::move(call), code, k, 1}; }
    static FaultRule always(std::string call, GSErrCode code) { return {std::move(call), code, 1, 0}; }
};

class Faults {
public:
    // A new rule replaces the rule of the same call.
    void set(FaultRule rule);
    void clear(const std::string& call);
    void clearRules() { rules_.clear(); }
    void clearAll();

    // Counts a call and answers the injected code, if any.
    std::optional<GSErrCode> onCall(const std::string& call);

    UInt32 calls(const std::string& call) const;
    const FaultRule* rule(const std::string& call) const;

    void toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc) const;

private:
    std::unordered_map<std::string, FaultRule> rules_;
    std::unordered_map<std::string, UInt32> calls_;
};

// Parses a fault form: "once", "times N", "from K", "at K", "always". Answers false with an
// error text for anything else.
bool parseFaultForm(const std::vector<std::string>& words, const std::string& call, GSErrCode code,
                    FaultRule* rule, std::string* error);

} // namespace zulhost
