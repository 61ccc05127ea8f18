// Stand-in for the host kit's API records and constants, per host version.
// ZUL_HOST_VERSION (18, 19, 20, 21, 23, 24, 25) selects the layouts.
#pragma once

#include "GSRoot.hpp"

#include <functional>

#ifndef ZUL_HOST_VERSION
#error "ZUL_HOST_VERSION must name the host version of this build"
#endif

// ---------------------------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------------------------
#define ZUL_APIERR_ENTRY(name, offset)                                                                       \
    constexpr GSErrCode name = static_cast<GSErrCode>(0x81060000u + (offset));
#include "APIErrors.inc"
#undef ZUL_APIERR_ENTRY

// ---------------------------------------------------------------------------------------------
// Common records
// ---------------------------------------------------------------------------------------------
#if ZUL_HOST_VERSION <= 21
typedef Int16 API_AttributeIndex;
#else
// Above version 21 an attribute index has 32 bits instead of 16. Records holding one change their
// field offsets with it, so both sides of the binding must be built for the same ZUL_HOST_VERSION.
typedef Int32 API_AttributeIndex;
#endif

// Counts bytes, as the name field of API_Attr_Head is an array of char.
constexpr Int32 API_AttrNameLen = 256;
// Counts uchar_t units, not bytes. This number, and not sizeof of the field, is what
// UniString::CopyUStr needs as its maxLength.
constexpr Int32 API_UniLongNameLen = 256;

// Takes 16 bytes without padding (4 + 2 + 2 + 1 + 1 + 6). The first three fields are integers in
// machine byte order, whereas GS::Guid prints bytes as stored: copied raw on a little-endian
// machine, a time_low of 0x11223344 would print as 44332211.
struct API_Guid {
    UInt32 time_low;
    UInt16 time_mid;
    UInt16 time_hi_and_version;
    UInt8 clock_seq_hi_and_reserved;
    UInt8 clock_seq_low;
    UInt8 node[6];
};

struct API_Coord {
    double x;
    double y;
};

struct API_PolyArc {
    Int32 begIndex;
    Int32 endIndex;
    double arcAngle;
};

struct API_RGBColor {
    double f_red;
    double f_green;
    double f_blue;
};

