// The non-graphical (IFC) data of one catalog composition, and its text in the IFC cache.
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <array>
#include <string>

class TIFCParameters {
public:
    // The 24 members of one element of the cache, in field order.
    static constexpr size_t MemberCount = 24;
    using CachedMembers = std::array<const rapidjson::Value*, MemberCount>;

    // Finds the members of one element of the cache, each the first of its name. False when
    // the value is no object, or a member is missing or of another kind: then logs "This
    // loadFromJson failed.".
    static bool findCachedMembers(const rapidjson::Value& value, CachedMembers& members);
    // Fills the record from one element of the cache. All or nothing: on an element that
    // findCachedMembers refuses, the record is left as it was.
    void loadFromJson(const rapidjson::Value& value);
    // The record as one JSON object on one line, members in field order.
    std::string serialize() const;
    // Appends the text of the record that the found members load into, as serialize() writes
    // that record.
    static void appendCachedText(const CachedMembers& members, std::string& out);
    // The bytes of the host string that a cached string value loads into: its bytes up to the
    // first zero byte, or (where the host's conversion could change them) the converted ones,
    // kept in `scratch`.
    static const char* hostBytesOf(const rapidjson::Value& text, std::string& scratch);
    // The bytes written between the quotes of a string value: double quotes become
    // apostrophes, line feeds blanks, backslashes are doubled and the other control bytes
    // written as \u00xx.
    static std::string escape(const GS::UniString& text);

    GS::UniString Name;
    GS::UniString Description;
    GS::UniString ArticleNumber;
    GS::UniString Manufacturer;
    GS::UniString ModelLabel;
    GS::UniString ModelReference;
    GS::UniString AcousticRating;
    bool Combustible = false;
    GS::UniString FireRating;
    GS::UniString SurfaceSpreadOfFlame;
    double ThermalTransmittance = 0.0;
    GS::UniString ShortDescription;

    // Set for the values that came from the catalog; only these are written to elements.
    bool NameFlag = false;
    bool DescriptionFlag = false;
    bool ArticleNumberFlag = false;
    bool ManufacturerFlag = false;
    bool ModelLabelFlag = false;
    bool ModelReferenceFlag = false;
    bool AcousticRatingFlag = false;
    bool CombustibleFlag = false;
    bool FireRatingFlag = false;
    bool SurfaceSpreadOfFlameFlag = false;
    bool ThermalTransmittanceFlag = false;
    bool ShortDescriptionFlag = false;
};
