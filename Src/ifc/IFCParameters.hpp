// The non-graphical (IFC) data of one catalog composition, and its text in the IFC cache.
#pragma once

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <string>

class TIFCParameters {
public:
    // Fills the record from one element of the cache. All or nothing: on a value that is no
    // object, or a member that is missing or of another kind, logs "This loadFromJson
    // failed." and leaves the record as it was.
    void loadFromJson(const rapidjson::Value& value);
    // The record as one JSON object on one line, members in field order.
    std::string serialize() const;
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
