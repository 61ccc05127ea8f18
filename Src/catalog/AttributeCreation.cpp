/*
 * Makes surfaces, the empty fill and building materials in the host from catalog values, and
 * settles what happens when a name is already taken. A creator reports its outcome as a
 * TCREATE_RESULT, and createResolvingClash calls it again under another name, or after deleting
 * the old attribute, depending on the clash mode read from the request. The overwrite keeps a
 * complete copy of the old attribute until the new one exists. The small readers at the top turn
 * loosely typed JSON and "#" colours into numbers and leave their output untouched when they
 * return false.
 */
#include "BuildTraits.hpp"
#include "TextForm.hpp"
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "catalog/CatalogAttributes.hpp"
#include "shell/ReportLog.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace IPC_ZUL44_ {

namespace {

// The unsigned number at the start of `text`, as "%u" reads it (white space, a sign, decimal
// digits; out-of-range values saturate before they wrap to 32 bits). False when no digit.
bool scanUnsigned(const char* text, unsigned int* value) {
    // The pointer only checks that a digit follows; strtoul then converts from the start of the
    // text again. The check is needed because strtoul answers 0 both for "0" and for no number at
    // all. " 12 mm" gives 12, "-5" wraps to 4294967291, and "+-5" is refused because one sign at
    // most is skipped.
    const char* p = text;
    // The cast matters for bytes above 127, as in UTF-8 text: a negative char passed to isspace or
    // isdigit is undefined behaviour.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    *value = static_cast<unsigned int>(std::strtoul(text, nullptr, 10));
    return true;
}

// What the log calls an attribute type that a clash may overwrite.
const char* overwrittenKind(API_AttrTypeID type) {
    return type == API_CompWallID ? "composite structure" : "building material";
}

// An attribute read whole (header, texts, tables) before an overwrite deletes it, so that it
// can be made again when the new one cannot be.
class TKEPT_ATTRIBUTE {
public:
    // Both records are cleared so that the destructor finds a defined type even when read was
    // never called.
    TKEPT_ATTRIBUTE() {
        zeroRecord(attr_);
        zeroRecord(defs_);
    }
    // Only composites have tables read into defs_, and this object owns them until it goes out of
    // scope, so makeAgain can still use them.
    ~TKEPT_ATTRIBUTE() {
        if (attr_.header.typeID == API_CompWallID)
            ACAPI_DisposeAttrDefsHdlsExt(&defs_);
    }
    // A copy would hold header pointers into the strings of the first object, and both destructors
    // would dispose of the same tables.
    TKEPT_ATTRIBUTE(const TKEPT_ATTRIBUTE&) = delete;
    TKEPT_ATTRIBUTE& operator=(const TKEPT_ATTRIBUTE&) = delete;

    // The record stores pointers to this object's own strings, so the texts arrive in the members
    // and stay valid for makeAgain. An error from either host call means the copy is incomplete
    // and must not be relied on for a deletion.
    GSErrCode read(API_AttrTypeID type, API_AttributeIndex index) {
        attr_.header.typeID = type;
        attr_.header.index = index;
        attr_.header.uniStringNamePtr = &name_;
        if (type == Build::BuildingMaterialType) {
            attr_.buildingMaterial.id = &id_;
            attr_.buildingMaterial.manufacturer = &manufacturer_;
            attr_.buildingMaterial.description = &description_;
        }
        const GSErrCode err = ACAPI_Attribute_Get(&attr_);
        if (err != NoError || type != API_CompWallID)
            return err;
        return ACAPI_Attribute_GetDefExt(type, index, &defs_);
    }

