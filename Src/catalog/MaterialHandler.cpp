/*
 * Turns one catalog material, received as JSON, into a building material of the host. The name is
 * checked and looked up first, so that a clash without a readable mode ends in ASK before anything
 * is created. Properties, colours and the fill name are then read into locals. The fill and the
 * surface are found or created next, because the building material refers to both by index. The
 * material itself comes last, through createResolvingClash, whose result decides between END and
 * FAIL.
 */
#include "BuildTraits.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "catalog/CatalogAttributes.hpp"
#include "catalog/FillPattern.hpp"
#include "shell/ReportLog.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace IPC_ZUL44_ {
namespace {

// The integer at the start of `text`, as "%d" reads it; values beyond 32 bits saturate.
bool scanInt(const char* text, Int32* value) {
    char* end = nullptr;
    const long scanned = std::strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits: "abc" answers false and keeps the
    // old value, while "12abc" gives 12.
    if (end == text)
        return false;
    *value = static_cast<Int32>(scanned < INT_MIN ? INT_MIN : (scanned > INT_MAX ? INT_MAX : scanned));
    return true;
}

// Texts, priority, collision flag and thermal values of a material's data.
void readMaterialProps(const rapidjson::Value& data, TMATERIAL_PROPS& props, TTHERMAL_PROPS& thermal) {
    if (const char* description = findString(data, "popis"))
        props.description = toReencodedString(description);
    if (const char* manufacturer = findString(data, "vyrobce"))
        props.manufacturer = toReencodedString(manufacturer);
    if (const rapidjson::Value* id = findMember(data, "id"); id != nullptr && id->IsInt()) {
        char text[20];
        std::snprintf(text, sizeof text, "%d", id->GetInt());
        props.id = toHostString(text);
    }

    const rapidjson::Value* pluginData = findObject(data, "plugin_data");
    if (const rapidjson::Value* archicad =
            pluginData != nullptr ? findObject(*pluginData, "archicad") : nullptr) {
        if (const rapidjson::Value* priority = findMember(*archicad, "intersection_priority")) {
            // The priority may come as a JSON integer or as text. A number such as 7.5 is neither,
            // so the priority keeps its initial value.
            if (priority->IsInt())
                props.intersectionPriority = priority->GetInt();
            else if (priority->IsString())
                scanInt(priority->GetString(), &props.intersectionPriority);
        }
        // The sense is inverted: collisions_participate true stores false in collisionFlag.
        if (const rapidjson::Value* collisions = findMember(*archicad, "collisions_participate");
            collisions != nullptr && collisions->IsBool())
            props.collisionFlag = !collisions->GetBool();
    }

    // The record is cleared before the numbers are read, so a member that is absent or not a
    // number stays 0. IsNumber also accepts integers, so 1 is stored as 1.0.
    BNFillMemory(&thermal, static_cast<GSSize>(sizeof thermal), 0);
    const auto number = [&data](const char* name, double& out) {
        if (const rapidjson::Value* value = findMember(data, name); value != nullptr && value->IsNumber())
            out = value->GetDouble();
    };
    number("lambdad", thermal.thermalConductivity);
    number("rodn", thermal.density);
    number("cdn", thermal.heatCapacity);
}

} // namespace

