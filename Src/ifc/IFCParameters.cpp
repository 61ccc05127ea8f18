#include "ifc/IFCParameters.hpp"

#include "shell/HostText.hpp"
#include "shell/JsonLookup.hpp"
#include "shell/ReportLog.hpp"

#include <cstdio>
#include <locale>
#include <sstream>
#include <variant>

namespace {

using TextField = GS::UniString TIFCParameters::*;
using BoolField = bool TIFCParameters::*;
using NumberField = double TIFCParameters::*;

// One member of a record's cache text: its key (the field's name), its field and whether a
// blank follows the colon.
struct CacheMember {
    const char* key;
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

template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// True when the element holds the member with a value of its field's kind.
bool holdsMember(const rapidjson::Value& value, const CacheMember& member) {
    const rapidjson::Value* v = IPC_ZUL44_::findMember(value, member.key);
    if (v == nullptr)
        return false;
    return std::visit(Overloaded{[v](TextField) { return v->IsString(); },
                                 [v](BoolField) { return v->IsBool(); },
                                 [v](NumberField) { return v->IsNumber(); }},
                      member.field);
}

void logLoadFailure() {
    WriteReport("This loadFromJson failed.");
}

} // namespace

void TIFCParameters::loadFromJson(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        logLoadFailure();
        return;
    }
    for (const CacheMember& member : CacheMembers) {
        if (!holdsMember(value, member)) {
            logLoadFailure();
            return;
        }
    }
    for (const CacheMember& member : CacheMembers) {
        const rapidjson::Value& v = value.FindMember(member.key)->value;
        std::visit(Overloaded{[&](TextField f) { this->*f = v.GetString(); },
                              [&](BoolField f) { this->*f = v.GetBool(); },
                              [&](NumberField f) { this->*f = v.GetDouble(); }},
                   member.field);
    }
}

std::string TIFCParameters::serialize() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::boolalpha << '{';
    bool first = true;
    for (const CacheMember& member : CacheMembers) {
        if (!first)
            out << ',';
        first = false;
        out << '"' << member.key << "\":" << (member.blankAfterColon ? " " : "");
        std::visit(Overloaded{[&](TextField f) { out << '"' << escape(this->*f) << '"'; },
                              [&](BoolField f) { out << this->*f; }, [&](NumberField f) { out << this->*f; }},
                   member.field);
    }
    out << '}';
    return out.str();
}

std::string TIFCParameters::escape(const GS::UniString& text) {
    const GS::UniString::CStr bytes = IPC_ZUL44_::toHostBytes(text);
    std::string result;
    for (const char* p = bytes.Get(); *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            result += '\'';
        } else if (c == '\n') {
            result += ' ';
        } else if (c == '\\') {
            result += "\\\\";
        } else if (c < 0x20) {
            char code[7];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            result += code;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}