    // Creates the attribute as it was read; `index` receives its new index.
    GSErrCode makeAgain(API_AttributeIndex& index) {
        // Needs an earlier successful read: the header, texts and tables are handed back just as
        // they were received, with the tables only for a composite.
        const GSErrCode err = attr_.header.typeID == API_CompWallID
                                  ? ACAPI_Attribute_CreateExt(&attr_, &defs_)
                                  : ACAPI_Attribute_Create(&attr_, nullptr);
        index = attr_.header.index;
        return err;
    }

private:
    API_Attribute attr_;
    API_AttributeDefExt defs_;
    GS::UniString name_;
    GS::UniString id_;
    GS::UniString manufacturer_;
    GS::UniString description_;
};

// Overwrites the attribute `existing` of `type`: reads it whole, deletes it and creates the
// new one; when that fails, the old one is made again. Nothing is deleted when it cannot be read.
int overwrite(API_AttrTypeID type, API_AttributeIndex existing, const GS::UniString& name,
              const TCREATOR& create) {
    const std::string label = std::string(overwrittenKind(type)) + " \"" + toHostBytes(name).Get() + "\"";
    // Declared before the deletion and alive until the function returns, because it holds the only
    // copy of the old attribute once the host has dropped it.
    TKEPT_ATTRIBUTE old;
    if (const GSErrCode err = old.read(type, existing); err != NoError) {
        WriteReport_Err(("Error: The old " + label + " could not be read, so it is not overwritten").c_str(),
                        err);
        return CreateError;
    }
    API_Attribute attr;
    zeroRecord(attr);
    attr.header.typeID = type;
    attr.header.index = existing;
    // A refused deletion leaves the old attribute in place, so there is nothing to restore on this
    // exit.
    if (ACAPI_Attribute_Delete(&attr.header) != NoError)
        return CreateError;
    // From here on the old attribute is gone. Any result other than CreateDone, a taken name
    // included, leads to the restoration below.
    const int r = create(name);
    if (r == CreateDone)
        return r;
    // The restored attribute gets its index from the host and it may differ from `existing`, which
    // is why the log names it.
    API_AttributeIndex index = 0;
    if (const GSErrCode err = old.makeAgain(index); err != NoError) {
        WriteReport_Err(
            ("Error: The overwrite of the " + label + " failed and the old one could not be made again")
                .c_str(),
            err);
    } else {
        WriteReport("The overwrite of the %s failed: the old one was made again, index %d.", label.c_str(),
                    static_cast<int>(index));
    }
    // The failure of the new creation is returned even when the old attribute was restored, so the
    // caller never mistakes the restoration for success.
    return r;
}

} // namespace

bool extractUIntFromStupidUntypedInput(const rapidjson::Value& value, unsigned int* count) {
    if (count == nullptr)
        return false;
    // Negative and fractional JSON numbers are not unsigned integers and fall through to false: 3
    // is accepted, 3.0 and -3 are not. The text "3" goes through scanUnsigned instead.
    if (value.IsUint()) {
        *count = value.GetUint();
        return true;
    }
    if (value.IsString())
        return scanUnsigned(value.GetString(), count);
    return false;
}

bool readCatalogColour(const char* text, TCOLOR& colour) {
    if (text == nullptr || text[0] != '#')
        return false;
    const char* digits = text + 1;
    char* end = nullptr;
    // All hex digits form one number, so "#FF8000" gives red 1.0, green 128/255 or about 0.502,
    // and blue 0. Short forms are not expanded: "#FFF" is 0x000FFF, with red 0, green 15/255 and
    // blue 1.0.
    const unsigned long scanned = std::strtoul(digits, &end, 16);
    if (end == digits)
        return false;
    // Bits above the lowest 24 are masked away when the components are taken.
    const UInt32 v = static_cast<UInt32>(scanned);
    colour.red = ((v >> 16) & 255) / 255.0;
    colour.green = ((v >> 8) & 255) / 255.0;
    colour.blue = (v & 255) / 255.0;
    WriteReport("cols %s\ncolh  %x\n%f %f %f", text, v, colour.red, colour.green, colour.blue);
    return true;
}

short nearestPen(const TCOLOR& colour) {
    short pen = 1;
    API_AttributeIndex count = 0;
    if (ACAPI_Attribute_GetNum(API_PenID, &count) != NoError || count < 1)
        return pen;
    const Int32 last = count < MaxPenIndex ? static_cast<Int32>(count) : MaxPenIndex;
    // Larger than any squared distance between two colours with components from 0 to 1, which is
    // at most 3 (black to white), so the first readable pen replaces it.
    double best = 3.1;
    for (Int32 i = 1; i <= last; ++i) {
        API_Attribute attr;
        zeroRecord(attr);
        attr.header.typeID = API_PenID;
        attr.header.index = static_cast<API_AttributeIndex>(i);
        // A pen that cannot be read is passed over, and the scan goes on with the next index.
        if (ACAPI_Attribute_Get(&attr) != NoError)
            continue;
        const double dr = colour.red - attr.pen.rgb.f_red;
        const double dg = colour.green - attr.pen.rgb.f_green;
        const double db = colour.blue - attr.pen.rgb.f_blue;
        const double d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lower index when two pens are equally near.
        if (best > d) {
            pen = static_cast<short>(i);
            best = d;
        }
    }
    return pen;
}

