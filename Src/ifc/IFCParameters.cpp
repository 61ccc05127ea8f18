/*
 * One table of keys and member pointers drives the checking, loading and writing of a record's
 * cache text. findCachedMembers turns a JSON object into an array of pointers indexed like the
 * table; loadFromJson and appendCachedText then read through those pointers, so the parsed
 * document must outlive them. serialize and appendCachedText both write through appendRecord and
 * the same escaping, which keeps the text of a record in memory and that of a cached one alike.
 */
#include "ifc/IFCParameters.hpp"

#include "shell/HostText.hpp"
#include "shell/ReportLog.hpp"

#include <charconv>
#include <cstring>
#include <iterator>
#include <variant>

namespace {

using TextField = GS::UniString TIFCParameters::*;
using BoolField = bool TIFCParameters::*;
using NumberField = double TIFCParameters::*;

// One member of a record's cache text: its key (the field's name), its field and whether a
// blank follows the colon.
struct CacheMember {
    const char* key;
    // The pointer type held here selects three things at once: the JSON kind accepted, the getter
    // used on loading and the form written.
    std::variant<TextField, BoolField, NumberField> field;
    bool blankAfterColon;
};

// The members in field order.
const CacheMember CacheMembers[] = {
    {"Name", &TIFCParameters::Name, true},
    {"Description", &TIFCParameters::Description, false},
    {"ArticleNumber", &TIFCParameters::ArticleNumber, false},
    {"Manufacturer", &TIFCParameters::Manufacturer, false},
    {"ModelLabel", &TIFCParameters::ModelLabel, false},
    {"ModelReference", &TIFCParameters::ModelReference, false},
    {"AcousticRating", &TIFCParameters::AcousticRating, false},
    {"Combustible", &TIFCParameters::Combustible, true},
    {"FireRating", &TIFCParameters::FireRating, false},
    {"SurfaceSpreadOfFlame", &TIFCParameters::SurfaceSpreadOfFlame, false},
    {"ThermalTransmittance", &TIFCParameters::ThermalTransmittance, true},
    {"ShortDescription", &TIFCParameters::ShortDescription, false},
    {"NameFlag", &TIFCParameters::NameFlag, true},
    {"DescriptionFlag", &TIFCParameters::DescriptionFlag, true},
    {"ArticleNumberFlag", &TIFCParameters::ArticleNumberFlag, true},
    {"ManufacturerFlag", &TIFCParameters::ManufacturerFlag, true},
    {"ModelLabelFlag", &TIFCParameters::ModelLabelFlag, true},
    {"ModelReferenceFlag", &TIFCParameters::ModelReferenceFlag, true},
    {"AcousticRatingFlag", &TIFCParameters::AcousticRatingFlag, true},
    {"CombustibleFlag", &TIFCParameters::CombustibleFlag, true},
    {"FireRatingFlag", &TIFCParameters::FireRatingFlag, true},
    {"SurfaceSpreadOfFlameFlag", &TIFCParameters::SurfaceSpreadOfFlameFlag, true},
    {"ThermalTransmittanceFlag", &TIFCParameters::ThermalTransmittanceFlag, true},
    {"ShortDescriptionFlag", &TIFCParameters::ShortDescriptionFlag, true},
};

// The table, the prefixes, the key lengths and CachedMembers share one index, so a row added
// without raising MemberCount must not compile. The order of the rows is not checked here.
static_assert(std::size(CacheMembers) == TIFCParameters::MemberCount);

// Joins one lambda per field kind into a single visitor; a kind added to the variant without a
// lambda for it fails to compile.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// What stands before each member's value in a record's text: the comma, the quoted key, the
// colon and its blank.
const std::array<std::string, TIFCParameters::MemberCount>& memberPrefixes() {
    // Built once, on first use. Index 0 gives "Name": with a blank after the colon, index 1 gives
    // ,"Description": without one.
    static const std::array<std::string, TIFCParameters::MemberCount> prefixes = [] {
        std::array<std::string, TIFCParameters::MemberCount> p;
        for (size_t i = 0; i < p.size(); ++i) {
            const CacheMember& m = CacheMembers[i];
            p[i] = std::string(i > 0 ? "," : "") + '"' + m.key + "\":" + (m.blankAfterColon ? " " : "");
        }
        return p;
    }();
    return prefixes;
}

// The key lengths, for comparing member names without a scan for their end.
const std::array<size_t, TIFCParameters::MemberCount>& keyLengths() {
    static const std::array<size_t, TIFCParameters::MemberCount> lengths = [] {
        std::array<size_t, TIFCParameters::MemberCount> l{};
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = std::strlen(CacheMembers[i].key);
        return l;
    }();
    return lengths;
}

// The length is compared first, so memcmp stays within both texts and "Name" does not match
// "NameFlag". The index must be below MemberCount.
bool isKey(const rapidjson::Value& name, size_t i) {
    return name.GetStringLength() == keyLengths()[i] &&
           std::memcmp(name.GetString(), CacheMembers[i].key, keyLengths()[i]) == 0;
}

// The table index of a member name, or MemberCount; `hint` is tried first (members in field
// order match it).
size_t keyIndex(const rapidjson::Value& name, size_t hint) {
    // The hint equals MemberCount once the last member has been matched, so it is checked before
    // it indexes the table.
    if (hint < TIFCParameters::MemberCount && isKey(name, hint))
        return hint;
    for (size_t i = 0; i < TIFCParameters::MemberCount; ++i) {
        if (isKey(name, i))
            return i;
    }
    return TIFCParameters::MemberCount;
}

// IsNumber also accepts integers. This matters because appendNumber writes 2.0 as 2, which parses
// back as an integer and must still load.
bool holdsKind(const rapidjson::Value& v, const CacheMember& member) {
    return std::visit(Overloaded{[&v](TextField) { return v.IsString(); },
                                 [&v](BoolField) { return v.IsBool(); },
                                 [&v](NumberField) { return v.IsNumber(); }},
                      member.field);
}

void logLoadFailure() {
    WriteReport("This loadFromJson failed.");
}

// The escaping of escape(), over host bytes up to their zero byte.
void appendEscaped(const char* bytes, std::string& out) {
    // `run` marks the first byte not yet copied, so plain stretches are appended in one piece. For
    // a"b the quote flushes a, an apostrophe is added, and the zero byte flushes b.
    static constexpr char Hex[] = "0123456789abcdef";
    const char* run = bytes;
    const char* p = bytes;
    for (;; ++p) {
        // Without the unsigned type, bytes from 0x80 up could compare as negative and be escaped
        // as control bytes; as it is, they pass through unchanged.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Flushed before the zero byte is tested, as otherwise the text after the last special
        // byte would be lost.
        out.append(run, static_cast<size_t>(p - run));
        run = p + 1;
        if (c == '\0')
            return;
        if (c == '"') {
            out += '\'';
        } else if (c == '\n') {
            out += ' ';
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            const char code[6] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 0xF]};
            out.append(code, sizeof code);
        }
    }
}