int CommunicationPushdownAutomaton::onMaterial(const rapidjson::Value& material, std::string& answer) {
    const rapidjson::Value* data = findObject(material, "data");
    const char* nazev = data != nullptr ? findString(*data, "nazev") : nullptr;
    if (nazev == nullptr)
        return FAIL;

    const GS::UniString name = toReencodedString(nazev);
    const GS::UniString::CStr nameBytes = toHostBytes(name);
    if (!acceptAttributeName(nameBytes))
        return FAIL;
    API_AttributeIndex existing = -1;
    const bool nameExists = searchForSt(Build::BuildingMaterialType, nameBytes, existing);

    // The clash mode is read only when the name is taken; a new name goes on with ClashPlain.
    TCLASH_MODE mode = ClashPlain;
    if (nameExists && !readClashMode(material, mode))
        return ASK;

    TMATERIAL_PROPS props;
    TTHERMAL_PROPS thermal;
    readMaterialProps(*data, props, thermal);

    const rapidjson::Value* pluginData = findObject(*data, "plugin_data");
    const rapidjson::Value* pattern =
        pluginData != nullptr ? findObject(*pluginData, "ArchicadPattern") : nullptr;
    const rapidjson::Value* fillDescription =
        pattern != nullptr ? findObject(*pattern, "archicad_data") : nullptr;
    GS::UniString fillName;
    if (const char* text = fillDescription != nullptr ? findString(*fillDescription, "name") : nullptr) {
        WriteReport("In condition of AC fill");
        fillName = toReencodedString(text);
        WriteReport("Found AC fill '%s'", toHostBytes(fillName).Get());
    }

    GS::UniString surfaceName = toHostString(DefaultSurfaceName);
    TCOLOR surfaceColour{DefaultSurfaceGrey, DefaultSurfaceGrey, DefaultSurfaceGrey};
    // Without a SurfacePatternName the surface is named after the colour text, so materials with
    // the same colour text share one surface. The pattern name counts only when a colour is given.
    if (const char* colour = findString(*data, "color")) {
        surfaceName = toHostString(SurfaceNamePrefix) + toHostString(colour);
        if (const char* patternName =
                pluginData != nullptr ? findString(*pluginData, "SurfacePatternName") : nullptr)
            surfaceName = toReencodedString(patternName);
        readCatalogColour(colour, surfaceColour);
    }
    TCOLOR cutColour{0.0, 0.0, 0.0};
    if (const char* cut = pluginData != nullptr ? findString(*pluginData, "CutPatternColor") : nullptr)
        readCatalogColour(cut, cutColour);

    WriteReport("Searching for pen with the closest color.");
    const short pen = nearestPen(cutColour);

    WriteReport("Data parsed");
    // The earlier FAIL and ASK returns leave the answer as the caller passed it.
    answer.clear();

    API_AttributeIndex fillIndex = 0;
    bool haveFill = false;
    // A non-empty fillName implies that fillDescription is not null, which the dereference below
    // relies on.
    if (!fillName.IsEmpty()) {
        const GS::UniString::CStr fillBytes = toHostBytes(fillName);
        haveFill = searchForSt(API_FilltypeID, fillBytes, fillIndex);
        // loadFill reports only success, not an index, so the fill is searched for again by name.
        if (!haveFill && loadFill(*fillDescription))
            haveFill = searchForSt(API_FilltypeID, fillBytes, fillIndex);
    }
    // A material without a fill name, or whose fill could not be loaded, gets the empty fill
    // instead of failing.
    if (!haveFill && !createEmptyFill(fillIndex)) {
        WriteReport("Something is not ok.");
        return FAIL;
    }

    API_AttributeIndex surfaceIndex = 0;
    const GS::UniString::CStr surfaceBytes = toHostBytes(surfaceName);
    // A surface already bearing the name is used as it is; surfaceColour matters only when a new
    // one is created.
    if (!searchForSt(API_MaterialID, surfaceBytes, surfaceIndex) &&
        !createSurface(surfaceBytes, surfaceColour, surfaceIndex)) {
        WriteReport("Something is not ok.");
        return FAIL;
    }

    // The callback must create under the candidate it is handed, not under name, since resolving a
    // clash may call for another name.
    const int r = createResolvingClash(
        mode, Build::BuildingMaterialType, existing, name, [&](const GS::UniString& candidate) {
            return createBuildingMaterial(candidate, fillIndex, pen, surfaceIndex, props, thermal);
        });
    return r == CreateDone ? END : FAIL;
}

} // namespace IPC_ZUL44_