bool readClashMode(const rapidjson::Value& request, TCLASH_MODE& mode) {
    const rapidjson::Value* options = findObject(request, "options");
    const rapidjson::Value* action = options != nullptr ? findMember(*options, "action") : nullptr;
    WriteReport("document has options %d", action != nullptr ? 1 : 0);
    if (action == nullptr || !action->IsString())
        return false;
    // Built with the explicit length, so a text with an embedded zero byte does not pass for one
    // of the two words. `mode` is written only on a match.
    const std::string text(action->GetString(), action->GetStringLength());
    if (text == "overwrite") {
        WriteReport("overwrite");
        mode = ClashOverwrite;
        return true;
    }
    if (text == "createUniqueName") {
        WriteReport("createUniqueName");
        mode = ClashUniqueName;
        return true;
    }
    return false;
}

int createResolvingClash(TCLASH_MODE mode, API_AttrTypeID type, API_AttributeIndex existing,
                         const GS::UniString& name, const TCREATOR& create) {
    // The plain name is tried first in every mode; the mode matters only once the host has
    // reported a clash. With ClashPlain the taken name is simply returned.
    int r = create(name);
    if (r != CreateNameTaken)
        return r;
    if (mode == ClashOverwrite)
        return overwrite(type, existing, name, create);
    if (mode == ClashUniqueName) {
        // If "Brick" and "Brick [1]" are taken, n = 2 tries "Brick [2]" and its success ends the
        // loop. An error ends it too, and when all numbers are taken the answer is
        // CreateNameTaken.
        for (unsigned n = 1; n <= MaxUniqueNameNumber && r == CreateNameTaken; ++n) {
            char suffix[50];
            std::snprintf(suffix, sizeof suffix, " [%u]", n);
            const GS::UniString candidate = name + GS::UniString(suffix);
            // The suffix lengthens the name, so a base name that fitted the header can stop
            // fitting here.
            if (!acceptAttributeName(toHostBytes(candidate)))
                return CreateError;
            r = create(candidate);
        }
    }
    return r;
}

bool CommunicationPushdownAutomaton::searchForSt(API_AttrTypeID type, const char* name,
                                                 API_AttributeIndex& index) const {
    API_Attribute attr;
    zeroRecord(attr);
    copyAttributeName(name, attr.header);
    attr.header.typeID = type;
    WriteReport("Searching for %s", name != nullptr ? name : "");
    // A name the header cannot hold names no attribute: its cut form may name another.
    if (!attributeNameFits(name)) {
        index = attr.header.index;
        return false;
    }
    const GSErrCode err = ACAPI_Attribute_Search(&attr.header);
    // Written on failure as well, so callers must go by the returned bool and not by the index.
    index = attr.header.index;
    return err == NoError;
}

bool CommunicationPushdownAutomaton::createEmptyFill(API_AttributeIndex& index) {
    API_Attribute attr;
    API_AttributeDef defs;
    zeroRecord(attr);
    zeroRecord(defs);
    attr.header.typeID = API_FilltypeID;
    attr.header.flags = 15;
    copyAttributeName(toHostBytes(toReencodedString(EmptyFillName)), attr.header);
    attr.filltype.subType = APIFill_Empty;

    const GSErrCode err = ACAPI_Attribute_Create(&attr, &defs);
    // The tables are released whatever the creation returned, before the result is examined.
    ACAPI_DisposeAttrDefsHdls(&defs);
    // A fill that exists already is as good as a new one, so repeated calls succeed and take the
    // index from the header.
    if (err != NoError && err != APIERR_ATTREXIST) {
        WriteReport_Err("Error while creating the empty fill", err);
        return false;
    }
    WriteReport("The empty fill \"Pozadi\" was created successfully!");
    index = attr.header.index;
    return true;
}

