/*
 * Turns a catalog composition into a composite attribute and, on request, applies it to the
 * selection. onComposition checks the request, finds or creates the building material of each
 * layer, and then has createResolvingClash call createCompositeWallAttr under one or more names.
 * Layers and thicknesses come as two separate lists matched by position, and thicknesses stay in
 * millimetres until the composite's tables are filled in metres. ASK sends the request back for a
 * decision on a taken name, FAIL ends it, and END means that the composite exists.
 */
#include "BuildTraits.hpp"
#include "UndoForm.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "catalog/CatalogAttributes.hpp"
#include "ifc/ApplyOnSelection.hpp"
#include "ifc/IFCStore.hpp"
#include "shell/ReportLog.hpp"

namespace IPC_ZUL44_ {
namespace {

// Component flags of a layer.
constexpr Int16 CoreLayerFlag = 2;
constexpr Int16 FinishLayerFlag = 0x20;
// Pens of a composite's skins and of its lines between skins.
constexpr short SkinFramePen = 27;
constexpr short OuterLinePen = 27;
constexpr short InnerLinePen = 67;
// The composite's component count is a 16-bit field.
constexpr size_t MaxLayerCount = 32767;
// No catalog layer is thicker than this (millimetres); a larger value is an error of the request.
constexpr double MaxLayerThickness = 100000.0;

// A word of the request and the bit it adds to the use flags.
struct TUSE_WORD {
    const char* word;
    short flag;
};
// Each word has its own bit, so combinations add up: walls and roofs give 1 | 4 = 5.
constexpr TUSE_WORD UseWords[] = {{"Walls", 1}, {"Slabs", 2}, {"Roofs", 4}, {"Shells", 8}};

constexpr const char* ApplyStepName = "Aplikovat na výběr";

// A layer object with every member the handler reads, of its kind.
bool isCompleteLayer(const rapidjson::Value& layer) {
    // Each lookup runs only when its parent was found. Later code reads these members with
    // operator[], which requires them to exist, so this check has to come first.
    const rapidjson::Value* data = findObject(layer, "data");
    const rapidjson::Value* binding = findObject(layer, "vazba");
    const rapidjson::Value* pluginData = binding != nullptr ? findObject(*binding, "plugin_data") : nullptr;
    const rapidjson::Value* revit = pluginData != nullptr ? findObject(*pluginData, "revit") : nullptr;
    return data != nullptr && findString(*data, "nazev") != nullptr && revit != nullptr &&
           findString(*revit, "MaterialFunction") != nullptr;
}

// A layer's thickness (millimetres) that makes a sound composite: a number from 0 up to
// MaxLayerThickness (no NaN, no infinity).
bool isSoundThickness(double mm, size_t i) {
    // Comparisons with NaN are false, so NaN fails this test without one of its own; 0 and the
    // maximum itself pass.
    if (mm >= 0.0 && mm <= MaxLayerThickness)
        return true;
    WriteReport("Error: Thickness %u is out of range: %f", static_cast<unsigned>(i), mm);
    return false;
}

// The counts of layers above and below the core; both stay 0 unless both are given.
void readCoreCounts(const rapidjson::Value& data, unsigned& above, unsigned& below) {
    above = below = 0;
    const rapidjson::Value* pluginData = findObject(data, "plugin_data");
    const rapidjson::Value* revit = pluginData != nullptr ? findObject(*pluginData, "revit") : nullptr;
    const rapidjson::Value* aboveValue = revit != nullptr ? findMember(*revit, "layers_above_wrap") : nullptr;
    const rapidjson::Value* belowValue = revit != nullptr ? findMember(*revit, "layers_below_wrap") : nullptr;
    // `below` is read only after `above` could be read, so an unusable first count leaves both at
    // 0.
    if (aboveValue != nullptr && belowValue != nullptr &&
        extractUIntFromStupidUntypedInput(*aboveValue, &above))
        extractUIntFromStupidUntypedInput(*belowValue, &below);
}

// The use flags from `data_bim.CommonVELMARO.UseWith`: a word that is none of the four
// sets them back to 0.
short readUseFlags(const rapidjson::Value& data) {
    const rapidjson::Value* bim = findObject(data, "data_bim");
    const rapidjson::Value* common = bim != nullptr ? findObject(*bim, "CommonVELMARO") : nullptr;
    const rapidjson::Value* useWith = common != nullptr ? findMember(*common, "UseWith") : nullptr;
    short flags = 0;
    if (useWith == nullptr || !useWith->IsArray())
        return flags;
    for (const rapidjson::Value& item : useWith->GetArray()) {
        // An item that is not a string is skipped and does not reset the flags, unlike an unknown
        // word.
        if (!item.IsString())
            continue;
        WriteReport("%s", item.GetString());
        const TUSE_WORD* known = nullptr;
        for (const TUSE_WORD& use : UseWords) {
            if (textEquals(item, use.word, true))
                known = &use;
        }
        if (known != nullptr) {
            flags = static_cast<short>(flags | known->flag);
        } else {
            // Only what was gathered so far is dropped: "Walls", "Doors", "Slabs" ends with 2,
            // because "Slabs" is added after the reset.
            flags = 0;
            WriteReport("Bad use for type");
        }
    }
    return flags;
}

// Layers between the two counts form the core. With n = 5, above = 1 and below = 1, layers 1 to 3
// are core, and layers 0 and 4 get the finish flag if their function says so. With both counts 0
// every layer is core.
Int16 layerFlags(const rapidjson::Value& layer, UInt32 i, UInt32 n, unsigned above, unsigned below) {
    if (above <= i && i < n - below)
        return CoreLayerFlag;
    // Relies on isCompleteLayer having accepted this layer.
    const rapidjson::Value& revit = layer["vazba"]["plugin_data"]["revit"];
    const rapidjson::Value& function = revit["MaterialFunction"];
    return textEquals(function, "Finish1", true) || textEquals(function, "Finish2", true) ? FinishLayerFlag
                                                                                          : 0;
}

// ALLCLEAR zeroes the block, so fields that are not set later are 0. The result is null when
// memory runs out, and the caller has to test it.
template <typename T> T** allocateTable(size_t count) {
    return reinterpret_cast<T**>(BMAllocateHandle(static_cast<GSSize>(count * sizeof(T)), ALLCLEAR, 0));
}

} // namespace

// The checks that need no host changes come first, so a malformed request or an undecided name
// clash ends before a material is created.
int CommunicationPushdownAutomaton::onComposition(rapidjson::Document& document,
                                                  API_AttributeIndex& compositeIndex) {
    const rapidjson::Value* data = findObject(document, "data");
    const char* nazev = data != nullptr ? findString(*data, "nazev") : nullptr;
    const rapidjson::Value* layers = data != nullptr ? findMember(*data, "bim_materials") : nullptr;
    const rapidjson::Value* thicknessList =
        data != nullptr ? findMember(*data, "MaterialsThicknesses") : nullptr;
    if (nazev == nullptr || layers == nullptr || !layers->IsArray() || thicknessList == nullptr ||
        !thicknessList->IsArray())
        return FAIL;
    const UInt32 n = layers->Size();
    // Guards the cast to the 16-bit component count in createCompositeWallAttr.
    if (n > MaxLayerCount) {
        WriteReport("Error: The composition has %u layers, more than %u.", n,
                    static_cast<unsigned>(MaxLayerCount));
        return FAIL;
    }
    const GS::UniString name = toReencodedString(nazev);
    if (!acceptAttributeName(toHostBytes(name)))
        return FAIL;

    unsigned above = 0;
    unsigned below = 0;
    readCoreCounts(*data, above, below);
    WriteReport("layersAboveCore %u\nlayersBelowCore %u", above, below);

    API_AttributeIndex existing = -1;
    const bool nameExists = searchForSt(API_CompWallID, toHostBytes(name), existing);
    // Set before the clash is decided, so with ASK the caller already holds the index of the
    // existing composite.
    compositeIndex = existing;

    TCLASH_MODE mode = ClashPlain;
    // A free name needs no options in the request, and the mode then stays ClashPlain.
    if (nameExists && !readClashMode(document, mode))
        return ASK;

    // The whole list is converted before the layer loop, so an entry that is not a number fails
    // the request while no material has been created yet.
    std::vector<double> thicknesses;
    thicknesses.reserve(thicknessList->Size());
    for (const rapidjson::Value& t : thicknessList->GetArray()) {
        if (!t.IsNumber()) {
            WriteReport("Error: Thickness %u is not a number.", static_cast<unsigned>(thicknesses.size()));
            return FAIL;
        }
        WriteReport("Thickness %f ", t.GetDouble());
        thicknesses.push_back(t.GetDouble());
    }

    // Layer by layer: the materials of the layers before a failing one stay.
    std::vector<TBASICLAYER_INFO> records;
    records.reserve(n);
    for (UInt32 i = 0; i < n; ++i) {
        const rapidjson::Value& layer = (*layers)[i];
        WriteReport("Layer %d / %d", static_cast<int>(i), static_cast<int>(n));
        if (!isCompleteLayer(layer)) {
            WriteReport("The layer in not completely defined.");
            return FAIL;
        }
        const GS::UniString layerName = toReencodedString(layer["data"]["nazev"].GetString());
        const GS::UniString::CStr layerBytes = toHostBytes(layerName);
        API_AttributeIndex materialIndex = -1;
        // A material already known by this name is used as it is; the layer's catalog values are
        // consulted only when it is missing.
        if (!searchForSt(Build::BuildingMaterialType, layerBytes, materialIndex)) {
            std::string scratch;
            const int state = onMaterial(layer, scratch);
            if (state == FAIL)
                return FAIL;
            if (state == ASK)
                WriteReport("TODO: User ask,but should not happen.");
            // onMaterial hands back no index here, so the material is looked up again under the
            // layer's own name, which also confirms that it exists under that name.
            if (!searchForSt(Build::BuildingMaterialType, layerBytes, materialIndex)) {
                WriteReport("Error: The material of layer %d was not found after its creation.",
                            static_cast<int>(i));
                return FAIL;
            }
        }
        // Three layers with two thicknesses fail at i = 2. The list may be longer than the layers
        // but not shorter.
        if (i >= thicknesses.size()) {
            WriteReport("Error: Layer %d has no thickness.", static_cast<int>(i));
            return FAIL;
        }
        if (!isSoundThickness(thicknesses[i], i))
            return FAIL;
        // The index is cut to 16 bits here, but the composite does not depend on it:
        // createCompositeWallAttr fetches each material by the name in the record.
        records.push_back(TBASICLAYER_INFO{layerName, static_cast<Int16>(materialIndex), thicknesses[i],
                                           layerFlags(layer, i, n, above, below)});
    }
    // Thicknesses beyond the layers count in the total only.
    for (size_t i = n; i < thicknesses.size(); ++i) {
        if (!isSoundThickness(thicknesses[i], i))
            return FAIL;
    }

    // Reached only when all layers are resolved, but before the composite is created, so the
    // parameters are stored even if that creation fails.
    IFCStore::AddIFCParams(ParseIFCParameters(document));

    const short useFlags = readUseFlags(*data);
    // A separate variable keeps compositeIndex unchanged until the creation has succeeded.
    API_AttributeIndex created = compositeIndex;
    // The callback may run several times, once for each candidate name. It captures by reference,
    // which works because all calls happen before createResolvingClash returns.
    const int r =
        createResolvingClash(mode, API_CompWallID, existing, name, [&](const GS::UniString& candidate) {
            return createCompositeWallAttr(thicknesses, candidate, records, created, useFlags);
        });
    if (r != CreateDone)
        return FAIL;
    compositeIndex = created;
    return END;
}

// Expects at least as many thicknesses as layers and no more than MaxLayerCount layers;
// onComposition ensures both. `index` is written only on success.
int CommunicationPushdownAutomaton::createCompositeWallAttr(const std::vector<double>& thicknesses,
                                                            const GS::UniString& name,
                                                            const std::vector<TBASICLAYER_INFO>& layers,
                                                            API_AttributeIndex& index, short useFlags) {
    API_Attribute attr;
    API_AttributeDefExt defs;
    zeroRecord(attr);
    zeroRecord(defs);
    attr.header.typeID = API_CompWallID;
    const GS::UniString::CStr nameBytes = toHostBytes(name);
    copyAttributeName(nameBytes, attr.header);

    const size_t n = layers.size();
    double total = 0.0;
    for (double t : thicknesses)
        total += t;
    // Millimetres become metres: 100 and 50 give 0.15. The sum covers the whole list, including
    // entries without a layer.
    attr.compWall.totalThick = total / 1000.0;
    attr.compWall.nComps = static_cast<short>(n);

    // At least one component is allocated, so a composition without layers does not ask for an
    // empty block. The lines need one more entry than the skins, since they bound them on both
    // sides.
    defs.cwall_compItems = allocateTable<API_CWallComponent>(n > 0 ? n : 1);
    defs.cwall_compLItems = allocateTable<API_CWallLineComponent>(n + 1);
    // Every exit after the allocation goes through this, otherwise the tables would leak.
    const auto finish = [&defs](int result) {
        ACAPI_DisposeAttrDefsHdlsExt(&defs);
        return result;
    };
    if (defs.cwall_compItems == nullptr || defs.cwall_compLItems == nullptr) {
        WriteReport("Error: No memory for the composite's tables.");
        return finish(CreateError);
    }

    API_CWallComponent* skins = *defs.cwall_compItems;
    API_CWallLineComponent* lines = *defs.cwall_compLItems;
    for (size_t i = 0; i < n; ++i) {
        API_Attribute material;
        zeroRecord(material);
        material.header.typeID = Build::BuildingMaterialType;
        material.header.uniStringNamePtr = const_cast<GS::UniString*>(&layers[i].name);
        if (ACAPI_Attribute_Get(&material) != NoError) {
            WriteReport("Material nebyl nalezen podle jmena!");
            return finish(CreateError);
        }
        skins[i].buildingMaterial = material.header.index;
        skins[i].framePen = SkinFramePen;
        skins[i].flagBits = layers[i].flags;
        skins[i].fillThick = thicknesses[i] / 1000.0;
        lines[i].linePen = InnerLinePen;
    }
    lines[0].linePen = OuterLinePen;
    lines[n].linePen = OuterLinePen;

    attr.header.flags = useFlags;
    WriteReport("Achieving to create sandwitch \"%s\"", nameBytes.Get());

    const GSErrCode err = ACAPI_Attribute_CreateExt(&attr, &defs);
    // Kept apart from other errors so that createResolvingClash can overwrite or try the next
    // number; each new attempt builds its tables afresh.
    if (Build::IsNameTaken(err)) {
        WriteReport_Err("ACAPI_Attribute_CreateExt", err);
        return finish(CreateNameTaken);
    }
    if (err != NoError)
        return finish(CreateError);

    // The record is cleared and filled with type and name alone, so the search starts without
    // values left from the creation. The index comes from this search.
    zeroRecord(attr);
    attr.header.typeID = API_CompWallID;
    copyAttributeName(nameBytes, attr.header);
    const GSErrCode searchErr = ACAPI_Attribute_Search(&attr.header);
    if (searchErr != NoError) {
        WriteReport("ACAPI_Attribute_Search.. err=%d", static_cast<int>(searchErr));
        return finish(CreateError);
    }
    index = attr.header.index;
    return finish(CreateDone);
}

int CommunicationPushdownAutomaton::onApplyComposition(rapidjson::Document& document) {
    API_AttributeIndex compositeIndex = 0;
    const int r = onComposition(document, compositeIndex);
    TIFCParameters params = ParseIFCParameters(document);
    WriteReport("Applying");
    // Without a finished composite the selection stays untouched, and the caller gets the same
    // answer that onComposition gave.
    if (r == ASK || r == FAIL)
        return r;

    CApplyOnSelection apply;
    apply.compositeIndex = compositeIndex;
    apply.params = params;
    // The application to the selection runs as one named undo step. The composite was created
    // before it, outside this step.
    Build::RunUndoStep(toReencodedString(ApplyStepName), apply);
    return END;
}

} // namespace IPC_ZUL44_
