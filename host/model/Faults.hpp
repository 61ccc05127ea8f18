// Fault injection: any API call, by its ACAPI name, can be made to answer a chosen error
// code. Every call is counted, faulted or not.
//
// A call may also be named with a qualifier, "<ACAPI name>:<qualifier>": the selector of a
// multiplexed call ("ACAPI_Database:GDAT") or the attribute type of an attribute call
// ("ACAPI_Attribute_Create:surface"). Such a call is counted, and checked for a rule, under
// both names; the qualified rule answers first.
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    // A sequence: the calls from the `first`-th on answer these codes in turn (count is
    // their number); a 0 lets its call through to the host.
    std::vector<GSErrCode> codes{};

    static FaultRule once(std::string call, GSErrCode code) { return {std::move(call), code, 1, 1}; }
    static FaultRule times(std::string call, GSErrCode code, UInt32 n) {
        return {std::move(call), code, 1, n};
    }
    static FaultRule from(std::string call, GSErrCode code, UInt32 k) {
        return {std::move(call), code, k, 0};
    }
    static FaultRule at(std::string call, GSErrCode code, UInt32 k) { return {std::move(call), code, k, 1}; }
    static FaultRule always(std::string call, GSErrCode code) { return {std::move(call), code, 1, 0}; }
    static FaultRule sequence(std::string call, std::vector<GSErrCode> codes, UInt32 first = 1) {
        FaultRule rule{std::move(call), codes.empty() ? 0 : codes.front(), first,
                       static_cast<UInt32>(codes.size())};
        rule.codes = std::move(codes);
        return rule;
    }
};

class Faults {
public:
    // A new rule replaces the rule of the same call.
    void set(FaultRule rule);
    void clear(const std::string& call);
    void clearRules() { rules_.clear(); }
    void clearAll();

    // Counts a call (and its qualified name, when `qualifier` is given) and answers the
    // injected code, if any.
    std::optional<GSErrCode> onCall(std::string_view call, std::string_view qualifier = {});

    UInt32 calls(const std::string& call) const;
    const FaultRule* rule(const std::string& call) const;

    void toJson(rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc) const;
    // The rules of a project document's "faults" ({rules: [{call, code | codes, first,
    // count}]}), replacing the rules set so far; codes are numbers, or texts that
    // `codeFromText` reads. The counters stay the run's own.
    bool fromJson(const rapidjson::Value& in, std::string* error);

    // Reads a code's text ("APIERR_GENERAL"); the adapter of each host version sets it, as
    // the kit of that version names the codes.
    using CodeFromText = bool (*)(const std::string& text, GSErrCode* code);
    static CodeFromText codeFromText;

private:
    // Names are looked up as views: counting a call makes no string unless it is new.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    template <typename T> using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

    std::optional<GSErrCode> count(std::string_view key);

    ByName<FaultRule> rules_;
    ByName<UInt32> calls_;
    std::string qualified_; // the qualified name of the call being counted
};

// Parses a fault form: "once", "times N", "from K", "at K", "always". Answers false with an
// error text for anything else.
bool parseFaultForm(const std::vector<std::string>& words, const std::string& call, GSErrCode code,
                    FaultRule* rule, std::string* error);
// The same for a sequence of codes: no form, or "from K".
bool parseSequenceForm(const std::vector<std::string>& words, const std::string& call,
                       std::vector<GSErrCode> codes, FaultRule* rule, std::string* error);

} // namespace zulhost