bool CommunicationPushdownAutomaton::createSurface(const char* name, const TCOLOR& color,
                                                   API_AttributeIndex& index) {
    // Set before the first exit, so a failed call leaves -1 and not an old index.
    index = -1;
    if (!acceptAttributeName(name))
        return false;
    API_Attribute attr;
    zeroRecord(attr);
    attr.header.typeID = API_MaterialID;
    copyAttributeName(name, attr.header);
    attr.header.flags = 0;

    // The host's fixed values of a catalog surface, in the order of the record's fields.
    API_MaterialType& surface = attr.material;
    surface.ambientPc = 63;
    surface.diffusePc = 85;
    surface.specularPc = 35;
    surface.transpPc = 0;
    surface.shine = 100;
    surface.transpAtt = 0;
    surface.surfaceRGB = API_RGBColor{color.red, color.green, color.blue};
    surface.specularRGB = API_RGBColor{1.0, 1.0, 1.0};
    surface.emissionRGB = API_RGBColor{0.0, 0.0, 0.0};
    surface.ifill = 65;
    surface.fillCol = -1;
    surface.texturePixelFlags = 0;

    const GSErrCode err = ACAPI_Attribute_Create(&attr, nullptr);
    if (err == NoError) {
        WriteReport("Surface 1 uspesne vytvoren index %d", static_cast<int>(attr.header.index));
    } else if (err == APIERR_ATTREXIST) {
        // An existing surface counts as success and is reused by its name; the requested colour is
        // not applied to it.
        WriteReport("Surface already exists %d.", static_cast<int>(attr.header.index));
    } else {
        WriteReport("Surface 1 nebyl uspesne vytvoren");
        return false;
    }
    index = attr.header.index;
    return true;
}

int CommunicationPushdownAutomaton::createBuildingMaterial(const GS::UniString& name,
                                                           API_AttributeIndex fillIndex, short pen,
                                                           API_AttributeIndex surfaceIndex,
                                                           const TMATERIAL_PROPS& props,
                                                           const TTHERMAL_PROPS& thermal) {
    const GS::UniString::CStr nameBytes = toHostBytes(name);
    if (!acceptAttributeName(nameBytes))
        return CreateError;
    API_Attribute attr;
    zeroRecord(attr);
    attr.header.typeID = Build::BuildingMaterialType;
    copyAttributeName(nameBytes, attr.header);
    attr.header.flags = 0;

    // The catalog gives the priority on the user interface's scale, while the record takes the
    // element scale, so the host converts it first.
    Int32 uiPriority = props.intersectionPriority;
    Int32 elemPriority = 0;
    ACAPI_Goodies(APIAny_UI2ElemPriorityID, &uiPriority, &elemPriority);

    // The host only reads the three texts during the creation.
    API_BuildingMaterialType& material = attr.buildingMaterial;
    material.id = const_cast<GS::UniString*>(&props.id);
    material.manufacturer = const_cast<GS::UniString*>(&props.manufacturer);
    material.description = const_cast<GS::UniString*>(&props.description);
    material.connPriority = elemPriority;
    material.cutFill = fillIndex;
    material.cutFillPen = pen;
    material.cutFillBackgroundPen = -1;
    material.cutMaterial = surfaceIndex;
    material.cutFillOrientation = 0;
    material.thermalConductivity = thermal.thermalConductivity;
    material.density = thermal.density;
    material.heatCapacity = thermal.heatCapacity;
    material.showUncutLines = true;
    material.doNotParticipateInCollisionDetection = props.collisionFlag;

    const GSErrCode err = ACAPI_Attribute_Create(&attr, nullptr);
    if (err == NoError)
        return CreateDone;
    // Unlike a surface, a taken name is not success here: it is reported separately so that the
    // clash mode can decide. No index is handed back, so callers find the material by its name.
    if (Build::IsNameTaken(err)) {
        WriteReport("CreateBuildingMatreial - Material already exists, id=%d.",
                    static_cast<int>(attr.header.index));
        return CreateNameTaken;
    }
    WriteReport_Err("Error occured during creation of the new Building Material", err);
    return CreateError;
}

} // namespace IPC_ZUL44_
