/*
 * Decides for each API call whether it gets an injected code, and reads the rules for that from
 * JSON or from short word forms. A call passes through onCall, which runs count once per name;
 * count raises the call's counter and then lets the rule of that name test its own position.
 * Counters and rules are held apart, so setting or loading rules leaves the counters alone, while
 * a rule's `seen` starts at 0 with the rule.
 */
#include "Faults.hpp"

#include <algorithm>
#include <cstdlib>

namespace zulhost {

void Faults::set(FaultRule rule) {
    // Starts the count afresh even when the caller passes a rule that has already run, so `first`
    // is measured from this moment.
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

// While this is null, readCode refuses codes given as text and takes numbers only.
Faults::CodeFromText Faults::codeFromText = nullptr;

std::optional<GSErrCode> Faults::count(std::string_view key) {
    if (const auto counted = calls_.find(key); counted != calls_.end())
        ++counted->second;
    else
        calls_.emplace(std::string(key), 1);
    if (rules_.empty())
        return std::nullopt;
    const auto it = rules_.find(key);
    if (it == rules_.end())
        return std::nullopt;
    FaultRule& rule = it->second;
    const UInt32 n = ++rule.seen;
    if (n < rule.first)
        return std::nullopt;
    // n is at least `first` here, so the unsigned difference cannot wrap. With first 3 and count
    // 2, calls 3 and 4 give 0 and 1 and are answered; call 5 gives 2 and goes through.
    if (rule.count != 0 && n - rule.first >= rule.count)
        return std::nullopt;
    // The same difference indexes a sequence: with first 2, call 2 takes codes[0] and call 3
    // codes[1]. This needs `count` to equal the number of codes, or the index runs past the end.
    const GSErrCode code = rule.codes.empty() ? rule.code : rule.codes[n - rule.first];
    // Only in a sequence does 0 mean a pass, and it adds no hit; a rule without codes returns its
    // 0 as an injected answer.
    if (!rule.codes.empty() && code == 0)
        return std::nullopt; // served by the host
    ++rule.hits;
    return code;
}

std::optional<GSErrCode> Faults::onCall(std::string_view call, std::string_view qualifier) {
    std::optional<GSErrCode> qualified;
    if (!qualifier.empty()) {
        qualified_.assign(call);
        qualified_ += ':';
        qualified_ += qualifier;
        qualified = count(qualified_);
    }
    // Runs even when the qualified rule has answered, because the plain name's counter and its
    // rule's `seen` must move with every call.
    const std::optional<GSErrCode> plain = count(call);
    return qualified.has_value() ? qualified : plain;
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
    // The hash map has no dependable order; sorting by name gives the same dump for the same
    // contents.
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
        // Written for sequences only, as fromJson takes the presence of "codes" as the sign of a
        // sequence.
        if (!rule->codes.empty()) {
            rapidjson::Value codes(rapidjson::kArrayType);
            for (GSErrCode code : rule->codes)
                codes.PushBack(code, alloc);
            item.AddMember("codes", codes, alloc);
        }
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

bool readCode(const rapidjson::Value& v, GSErrCode* code) {
    if (v.IsInt()) {
        *code = v.GetInt();
        return true;
    }
    // Reached by numbers too large for int that still fit an unsigned one; they are cast to the
    // code type.
    if (v.IsUint()) {
        *code = static_cast<GSErrCode>(v.GetUint());
        return true;
    }
    return v.IsString() && Faults::codeFromText != nullptr && Faults::codeFromText(v.GetString(), code);
}

// A missing member gives `fallback`. A negative number, a fraction, a text or a forbidden 0
// answers false and leaves `out` as it was.
bool readPositive(const rapidjson::Value& rule, const char* name, UInt32 fallback, bool zeroAllowed,
                  UInt32* out) {
    const auto it = rule.FindMember(name);
    if (it == rule.MemberEnd()) {
        *out = fallback;
        return true;
    }
    if (!it->value.IsUint() || (!zeroAllowed && it->value.GetUint() == 0))
        return false;
    *out = it->value.GetUint();
    return true;
}

} // namespace

bool Faults::fromJson(const rapidjson::Value& in, std::string* error) {
    const auto fail = [error](const std::string& why) {
        if (error != nullptr)
            *error = "faults: " + why;
        return false;
    };
    if (!in.IsObject())
        return fail("must be an object");
    const auto rulesIt = in.FindMember("rules");
    // Without "rules" the present rules stay in force, whereas an empty array replaces them with
    // none.
    if (rulesIt == in.MemberEnd())
        return true;
    if (!rulesIt->value.IsArray())
        return fail("rules must be an array");
    ByName<FaultRule> loaded;
    for (rapidjson::SizeType i = 0; i < rulesIt->value.Size(); ++i) {
        const rapidjson::Value& r = rulesIt->value[i];
        const std::string at = "rules[" + std::to_string(i) + "]";
        if (!r.IsObject())
            return fail(at + " must be an object");
        const auto call = r.FindMember("call");
        if (call == r.MemberEnd() || !call->value.IsString() || call->value.GetStringLength() == 0)
            return fail(at + ".call must be a text");
        FaultRule rule;
        rule.call = call->value.GetString();
        if (!readPositive(r, "first", 1, false, &rule.first))
            return fail(at + ".first must be an integer of 1 or more");
        const auto codes = r.FindMember("codes");
        if (codes != r.MemberEnd()) {
            if (!codes->value.IsArray() || codes->value.Empty())
                return fail(at + ".codes must be a list of codes");
            for (const rapidjson::Value& c : codes->value.GetArray()) {
                GSErrCode code = 0;
                if (!readCode(c, &code))
                    return fail(at + ".codes holds an unknown code");
                rule.codes.push_back(code);
            }
            // For a sequence `code` and `count` are derived from the list, and members of those
            // names in the document are not read.
            rule.code = rule.codes.front();
            rule.count = static_cast<UInt32>(rule.codes.size());
        } else {
            const auto code = r.FindMember("code");
            if (code == r.MemberEnd() || !readCode(code->value, &rule.code))
                return fail(at + ".code must be a code");
            if (!readPositive(r, "count", 1, true, &rule.count))
                return fail(at + ".count must be an integer of 0 or more");
        }
        const std::string key = rule.call;
        // When two rules name the same call, the later one wins. The set in force is replaced only
        // after the last rule has passed.
        loaded[key] = std::move(rule);
    }
    rules_ = std::move(loaded);
    return true;
}

namespace {

bool parseCount(const std::string& text, UInt32* out) {
    // Nine digits at most, so the largest value, 999999999, fits 32 bits and strtoul cannot
    // overflow. Signs and spaces are refused, as strtoul would accept them.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = static_cast<UInt32>(std::strtoul(text.c_str(), nullptr, 10));
    return *out > 0;
}

} // namespace

bool parseFaultForm(const std::vector<std::string>& words, const std::string& call, GSErrCode code,
                    FaultRule* rule, std::string* error) {
    // No words at all mean "once". The size tests below refuse surplus words, so "once 3" is an
    // error.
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

namespace zulhost {

bool parseSequenceForm(const std::vector<std::string>& words, const std::string& call,
                       std::vector<GSErrCode> codes, FaultRule* rule, std::string* error) {
    UInt32 first = 1;
    // With no words `first` stays 1. With "from 3" the first two calls go through and the third
    // takes the first code.
    if (words.empty() || (words.size() == 2 && words[0] == "from" && parseCount(words[1], &first))) {
        *rule = FaultRule::sequence(call, std::move(codes), first);
        return true;
    }
    if (error != nullptr)
        *error = "a list of codes takes no form, or from K (K from 1)";
    return false;
}

} // namespace zulhost