// A double as a standard stream writes it by default in the classic locale (%g with six
// significant digits), whatever the process's locale.
void appendNumber(double value, std::string& out) {
    // Six significant digits with sign, point and exponent, as in -1.23457e-308, fit easily, so
    // the result's error code is not consulted. Digits beyond the sixth are rounded away:
    // 0.123456789 is written as 0.123457.
    char text[32];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, static_cast<size_t>(r.ptr - text));
}

void appendBool(bool value, std::string& out) {
    out += value ? "true" : "false";
}

// The record text, each member's value appended by `value(index, member, out)`.
template <class Value> void appendRecord(std::string& out, Value&& value) {
    // The callback runs after the key and colon are in place and must append exactly one JSON
    // value, including the quotes of a string.
    const auto& prefixes = memberPrefixes();
    out += '{';
    for (size_t i = 0; i < TIFCParameters::MemberCount; ++i) {
        out += prefixes[i];
        value(i, CacheMembers[i], out);
    }
    out += '}';
}

} // namespace

bool TIFCParameters::findCachedMembers(const rapidjson::Value& value, CachedMembers& members) {
    // Null stands for "not found" in the check below, and the caller may pass an array still
    // filled from an earlier element.
    members.fill(nullptr);
    if (!value.IsObject()) {
        logLoadFailure();
        return false;
    }
    // The expected index of the next member. With members in field order each lookup succeeds at
    // the first try; an unknown name is skipped and leaves the expectation unchanged.
    size_t next = 0;
    for (const auto& m : value.GetObject()) {
        const size_t i = keyIndex(m.name, next);
        if (i == MemberCount)
            continue;
        // A repeated name does not replace the first one, even if the first is of the wrong kind
        // and the element is therefore refused.
        if (members[i] == nullptr)
            members[i] = &m.value;
        next = i + 1;
    }
    for (size_t i = 0; i < MemberCount; ++i) {
        if (members[i] == nullptr || !holdsKind(*members[i], CacheMembers[i])) {
            logLoadFailure();
            return false;
        }
    }
    return true;
}