// Four-character selector.
constexpr GSType ZulFourCC(const char (&c)[5]) {
    // The first character lands in the highest byte, so "GDAT" gives 0x47444154. The casts through
    // unsigned char stop a character above 0x7F from spreading its sign into the higher bytes, and
    // the array type char[5] rejects literals that do not have exactly four characters.
    return (static_cast<GSType>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<GSType>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<GSType>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<GSType>(static_cast<unsigned char>(c[3]));
}

// ---------------------------------------------------------------------------------------------
// Binding and environment
// ---------------------------------------------------------------------------------------------
typedef enum {
    // Being zero, this is also what a zeroed result of CheckEnvironment means.
    APIAddon_DontRegister = 0,
    APIAddon_Normal = 1,
    APIAddon_Preload = 2,
} API_AddonType;

struct API_ServerApplicationInfo {
    Int32 serverApplication; // which host application runs the add-on
    Int32 mainVersion;
    Int32 releaseVersion;
    Int32 buildNum;
};

// Texts of ACAPI_Resource_GetLocStr: at most this many bytes, the terminator included.
constexpr Int32 API_ResStrLen = 256;

#if ZUL_HOST_VERSION <= 20
// Up to version 20 the texts are byte fields inside the record, each with room for 255 bytes and
// the terminator.
struct API_AddOnInfo {
    char name[API_ResStrLen];
    char description[API_ResStrLen];
};
#else
// Here the texts are objects with constructors. This record, and API_EnvirParams around it, must
// therefore not be cleared with memset or copied with memcpy.
struct API_AddOnInfo {
    GS::UniString name;
    GS::UniString description;
};
#endif

struct API_EnvirParams {
    API_ServerApplicationInfo serverInfo;
    API_AddOnInfo addOnInfo;
};

// ---------------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------------
typedef enum {
    MenuCode_UserDef = 0,
    MenuCode_File = 1,
    MenuCode_Edit = 2,
    MenuCode_Tools = 3,
} APIMenuCodeID;

struct API_MenuItemRef {
    short menuResID;
    Int32 itemIndex;
};

struct API_MenuParams {
    API_MenuItemRef menuItemRef;
    bool enableItem;
    bool checkedItem;
};

// This is a function type, not a pointer: it can declare a handler, but a variable that holds one
// needs a "*".
typedef GSErrCode APIMenuCommandProc(const API_MenuParams* menuParams);

// ---------------------------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------------------------
typedef enum {
    // Zero stands for no type, so a cleared header does not pass for a pen or a layer.
    API_ZombieAttrID = 0,
    API_PenID = 1,
    API_LayerID = 2,
    API_LinetypeID = 3,
    API_FilltypeID = 4,
    API_CompWallID = 5,
    API_MaterialID = 6,
    API_CityID = 7,
    API_LayerCombID = 8,
    API_ZoneCatID = 9,
    API_ProfileID = 10,
    API_PenTableID = 11,
    API_MEPSystemID = 12,
    API_OperationProfileID = 13,
    API_MarkUpStyleID = 14,
    API_DimStandID = 15,
    API_ModelViewOptionsID = 16,
#if ZUL_HOST_VERSION <= 19
    // The extra entry moves building materials to 18 up to version 19, while later versions have
    // them at 17. The bare number 17 thus names different types in different builds; use the
    // constants and do not store the values across versions.
    API_ModelViewOptionsID2 = 17,
    API_BuildingMaterialID = 18,
#else
    API_BuildingMaterialID = 17,
#endif
} API_AttrTypeID;

// First member of each attribute record, so it lies at the same address whichever member of
// API_Attribute is in use.
struct API_Attr_Head {
    API_AttrTypeID typeID;
    API_AttributeIndex index;
    short flags;
    char name[API_AttrNameLen];
    // A plain pointer that the record does not own. Copying a header copies the address, and an
    // uninitialised header holds an arbitrary one, so clear the record before use.
    GS::UniString* uniStringNamePtr;
    API_Guid guid;
    UInt32 modiTime;
};

// The description lies inside the record, so copying a pen copies its text, unlike the pointer
// texts of API_BuildingMaterialType.
struct API_PenType {
    API_Attr_Head head;
    API_RGBColor rgb;
    double width;
    char description[64];
};

// Decides which tables of API_AttributeDef belong to the fill: the fill_ tables for a vector fill,
// the sfill_ tables for a symbol fill.
typedef enum {
    APIFill_Vector = 0,
    APIFill_Symbol = 1,
    APIFill_Solid = 2,
    APIFill_Empty = 3,
    APIFill_LinearGradient = 4,
    APIFill_RadialGradient = 5,
    APIFill_Image = 6,
} API_FillSubtype;

// Wrapping the array in a struct lets a pattern be assigned and copied as one value.
struct API_Pattern {
    unsigned char patt[8];
};

// Holds the part of a fill that has a fixed size. Its lines, arcs and polygons vary in number and
// travel separately in API_AttributeDef.
struct API_FillType {
    API_Attr_Head head;
    API_FillSubtype subType;
    API_Pattern bitPat;
    double hXSpac;
    double hYSpac;
    double hAngle;
    Int32 linNumb;
    Int32 hotNumb;
    Int32 arcNumb;
    Int32 filNumb;
    double percent;
    short textureStatus;
    double textureXSize;
    double textureYSize;
    double textureRotAng;
    API_Coord c1;
    API_Coord c2;
};

// One hatch line of a vector fill.
struct API_FillLine {
    double lFreq;
    double lDir;
    double lOffsetLine;
    API_Coord lOffset;
    short lPartNumb;
    Int32 lPartOffs;
    Int32 filler_1;
};

// One line of a symbol fill.
struct API_SFill_Line {
    API_Coord lineBeg;
    API_Coord lineEnd;
};

// One arc of a symbol fill.
struct API_SFill_Arc {
    // The radius is not stored but follows as the distance from begC to origC: (3, 0) and (0, 0)
    // give 3.
    API_Coord begC;
    API_Coord origC;
    double angle;
};

// One solid polygon of a symbol fill.
struct API_SFill_SolidFill {
    // The record holds counts alone. The points, sub-polygons and arcs are in the tables
    // sfill_SolidFill_Coords, sfill_SolidFill_SubPolys and sfill_SolidFill_PolyArcs of
    // API_AttributeDef.
    Int32 nCoords;
    Int32 nSubPolys;
    Int32 nArcs;
    Int32 filler_1[5];
};

// Composite structure.
struct API_CompWallType {
    // The skins themselves are not here but in cwall_compItems of API_AttributeDefExt.
    API_Attr_Head head;
    double totalThick;
    short nComps;
    // nComps and the two fillers fill eight bytes together (2 + 2 + 4), so the layout has no
    // hidden padding here.
    short filler_1;
    Int32 filler_2;
};

// Skin (component) of a composite structure.
struct API_CWallComponent {
    // With a 16-bit index framePen lies at offset 2, with a 32-bit one at offset 4. Where doubles
    // are aligned to eight bytes the record takes 16 bytes either way, so a mismatch between
    // builds would not show in its size.
    API_AttributeIndex buildingMaterial;
    short framePen;
    short flagBits;
    double fillThick;
};

// Line between two skins of a composite structure.
struct API_CWallLineComponent {
#if ZUL_HOST_VERSION <= 21
    // Two shorts, so the record takes four bytes up to version 21.
    short ltypeInd;
    short linePen;
#else
    // The wider index brings the record to eight bytes (4 + 2 + 2), the last two named as a
    // filler. Tables of the two forms have different strides and cannot be read as one another.
    API_AttributeIndex ltypeInd;
    short linePen;
    short filler_1;
#endif
};

// Surface ("material" in the host's words).
struct API_MaterialType {
    API_Attr_Head head;
    Int32 mtype;
    Int32 collisionGroup;
    // Eight shorts, the filler included, make 16 bytes, so the colours that follow start on a
    // multiple of eight.
    short ambientPc;
    short diffusePc;
    short specularPc;
    short transpPc;
    short shine;
    short transpAtt;
    short emissionAtt;
    short filler_1;
    API_RGBColor surfaceRGB;
    API_RGBColor specularRGB;
    API_RGBColor emissionRGB;
    // The width of this index depends on the host version, and so do the offsets of the two shorts
    // after it.
    API_AttributeIndex ifill;
    short fillCol;
    short texturePixelFlags;
};

// Building material.
struct API_BuildingMaterialType {
    API_Attr_Head head;
    // The three texts are pointers that the record neither allocates nor frees. The strings must
    // outlive its use, and a copied record shares them with the first.
    GS::UniString* id;
    GS::UniString* manufacturer;
    GS::UniString* description;
    Int32 connPriority;
    API_AttributeIndex cutFill;
    short cutFillPen;
    short cutFillBackgroundPen;
    API_AttributeIndex cutMaterial;
    Int32 cutFillOrientation;
    double thermalConductivity;
    double density;
    double heatCapacity;
    bool showUncutLines;
    bool doNotParticipateInCollisionDetection;
    short filler_1;
};

union API_Attribute {
    API_Attr_Head header;
    API_PenType pen;
    API_FillType filltype;
    API_CompWallType compWall;
    API_MaterialType material;
    API_BuildingMaterialType buildingMaterial;
};

// Tables of a fill, owned by the caller until ACAPI_DisposeAttrDefsHdls.
struct API_AttributeDef {
    // Each table is a pointer to a pointer: entry i is (*fill_lineItems)[i]. The type carries no
    // length, so the number of entries has to be known from elsewhere.
    API_FillLine** fill_lineItems;
    double** fill_lineLength;
    API_Coord** sfill_HotSpots;
    API_SFill_Line** sfill_Lines;
    API_SFill_Arc** sfill_Arcs;
    API_SFill_SolidFill** sfill_SolidFills;
    API_Coord** sfill_SolidFill_Coords;
    Int32** sfill_SolidFill_SubPolys;
    API_PolyArc** sfill_SolidFill_PolyArcs;
    GSHandle reserved[4];
};

// Tables of a composite structure, owned by the caller until ACAPI_DisposeAttrDefsHdlsExt.
struct API_AttributeDefExt {
    API_CWallComponent** cwall_compItems;
    API_CWallLineComponent** cwall_compLItems;
    // The fill tables are embedded whole, so clearing this record clears both sets of pointers.
    API_AttributeDef def;
    GSHandle reserved[4];
};

// ---------------------------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------------------------
typedef enum {
    // Zero stands for no element type, as in the attribute types.
    API_ZombieElemID = 0,
    API_WallID = 1,
    API_ColumnID = 2,
    API_BeamID = 3,
    API_WindowID = 4,
    API_DoorID = 5,
    API_ObjectID = 6,
    API_LampID = 7,
    API_SlabID = 8,
    API_RoofID = 9,
    API_MeshID = 10,
    API_DimensionID = 11,
    API_RadialDimensionID = 12,
    API_LevelDimensionID = 13,
    API_AngleDimensionID = 14,
    API_TextID = 15,
    API_LabelID = 16,
    API_ZoneID = 17,
    API_HatchID = 18,
    API_LineID = 19,
    API_PolyLineID = 20,
    API_ArcID = 21,
    API_CircleID = 22,
    API_SplineID = 23,
    API_HotspotID = 24,
    API_CutPlaneID = 25,
    API_CameraID = 26,
    API_CamSetID = 27,
    // 28 is skipped, and later 37 to 42 are too. The values are therefore no dense range: do not
    // loop over them blindly or size an array by the number of entries.
    API_SectElemID = 29,
    API_DrawingID = 30,
    API_PictureID = 31,
    API_DetailID = 32,
    API_ElevationID = 33,
    API_InteriorElevationID = 34,
    API_WorksheetID = 35,
    API_HotlinkID = 36,
    API_ShellID = 43,
} API_ElemTypeID;

typedef enum {
    // Tells which index of an element counts: buildingMaterial for a basic structure, composite
    // for a composite one and, on walls, profileAttr for a profile. The others should not be
    // relied on.
    API_BasicStructure = 0,
    API_CompositeStructure = 1,
    API_ProfileStructure = 2,
} API_ModelElemStructureType;

struct API_DatabaseUnId {
    Int32 elemSetId;
    Int32 dummy[3];
};

// First member of each element record, so typeID and guid can be reached through
// API_Element.header before the kind of element is known.
struct API_Elem_Head {
    API_ElemTypeID typeID;
    Int32 variationID;
    API_Guid guid;
    short floorInd;
    short filler_1;
    // Both widths keep modiStamp at the same offset: the three fields before it take 2 + 2 + 2
    // bytes and two of padding, or 2 + 2 + 4.
    API_AttributeIndex layer;
    UInt32 modiStamp;
    API_Guid groupGuid;
    API_Guid hotlinkGuid;
    // Together with the filler this makes eight bytes, which keeps the fields after the head
    // aligned.
    bool hasMemo;
    bool filler_2[7];
};

struct API_WallType {
    API_Elem_Head head;
    API_ModelElemStructureType modelElemStructureType;
    API_AttributeIndex buildingMaterial;
    API_AttributeIndex composite;
    // Stays Int32 in each version, unlike the two indices above it.
    Int32 profileAttr;
    double thickness;
    double height;
    API_Coord begC;
    API_Coord endC;
};

// Has no profile index, so code shared with walls must not expect one.
struct API_SlabType {
    API_Elem_Head head;
    API_ModelElemStructureType modelElemStructureType;
    API_AttributeIndex buildingMaterial;
    API_AttributeIndex composite;
    double thickness;
    double level;
};

// Has the same fields in the same order as API_ShellType, yet they are separate types;
// header.typeID tells which union member to use.
struct API_RoofType {
    API_Elem_Head head;
    API_ModelElemStructureType modelElemStructureType;
    API_AttributeIndex buildingMaterial;
    API_AttributeIndex composite;
    double thickness;
};

struct API_ShellType {
    API_Elem_Head head;
    API_ModelElemStructureType modelElemStructureType;
    API_AttributeIndex buildingMaterial;
    API_AttributeIndex composite;
    double thickness;
};

// An element of a section or elevation view, standing for a model element.
struct API_SectElemType {
    API_Elem_Head head;
    // The head describes the drawn element in the view. To reach the model element behind it, use
    // parentID and parentGuid, not head.guid.
    API_ElemTypeID parentID;
    API_Guid parentGuid;
};

struct API_ObjectType {
    API_Elem_Head head;
    short pen;
    bool useObjPens;
    Int64 ownerID;
    // The number of a library part, matching the libInd of API_ParamOwnerType, by which its
    // parameters are opened.
    Int32 libInd;
    API_Coord pos;
    double angle;
    double xRatio;
    double yRatio;
};

union API_Element {
    API_Elem_Head header;
    API_WallType wall;
    API_SlabType slab;
    API_RoofType roof;
    API_ShellType shell;
    API_SectElemType sectElem;
    API_ObjectType object;
    // Sets the size of the union to at least 1024 bytes. A new element record up to that size
    // leaves the union's size unchanged.
    char reserved[1024];
};

// An element's additional data. The library-part parameter record is declared with the
// library-part calls.
struct API_AddParType;
// Just the pointer type is needed here, so API_AddParType may be completed further down. The memo
// has no destructor: letting it go out of scope does not release its tables.
struct API_ElementMemo {
    API_AddParType** params;
    GSHandle reserved[8];
};

// Filters of ACAPI_Element_GetElemList.
typedef Int32 API_ElemFilterFlags;
// Plain aliases of Int32, so the compiler does not notice when filter flags and a variation are
// passed in each other's place.
typedef Int32 API_ElemVariationID;
constexpr API_Guid APINULLGuid = {};

// ---------------------------------------------------------------------------------------------
// IFC data of elements
// ---------------------------------------------------------------------------------------------
// An IFC attribute: name, value type ("IfcLabel", ...), value, and two flags after the value.
struct API_IFCAttribute {
    GS::UniString attributeName;
    GS::UniString attributeType;
    GS::UniString attributeValue;
    // Needed beside the text, because an empty attributeValue alone cannot tell an empty value
    // from none.
    bool hasValue;
    bool isDefault;
};

typedef enum {
    API_IFCPropertySingleValueType = 0,
    API_IFCPropertyListValueType = 1,
    API_IFCPropertyBoundedValueType = 2,
    API_IFCPropertyEnumeratedValueType = 3,
    API_IFCPropertyTableValueType = 4,
} API_IFCPropertyType;

typedef enum {
    API_IFCPropertyAnyValueIntegerType = 0,
    API_IFCPropertyAnyValueRealType = 1,
    API_IFCPropertyAnyValueBooleanType = 2,
    API_IFCPropertyAnyValueLogicalType = 3,
    API_IFCPropertyAnyValueStringType = 4,
} API_IFCPropertyAnyValuePrimitiveType;

struct API_IFCPropertyAnyValue {
    // Picks the field to read: intValue for an integer, doubleValue for a real, boolValue for a
    // boolean, stringValue for a string. The fields lie side by side and do not overlap, so one
    // that is not selected may hold something stale or unset.
    API_IFCPropertyAnyValuePrimitiveType primitiveType;
    Int64 intValue;
    double doubleValue;
    bool boolValue;
    GS::UniString stringValue;
};

// One value with its value type ("IfcLabel", "IfcBoolean", ...).
struct API_IFCPropertyValue {
    // Names the IFC type, while the primitive type inside value says how it is stored; a writer
    // has to keep the two in agreement.
    GS::UniString valueType;
    API_IFCPropertyAnyValue value;
};

struct API_IFCPropertyHead {
    GS::UniString propertySetName;
    GS::UniString propertyName;
    GS::UniString description;
    API_IFCPropertyType propertyType;
};

#if ZUL_HOST_VERSION <= 21
// One record: the head and its single value.
struct API_IFCProperty {
    // There is room for one value whatever the head's propertyType says, so code that handles
    // lists or bounds can be compiled just for versions above 21.
    API_IFCPropertyHead head;
    API_IFCPropertyValue value;
};
#else
struct API_IFCPropertySingleValue {
    API_IFCPropertyValue nominalValue;
};
struct API_IFCPropertyListValue {
    // The array owns its values, so copying the property copies the whole list.
    GS::Array<API_IFCPropertyValue> nominalValues;
};
struct API_IFCPropertyBoundedValue {
    API_IFCPropertyValue lowerBoundValue;
    API_IFCPropertyValue upperBoundValue;
};
// The head and the value records of each property type; only the one of the head's type
// counts.
struct API_IFCProperty {
    API_IFCPropertyHead head;
    // What is property.value in older builds is property.singleValue.nominalValue here, so code
    // for both needs a branch on ZUL_HOST_VERSION.
    API_IFCPropertySingleValue singleValue;
    API_IFCPropertyListValue listValue;
    API_IFCPropertyBoundedValue boundedValue;
};
#endif

// ---------------------------------------------------------------------------------------------
// Databases and windows
// ---------------------------------------------------------------------------------------------
typedef enum {
    // Numbering starts at 1, so a cleared record names no window type.
    APIWind_FloorPlanID = 1,
    APIWind_SectionID = 2,
    APIWind_DetailID = 3,
    APIWind_3DModelID = 4,
    APIWind_LayoutID = 5,
    APIWind_DrawingID = 6,
    APIWind_ElevationID = 7,
    APIWind_WorksheetID = 8,
} API_WindowTypeID;
// An alias, not a new type: window and database types are interchangeable to the compiler and
// cannot select different overloads.
typedef API_WindowTypeID API_DatabaseTypeID;

// A database (floor plan, section, detail, ...): its type, the host's identifier, and its
// texts as fields of UTF-16 units.
struct API_DatabaseInfo {
    API_DatabaseTypeID typeID;
    Int32 index;
    API_DatabaseUnId databaseUnId;
    // CopyUStr with API_UniLongNameLen fills such a field, cutting longer text to 255 units and
    // the terminator.
    uchar_t title[API_UniLongNameLen];
    uchar_t name[API_UniLongNameLen];
    uchar_t ref[API_UniLongNameLen];
    Int32 filler_1[8];
};
// A window: the same layout, its type and the identifier of its database.
typedef API_DatabaseInfo API_WindowInfo;

// Selectors like these go to generic calls such as ACAPI_Database as the code. The remaining
// arguments there are void pointers, so the compiler cannot check that the record passed suits the
// selector.
constexpr GSType APIDb_GetCurrentDatabaseID = ZulFourCC("GDAT");
constexpr GSType APIDb_ChangeCurrentDatabaseID = ZulFourCC("CDAT");
constexpr GSType APIDb_GetContainingDatabaseID = ZulFourCC("GCDB");
constexpr GSType APIDb_NewDatabaseID = ZulFourCC("NDAT");
constexpr GSType APIDb_GetDatabaseInfoID = ZulFourCC("GDBI");
constexpr GSType APIDo_ChangeWindowID = ZulFourCC("CHWD");

// ---------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------
typedef enum {
    API_SelEmpty = 0,
    API_SelElems = 1,
    API_MarqueePoly = 2,
    API_MarqueeHorBox = 3,
    API_MarqueeRotBox = 4,
} API_SelTypeID;

typedef enum {
    API_InsideOrOn = 0,
    API_InsideOnly = 1,
    API_OutsideOnly = 2,
} API_SelRelativePosID;

typedef enum {
    // A numbering of its own: a wall is 1 here and in API_ElemTypeID, but a slab is 2 here and 8
    // there. Convert by a switch, not by a cast.
    APINeig_None = 0,
    APINeig_Wall = 1,
    APINeig_Slab = 2,
    APINeig_Roof = 3,
    APINeig_Shell = 4,
    APINeig_Other = 99,
} API_NeigID;

struct API_Neig {
    API_NeigID neigID;
    API_Guid guid;
    Int32 inIndex;
    Int32 elemPartType;
    UInt32 elemPartIndex;
    UInt32 flags;
};

// The counts stand beside the tables because the handles carry no length. The record has no
// destructor, so its tables stay allocated until someone releases them.
struct API_Region {
    API_Coord** coords;
    Int32** pends;
    API_PolyArc** parcs;
    UInt32** vertexIDs;
    Int32 nCoords;
    Int32 nSubPolys;
    Int32 nArcs;
    Int32 filler_1;
};

struct API_SelectionInfo {
    API_SelTypeID typeID;
    bool multiCellSelection;
    bool filler_1[3];
    Int32 sel_nElem;
    Int32 sel_nElemEdit;
    // A cleared record has null tables here and API_SelEmpty as its type.
    API_Region marquee;
};

// ---------------------------------------------------------------------------------------------
// Goodies selectors
// ---------------------------------------------------------------------------------------------
constexpr GSType APIAny_UI2ElemPriorityID = ZulFourCC("U2EP");

// ---------------------------------------------------------------------------------------------
// Library parts, their parameters and sections
// ---------------------------------------------------------------------------------------------
namespace IO {
// A declaration is enough for the pointer in API_LibPart. Code that uses the location itself has
// to include InputOutput.hpp.
class Location;
}

typedef enum {
    // These values differ from the element types as well: a window is 2 here and 4 in
    // API_ElemTypeID.
    APILib_SpecID = 1,
    APILib_WindowID = 2,
    APILib_DoorID = 3,
    APILib_ObjectID = 4,
    APILib_LampID = 5,
    APILib_LabelID = 6,
} API_LibTypeID;

constexpr Int32 API_NameLen = 32;
constexpr Int32 API_UnIDLen = 128;

// A library part: its index in the host's library, type, names, identifiers and file.
struct API_LibPart {
    Int32 index;
    API_LibTypeID typeID;
    uchar_t docu_UName[API_UniLongNameLen];
    uchar_t file_UName[API_UniLongNameLen];
    // The identifiers are bytes while the names above are uchar_t units, so the two need different
    // conversions.
    char ownUnID[API_UnIDLen];
    char parentUnID[API_UnIDLen];
    bool isTemplate;
    bool isPlaceable;
    bool filler_1[6];
    // A plain pointer without an owner in the record: copies share it, and destroying the record
    // does not delete the location.
    IO::Location* location;
};

// Parameter types of library parts.
typedef enum {
    APIParT_Integer = 1,
    APIParT_Length = 2,
    APIParT_Angle = 3,
    APIParT_RealNum = 4,
    APIParT_Boolean = 5,
    // The union below offers uStr as its sole text member, so in spite of the name such a value is
    // made of uchar_t units, not char.
    APIParT_CString = 6,
} API_AddParID;

// One parameter of a library part; the real and the string value share their storage.
struct API_AddParType {
    API_AddParID typeID;
    short index;
    short flags;
    char name[API_NameLen];
    uchar_t uDescname[API_UniLongNameLen];
    // typeID has to be read first, as storing real overwrites the start of uStr. The union has no
    // integer or boolean member, which leaves real for the other parameter types.
    union {
        double real;
        uchar_t uStr[API_UniLongNameLen];
    } value;
};

// 'OPAR': the library part whose parameters are opened.
struct API_ParamOwnerType {
    Int32 libInd;
    API_Guid guid;
    Int32 filler_1[4];
};

// 'GPAR': the opened part's parameters, handed out in `params`.
struct API_GetParamsType {
    // A handle: parameter i is (*params)[i], and the record does not free it.
    API_AddParType** params;
    double a;
    double b;
    Int32 filler_1[4];
};

// A section of a library part.
struct API_LibPartSection {
    // Holds a four-character selector such as API_SectParamDef, so it is compared as a number, not
    // as text.
    GSType sectType;
    short subIdent;
    short filler_1;
};

// The details of a parameter section.
struct API_LibPartDetails {
    bool fixSize;
    bool autoHotspot;
    bool filler_1[6];
    Int32 filler_2[4];
};

constexpr GSType API_SectParamDef = ZulFourCC("PARD");

// Special folders of the host ('GSPF').
typedef enum {
    API_UserDocumentsFolderID = 1,
    API_TemporaryFolderID = 2,
    // The values are not consecutive, so they must not serve as array indices.
    API_ProjectLibraryFolderID = 13,
} API_SpecFolderID;

constexpr GSType APIEnv_GetSpecFolderID = ZulFourCC("GSPF");
// The calls belong together: OPAR opens a part, GPAR reads its parameters while it is open, and
// CPAR ends the access. Each opening needs its closing, on error paths too.
constexpr GSType APIAny_OpenParametersID = ZulFourCC("OPAR");
constexpr GSType APIAny_GetActParametersID = ZulFourCC("GPAR");
constexpr GSType APIAny_CloseParametersID = ZulFourCC("CPAR");

// ---------------------------------------------------------------------------------------------
// Calls to other host modules
// ---------------------------------------------------------------------------------------------
struct API_ModulID {
    UInt32 developerID;
    UInt32 localID;
};

typedef enum {
    MDCLPar_string = 1,
    MDCLPar_int = 2,
    MDCLPar_bool = 3,
    MDCLPar_float = 4,
    MDCLPar_pointer = 5,
} API_MDCLParType;

// One parameter of a command parameter list ('ACLP'); the host copies what it needs.
struct API_MDCLParameter {
    Int32 index;
    const char* name;
    // Takes an API_MDCLParType but is declared as Int32, so a wrong number compiles. It says which
    // of the _par fields carries the value.
    Int32 type;
    Int32 int_par;
    bool bool_par;
    bool filler_1[7];
    double float_par;
    // Has to stay valid until the call that takes the record returns.
    const char* string_par;
    void* ptr_par;
};

// A list is begun with ICLP, filled with one ACLP for each parameter and released with FCLP. NCLP
// and GCLP serve the receiving side, which asks for the number and then fetches the parameters one
// at a time.
constexpr GSType APIAny_InitMDCLParameterListID = ZulFourCC("ICLP");
constexpr GSType APIAny_AddMDCLParameterID = ZulFourCC("ACLP");
constexpr GSType APIAny_GetMDCLParameterNumID = ZulFourCC("NCLP");
constexpr GSType APIAny_GetMDCLParameterID = ZulFourCC("GCLP");
constexpr GSType APIAny_FreeMDCLParameterListID = ZulFourCC("FCLP");
