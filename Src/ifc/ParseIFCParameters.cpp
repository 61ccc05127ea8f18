/*
 * Builds a record from the `data` object of a request by walking a table of paths. For each row
 * the value is looked up, checked against the row's kind and stored through the row's member
 * pointer, and its flag is set. Rows are independent: a missing value or one of another kind
 * leaves its field and flag at their defaults, and the walk goes on. The finished record is logged
 * and returned by value.
 */
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/HostText.hpp"
#include "shell/JsonLookup.hpp"
#include "shell/ReportLog.hpp"

#include <initializer_list>

namespace IPC_ZUL44_ {

template std::string toString<double>(const double&);

namespace {

// What a row needs at the end of its path.
enum class TIFCKIND {
    Text,    // a string, taken as a re-encoded host string
    Number,  // any number, taken as its text
    Double,  // a number held as a double
    Integer, // a number held as a 32-bit integer, true when it is 1
};

// One value of the request: its path under `data`, the kind it must have, the field and
// flag it sets and the line logged when it is taken.
struct TIFCROW {
    // The list only refers to its names; they live as long as the static table it is part of. A
    // row copied from a temporary would keep a list of dead names.
    std::initializer_list<const char*> path;
    // Decides which of the three field pointers below is followed: Text and Number use `text`,
    // Double uses `number`, Integer uses `boolean`. The other two are null in the table and must
    // not be dereferenced.
    TIFCKIND kind;
    GS::UniString TIFCParameters::*text;
    double TIFCParameters::*number;
    bool TIFCParameters::*boolean;
    bool TIFCParameters::*flag;
    const char* line;
};

using P = TIFCParameters;

// Table order is also the order of the log lines. A step such as "1" is passed on as a member name
// like the others, not as an array index.
const TIFCROW Rows[] = {
    {{"nazev"}, TIFCKIND::Text, &P::Name, nullptr, nullptr, &P::NameFlag, "ParseIFCParameters - Nazev"},
    {{"popis"},
     TIFCKIND::Text,
     &P::Description,
     nullptr,
     nullptr,
     &P::DescriptionFlag,
     "ParseIFCParameters - Description"},
    {{"data_bim", "CommonVELMARO", "ShortDescription"},
     TIFCKIND::Text,
     &P::ShortDescription,
     nullptr,
     nullptr,
     &P::ShortDescriptionFlag,
     "ParseIFCParameters - ShortDescription"},
    {{"data_bim", "Pset_ManufacturerTypeInformation", "ArticleNumber"},
     TIFCKIND::Text,
     &P::ArticleNumber,
     nullptr,
     nullptr,
     &P::ArticleNumberFlag,
     "ParseIFCParameters - ArticleNumber"},
    {{"data_bim", "Pset_ManufacturerTypeInformation", "Manufacturer"},
     TIFCKIND::Text,
     &P::Manufacturer,
     nullptr,
     nullptr,
     &P::ManufacturerFlag,
     "ParseIFCParameters - Manufacturer"},
    {{"data_bim", "Pset_ManufacturerTypeInformation", "ModelLabel"},
     TIFCKIND::Text,
     &P::ModelLabel,
     nullptr,
     nullptr,
     &P::ModelLabelFlag,
     "ParseIFCParameters - ModelLabel"},
    {{"data_bim", "Pset_ManufacturerTypeInformation", "ModelReference"},
     TIFCKIND::Text,
     &P::ModelReference,
     nullptr,
     nullptr,
     &P::ModelReferenceFlag,
     "ParseIFCParameters - ModelReference"},
    {{"data_akustika", "commercialData", "1", "value"},
     TIFCKIND::Number,
     &P::AcousticRating,
     nullptr,
     nullptr,
     &P::AcousticRatingFlag,
     "ParseIFCParameters - AcousticRating"},
    {{"data_bim", "Common", "SurfaceSpreadOfFlame"},
     TIFCKIND::Text,
     &P::SurfaceSpreadOfFlame,
     nullptr,
     nullptr,
     &P::SurfaceSpreadOfFlameFlag,
     "ParseIFCParameters - SurfaceSpreadOfFlame"},
    {{"data_bim", "Common", "ThermalTransmittance"},
     TIFCKIND::Double,
     nullptr,
     &P::ThermalTransmittance,
     nullptr,
     &P::ThermalTransmittanceFlag,
     "ParseIFCParameters - ThermalTransmittance"},
    {{"data_bim", "Common", "FireRating"},
     TIFCKIND::Text,
     &P::FireRating,
     nullptr,
     nullptr,
     &P::FireRatingFlag,
     "ParseIFCParameters - FireRating"},
    {{"data_bim", "Common", "Combustible"},
     TIFCKIND::Integer,
     nullptr,
     nullptr,
     &P::Combustible,
     &P::CombustibleFlag,
     "ParseIFCParameters - Combustible"},
};

// The value at the end of the path, every member before it an object; null when missing.
const rapidjson::Value* findPath(const rapidjson::Value& data, std::initializer_list<const char*> path) {
    // Each step searches the value found by the previous one, and the first missing name ends the
    // walk. An empty path would give `data` itself.
    const rapidjson::Value* at = &data;
    for (const char* name : path) {
        at = findMember(*at, name);
        if (at == nullptr)
            return nullptr;
    }
    return at;
}

bool hasKind(const rapidjson::Value& v, TIFCKIND kind) {
    switch (kind) {
    case TIFCKIND::Text:
        return v.IsString();
    case TIFCKIND::Number:
        // Integers count too: 45 and 45.5 both pass, and take() reads either as a double before
        // making it text.
        return v.IsNumber();
    case TIFCKIND::Double:
        // Narrower than Number: 0.25 or 2.0 is taken, while 2 is held by the parser as an integer
        // and leaves the field at 0.0 with its flag unset.
        return v.IsDouble();
    case TIFCKIND::Integer:
        // JSON true and 1.0 are not integers to the parser, so neither is taken.
        return v.IsInt();
    }
    return false;
}

// Call it only after hasKind has accepted the value for the same row; the getters used here
// require the matching type.
void take(const rapidjson::Value& v, const TIFCROW& row, TIFCParameters& record) {
    switch (row.kind) {
    case TIFCKIND::Text:
        record.*row.text = toReencodedString(v.GetString());
        break;
    case TIFCKIND::Number:
        // A number made into text: never re-encoded.
        record.*row.text = GS::UniString(toString(v.GetDouble()).c_str(), CC_Default);
        break;
    case TIFCKIND::Double:
        record.*row.number = v.GetDouble();
        break;
    case TIFCKIND::Integer:
        // Any other integer counts as false: 0, 2 and -1 all give false, still with the flag set.
        record.*row.boolean = v.GetInt() == 1;
        break;
    }
    // Set whatever the value is, so a given 0 or empty text can be told from an absent one, which
    // leaves the same field content.
    record.*row.flag = true;
}

} // namespace

TIFCParameters CommunicationPushdownAutomaton::ParseIFCParameters(const rapidjson::Document& request) {
    TIFCParameters record;
    const rapidjson::Value* data = findObject(request, "data");
    // Without a `data` object the caller gets a default record with every flag false, and the
    // summary below is not logged.
    if (data == nullptr)
        return record;

    for (const TIFCROW& row : Rows) {
        const rapidjson::Value* v = findPath(*data, row.path);
        if (v == nullptr || !hasKind(*v, row.kind))
            continue;
        take(*v, row, record);
        WriteReport("%s", row.line);
    }

    // The arguments must follow the format's order, which differs from the field order: eight
    // texts, the integer for Combustible, two more texts, then the double. The converted texts are
    // temporaries that last until the call returns. It is logged even when no row matched, then
    // with the default values.
    WriteReport(" Nazev %s\n Short Description %s\n Desciption %s\n Article Number %s\n Vyrobce %s\n Model "
                "Label %s\n Model Reference %s\n Acoustic Rating %s\n Combustible %d\n Fire Rating %s\n "
                "Surface spread of flame  %s\n Thermal Transmittance %f\n",
                toHostBytes(record.Name).Get(), toHostBytes(record.ShortDescription).Get(),
                toHostBytes(record.Description).Get(), toHostBytes(record.ArticleNumber).Get(),
                toHostBytes(record.Manufacturer).Get(), toHostBytes(record.ModelLabel).Get(),
                toHostBytes(record.ModelReference).Get(), toHostBytes(record.AcousticRating).Get(),
                record.Combustible ? 1 : 0, toHostBytes(record.FireRating).Get(),
                toHostBytes(record.SurfaceSpreadOfFlame).Get(), record.ThermalTransmittance);
    return record;
}

} // namespace IPC_ZUL44_