void TIFCParameters::loadFromJson(const rapidjson::Value& value) {
    CachedMembers members;
    // Presence and kind are settled for the whole element before the first assignment, so no
    // getter below meets a wrong type and no half-filled record results.
    if (!findCachedMembers(value, members))
        return;
    for (size_t i = 0; i < MemberCount; ++i) {
        const rapidjson::Value& v = *members[i];
        std::visit(Overloaded{[&](TextField f) { this->*f = v.GetString(); },
                              [&](BoolField f) { this->*f = v.GetBool(); },
                              [&](NumberField f) { this->*f = v.GetDouble(); }},
                   CacheMembers[i].field);
    }
}

std::string TIFCParameters::serialize() const {
    std::string out;
    appendRecord(out, [this](size_t, const CacheMember& member, std::string& text) {
        // The converted bytes belong to a temporary that lives until the end of this statement, so
        // the pointer from Get() must not be kept beyond it.
        std::visit(Overloaded{[&](TextField f) {
                                  text += '"';
                                  appendEscaped(IPC_ZUL44_::toHostBytes(this->*f).Get(), text);
                                  text += '"';
                              },
                              [&](BoolField f) { appendBool(this->*f, text); },
                              [&](NumberField f) { appendNumber(this->*f, text); }},
                   member.field);
    });
    return out;
}

void TIFCParameters::appendCachedText(const CachedMembers& members, std::string& out) {
    // One buffer serves all the string members; each text is appended to the output before the
    // next conversion overwrites it.
    std::string scratch;
    appendRecord(out, [&](size_t i, const CacheMember& member, std::string& text) {
        const rapidjson::Value& v = *members[i];
        std::visit(Overloaded{[&](TextField) {
                                  text += '"';
                                  appendEscaped(hostBytesOf(v, scratch), text);
                                  text += '"';
                              },
                              [&](BoolField) { appendBool(v.GetBool(), text); },
                              [&](NumberField) { appendNumber(v.GetDouble(), text); }},
                   member.field);
    });
}

const char* TIFCParameters::hostBytesOf(const rapidjson::Value& text, std::string& scratch) {
    // The result points either into the parsed document or into `scratch`, so it holds only while
    // the document lives and `scratch` is unchanged.
    const char* bytes = text.GetString();
    if (IPC_ZUL44_::hostKeepsBytes(bytes, std::strlen(bytes)))
        return bytes;
    // Takes the same way through a host string as loading and then serializing would, which keeps
    // appendCachedText in step with serialize().
    scratch = IPC_ZUL44_::toHostBytes(GS::UniString(bytes)).Get();
    return scratch.c_str();
}

std::string TIFCParameters::escape(const GS::UniString& text) {
    std::string result;
    appendEscaped(IPC_ZUL44_::toHostBytes(text).Get(), result);
    return result;
}
