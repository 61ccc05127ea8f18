// Shared helpers of the IFC tests: records by name, the stored preferences and JSON text.
#pragma once

#include "HostFixture.hpp"
#include "HostProgramRun.hpp"

#include "ifc/IFCParameters.hpp"
#include "ifc/IFCStore.hpp"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zultest {

// The text of a record whose every member is set, as the record serializes it.
inline const std::string FullText =
    R"({"Name": "Wall #KMID12","Description":"Brick wall","ArticleNumber":"A-1","Manufacturer":"Maker",)"
    R"("ModelLabel":"Label","ModelReference":"Ref","AcousticRating":"52","Combustible": true,)"
    R"("FireRating":"REI 60","SurfaceSpreadOfFlame":"B-s1","ThermalTransmittance": 0.25,)"
    R"("ShortDescription":"Short","NameFlag": true,"DescriptionFlag": true,"ArticleNumberFlag": true,)"
    R"("ManufacturerFlag": true,"ModelLabelFlag": true,"ModelReferenceFlag": true,)"
    R"("AcousticRatingFlag": true,"CombustibleFlag": true,"FireRatingFlag": true,)"
    R"("SurfaceSpreadOfFlameFlag": true,"ThermalTransmittanceFlag": true,"ShortDescriptionFlag": true})";

inline std::string bytesOf(const GS::UniString& text) {
    return text.ToCStr(0, MaxUSize, CC_Default).Get();
}

inline TIFCParameters named(const std::string& name, const std::string& description = "") {
    TIFCParameters record;
    record.Name = name.c_str();
    record.NameFlag = true;
    record.Description = description.c_str();
    return record;
}

// A record with every value and flag away from its default.
inline TIFCParameters fullRecord() {
    TIFCParameters r;
    r.Name = "Wall #KMID12";
    r.Description = "Brick wall";
    r.ArticleNumber = "A-1";
    r.Manufacturer = "Maker";
    r.ModelLabel = "Label";
    r.ModelReference = "Ref";
    r.AcousticRating = "52";
    r.Combustible = true;
    r.FireRating = "REI 60";
    r.SurfaceSpreadOfFlame = "B-s1";
    r.ThermalTransmittance = 0.25;
    r.ShortDescription = "Short";
    r.NameFlag = r.DescriptionFlag = r.ArticleNumberFlag = r.ManufacturerFlag = true;
    r.ModelLabelFlag = r.ModelReferenceFlag = r.AcousticRatingFlag = r.CombustibleFlag = true;
    r.FireRatingFlag = r.SurfaceSpreadOfFlameFlag = r.ThermalTransmittanceFlag = true;
    r.ShortDescriptionFlag = true;
    return r;
}

inline std::vector<std::string> namesOf(const std::vector<TIFCParameters>& records) {
    std::vector<std::string> names;
    for (const TIFCParameters& r : records)
        names.push_back(bytesOf(r.Name));
    return names;
}

class IFCTest : public HostFixture {
protected:
    // Puts raw bytes into the add-on's preferences, as a host would keep them.
    void storeRaw(Int32 version, const std::string& bytes) {
        zulhost::Preferences& prefs = project().preferences;
        prefs.stored = true;
        prefs.version = version;
        prefs.bytes.assign(bytes.begin(), bytes.end());
    }
    // The stored bytes, a trailing NUL included.
    std::string storedBytes() {
        const zulhost::Preferences& prefs = project().preferences;
        return std::string(prefs.bytes.begin(), prefs.bytes.end());
    }
    // The files that unreadable cache texts were saved in, by name.
    std::vector<std::string> savedCaches() const { return configFiles("unreadable-ifc-cache-"); }
    // The log line that names the file a text was saved in.
    static std::string savedLine(const std::string& path) {
        return "The stored IFC cache is not valid JSON; its text is saved in " + path + ".";
    }
    // Stores records as the cache text, with its NUL.
    void storeRecords(const std::vector<TIFCParameters>& records) {
        storeRaw(IFCStore::CacheVersion, IFCStore::serialize(records) + '\0');
    }
};

} // namespace zultest
