// The attribute calls of the API table: records of this host version to and from the
// project's attribute store, the definition handles the add-on hands over, and the
// 'U2EP' priority conversion of ACAPI_Goodies.
#include "GSRootControl.hpp"
#include "HostTable.hpp"

#include <cstring>
#include <limits>
#include <optional>

namespace zulhost {
namespace {

// The largest index this version's records can carry (16 bits in hosts 18 to 21).
constexpr Int32 kMaxIndex = std::numeric_limits<API_AttributeIndex>::max();

// A building material or composite of a taken name: hosts 18 and 19 know no
// APIERR_NAMEALREADYUSED and answer APIERR_ATTREXIST as for every other kind.
#if ZUL_HOST_VERSION >= 20
constexpr GSErrCode kNameTakenNamed = APIERR_NAMEALREADYUSED;
#else
constexpr GSErrCode kNameTakenNamed = APIERR_ATTREXIST;
#endif

// The element priority of a user-interface intersection priority: UI values 0 to 999
// give the value times 100; others are refused.
constexpr Int32 kMaxUIPriority = 999;
// The product stays far inside Int32: the largest accepted value, 999, gives 99900.
constexpr Int32 kElemPriorityStep = 100;

// Looked up anew on each use, so a handler works on whichever project is current when it is
// called. Do not keep the reference across a change of project.
AttributeStore& store() {
    return Project::current().attributes;
}

// Translates an API type into the store's kind. On false, *kind is left unset, so callers must
// test the result before they read it; the calls below answer APIERR_BADID then.
bool kindOf(API_AttrTypeID type, AttrKind* kind) {
    switch (type) {
    case API_PenID:
        *kind = AttrKind::Pen;
        return true;
    case API_FilltypeID:
        *kind = AttrKind::Fill;
        return true;
    case API_CompWallID:
        *kind = AttrKind::Composite;
        return true;
    case API_MaterialID:
        *kind = AttrKind::Surface;
        return true;
    case API_BuildingMaterialID:
        *kind = AttrKind::BuildingMaterial;
        return true;
    default:
        return false;
    }
}

// Indexed by the numeric value of AttrKind, so the order here must follow the enumerators. A kind
// added without a text would leave a null pointer for attributeTypeText to turn into a string.
constexpr const char* kTypeTexts[AttrKindCount] = {"pen", "fill", "composite", "surface", "buildingMaterial"};

// A null pointer and an empty string both give empty text, so the store cannot tell them apart.
// The bytes are copied into the std::string before the temporary conversion ends with the
// statement.
std::string textOf(const GS::UniString* s) {
    return s != nullptr ? std::string(s->ToCStr(0, MaxUSize, CC_UTF8).Get()) : std::string();
}

// The header's name: its Unicode name when it has one, else its bytes in the host's default
// code (never past the field).
std::string headerName(const API_Attr_Head& head) {
    // The pointer decides, not its content: a Unicode name that is given but empty wins over
    // head.name, and createAttribute then answers APIERR_BADNAME.
    if (head.uniStringNamePtr != nullptr)
        return textOf(head.uniStringNamePtr);
    // strnlen bounds the read for a name that fills the whole field and has no terminating zero.
    const GS::UniString name(head.name, static_cast<USize>(strnlen(head.name, API_AttrNameLen)), CC_Default);
    return name.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

// Writes the stored index, flags and name into the caller's header. The type is left as it is,
// since the caller chose it for the lookup.
void setHeader(const Attribute& attr, API_Attr_Head& head) {
    head.index = static_cast<API_AttributeIndex>(attr.index);
    head.flags = static_cast<short>(attr.flags);
    // Cleared first, so that no bytes of a longer earlier name remain behind a shorter one.
    std::memset(head.name, 0, sizeof head.name);
    const GS::UniString name(attr.name.c_str(), CC_UTF8);
    // The byte field takes only as much of the name as fits, while the Unicode string below
    // receives it whole.
    CHTruncate(name.ToCStr(0, MaxUSize, CC_Default).Get(), head.name, static_cast<Int32>(sizeof head.name));
    if (head.uniStringNamePtr != nullptr)
        *head.uniStringNamePtr = name;
}

Rgb toRgb(const API_RGBColor& c) {
    return Rgb{c.f_red, c.f_green, c.f_blue};
}
API_RGBColor toApi(const Rgb& c) {
    return API_RGBColor{c.red, c.green, c.blue};
}
Point2 toPoint(const API_Coord& c) {
    return Point2{c.x, c.y};
}

// The entries of a table handle, as many as its size holds, each converted once. A handle
// that is not live host memory is refused.
template <typename T, typename M, typename F> bool copyTable(T** handle, std::vector<M>* out, F convert) {
    // Emptied before any test, so a null handle counts as an empty table and a refused handle
    // leaves no old entries behind.
    out->clear();
    if (handle == nullptr)
        return true;
    const auto raw = reinterpret_cast<GSConstPtr const*>(handle);
    // Has to come before the size query and the dereference below, which both need a live block.
    if (!GSRootControl::IsLiveHandle(raw))
        return false;
    // The division drops a tail too short for an entry: with 16-byte entries, a 40-byte handle
    // gives 2.
    const size_t n = static_cast<size_t>(BMGetHandleSize(raw)) / sizeof(T);
    out->reserve(n);
    for (const T* item = *handle; item != *handle + n; ++item)
        out->push_back(convert(*item));
    return true;
}

// A table that may be absent: none without a handle, else its entries (0 or more).
template <typename T, typename M, typename F>
bool copyTable(T** handle, std::optional<std::vector<M>>* out, F convert) {
    out->reset();
    if (handle == nullptr)
        return true;
    // Read into a local first, so that *out gets a value only when the whole table was read. A
    // live handle of size 0 therefore gives an empty vector, and a refused one gives no value.
    std::vector<M> entries;
    if (!copyTable(handle, &entries, convert))
        return false;
    *out = std::move(entries);
    return true;
}

// Takes the scalar fields from the record and the tables from the definitions' handles. The
// record's counts and the tables' lengths are kept side by side as given, neither derived from the
// other. False means that a handle was not live.
bool fillFromRecord(const API_FillType& f, const API_AttributeDef* defs, FillData* d) {
    d->subtype = static_cast<Int32>(f.subType);
    std::memcpy(d->bitPattern.data(), f.bitPat.patt, 8);
    d->xSpacing = f.hXSpac;
    d->ySpacing = f.hYSpac;
    d->angle = f.hAngle;
    d->lineCount = f.linNumb;
    d->hotSpotCount = f.hotNumb;
    d->arcCount = f.arcNumb;
    d->polygonCount = f.filNumb;
    d->percent = f.percent;
    d->textureStatus = f.textureStatus;
    d->textureXSize = f.textureXSize;
    d->textureYSize = f.textureYSize;
    d->textureRotation = f.textureRotAng;
    d->c1 = toPoint(f.c1);
    d->c2 = toPoint(f.c2);
    // A fill without definitions is accepted; its tables then stay as FillData starts them.
    if (defs == nullptr)
        return true;
    // For tables whose entries are stored in the same form as the API gives them.
    const auto same = [](auto x) { return x; };
    // The chain stops at the first refused handle, so *d can be half filled on false.
    // createAttribute drops it in that case.
    return copyTable(defs->fill_lineItems, &d->hatchLines,
                     [](const API_FillLine& l) {
                         return HatchLine{l.lFreq,     l.lDir,     l.lOffsetLine, toPoint(l.lOffset),
                                          l.lPartNumb, l.lPartOffs};
                     }) &&
           copyTable(defs->fill_lineLength, &d->lineParts, same) &&
           copyTable(defs->sfill_HotSpots, &d->hotSpots, toPoint) &&
           copyTable(defs->sfill_Lines, &d->symbolLines,
                     [](const API_SFill_Line& l) {
                         return SymbolLine{toPoint(l.lineBeg), toPoint(l.lineEnd)};
                     }) &&
           copyTable(defs->sfill_Arcs, &d->symbolArcs,
                     [](const API_SFill_Arc& a) {
                         return SymbolArc{toPoint(a.begC), toPoint(a.origC), a.angle};
                     }) &&
           copyTable(defs->sfill_SolidFills, &d->polygons,
                     [](const API_SFill_SolidFill& p) {
                         return SolidPolygon{p.nCoords, p.nSubPolys, p.nArcs};
                     }) &&
           copyTable(defs->sfill_SolidFill_Coords, &d->polygonCoords, toPoint) &&
           copyTable(defs->sfill_SolidFill_SubPolys, &d->subPolygons, same) &&
           copyTable(defs->sfill_SolidFill_PolyArcs, &d->polygonArcs, [](const API_PolyArc& a) {
               return PolygonArc{a.begIndex, a.endIndex, a.arcAngle};
           });
}

// A surface has no tables, so this cannot fail. The fill index is taken over without a look into
// the store. The Surface case of attributeGet is the reverse, so a field added here needs its
// counterpart there.
SurfaceData surfaceFromRecord(const API_MaterialType& m) {
    SurfaceData d;
    d.mtype = m.mtype;
    d.collisionGroup = m.collisionGroup;
    d.ambient = m.ambientPc;
    d.diffuse = m.diffusePc;
    d.specular = m.specularPc;
    d.transparency = m.transpPc;
    d.shine = m.shine;
    d.transparencyAttenuation = m.transpAtt;
    d.emissionAttenuation = m.emissionAtt;
    d.surfaceColor = toRgb(m.surfaceRGB);
    d.specularColor = toRgb(m.specularRGB);
    d.emissionColor = toRgb(m.emissionRGB);
    d.fill = m.ifill;
    d.fillColor = m.fillCol;
    d.texturePixelFlags = m.texturePixelFlags;
    return d;
}

// The three texts are copied out of the caller's strings, so the store does not depend on how long
// those live. A null text pointer becomes empty text.
BuildingMaterialData materialFromRecord(const API_BuildingMaterialType& b) {
    BuildingMaterialData d;
    d.id = textOf(b.id);
    d.manufacturer = textOf(b.manufacturer);
    d.description = textOf(b.description);
    d.connectionPriority = b.connPriority;
    d.cutFill = b.cutFill;
    d.cutFillPen = b.cutFillPen;
    d.cutFillBackgroundPen = b.cutFillBackgroundPen;
    d.cutSurface = b.cutMaterial;
    d.cutFillOrientation = b.cutFillOrientation;
    d.thermalConductivity = b.thermalConductivity;
    d.density = b.density;
    d.heatCapacity = b.heatCapacity;
    d.showUncutLines = b.showUncutLines;
    d.noCollisionDetection = b.doNotParticipateInCollisionDetection;
    return d;
}

// Skins and line components come from the extended record, while thickness and skin count come
// from the main one and are kept as given.
bool compositeFromRecord(const API_CompWallType& c, const API_AttributeDefExt* ext, CompositeData* d) {
    d->totalThickness = c.totalThick;
    d->skinCount = c.nComps;
    if (ext == nullptr)
        return true;
    return copyTable(ext->cwall_compItems, &d->skins,
                     [](const API_CWallComponent& k) {
                         return CompositeSkin{k.buildingMaterial, k.framePen, k.flagBits, k.fillThick};
                     }) &&
           copyTable(ext->cwall_compLItems, &d->lines, [](const API_CWallLineComponent& l) {
               return CompositeLine{l.ltypeInd, l.linePen};
           });
}

// Visits every table handle field of a definitions record, with the field's name.
template <typename F> void forEachTable(API_AttributeDef& defs, F f) {
    // The visitor gets the address of each field rather than the handle in it, because
    // BMKillHandle in disposeHandles needs that address. A table field missing from this list
    // would be neither noted nor freed.
    f("fill_lineItems", reinterpret_cast<GSHandle*>(&defs.fill_lineItems));
    f("fill_lineLength", reinterpret_cast<GSHandle*>(&defs.fill_lineLength));
    f("sfill_HotSpots", reinterpret_cast<GSHandle*>(&defs.sfill_HotSpots));
    f("sfill_Lines", reinterpret_cast<GSHandle*>(&defs.sfill_Lines));
    f("sfill_Arcs", reinterpret_cast<GSHandle*>(&defs.sfill_Arcs));
    f("sfill_SolidFills", reinterpret_cast<GSHandle*>(&defs.sfill_SolidFills));
    f("sfill_SolidFill_Coords", reinterpret_cast<GSHandle*>(&defs.sfill_SolidFill_Coords));
    f("sfill_SolidFill_SubPolys", reinterpret_cast<GSHandle*>(&defs.sfill_SolidFill_SubPolys));
    f("sfill_SolidFill_PolyArcs", reinterpret_cast<GSHandle*>(&defs.sfill_SolidFill_PolyArcs));
}

// Visits the two composite tables, then those of the embedded plain record, so the same visitor
// serves both kinds of definitions.
template <typename F> void forEachTable(API_AttributeDefExt& ext, F f) {
    f("cwall_compItems", reinterpret_cast<GSHandle*>(&ext.cwall_compItems));
    f("cwall_compLItems", reinterpret_cast<GSHandle*>(&ext.cwall_compLItems));
    forEachTable(ext.def, f);
}

// Notes each live handle of the record as handed over by `call`, once.
template <typename Defs> void noteHandles(const char* call, Defs* defs) {
    if (defs == nullptr)
        return;
    forEachTable(*defs, [call](const char* what, GSHandle* slot) {
        const auto raw = reinterpret_cast<GSConstPtr const*>(*slot);
        // Fields without a live handle are passed over here. For the tables it reads, copyTable
        // makes its own check later and fails the call.
        if (*slot == nullptr || !GSRootControl::IsLiveHandle(raw))
            return;
        // An address can come back after its block was freed, so an entry counts as the same
        // handle only when the serial agrees too.
        const UInt64 serial = GSRootControl::HandleSerial(raw);
        // A record passed to a second call before its release keeps its first note, with the name
        // of the first call.
        for (const DefinitionHandle& d : store().unreleasedDefinitions()) {
            if (d.handle == *slot && d.serial == serial)
                return;
        }
        store().noteDefinitionHandle(DefinitionHandle{call, what, *slot, serial});
    });
}

template <typename Defs> void disposeHandles(Defs* defs) {
    forEachTable(*defs, [](const char*, GSHandle* slot) {
        // Null fields are skipped, so a record with only some tables can be passed;
        // attributeGetDefExt relies on this when an allocation fails.
        if (*slot == nullptr)
            return;
        const auto raw = reinterpret_cast<GSConstPtr const*>(*slot);
        // The serial must be read while the handle still exists, so the release is noted before
        // BMKillHandle.
        store().noteDefinitionReleased(*slot, GSRootControl::HandleSerial(raw));
        BMKillHandle(slot);
    });
}

// The common path of both create calls: defs comes from the plain one, ext from the extended one,
// and the other is null. Every refusal comes before the store is asked to add, so a refused call
// leaves no attribute behind.
GSErrCode createAttribute(API_Attribute* attribute, API_AttributeDef* defs, API_AttributeDefExt* ext) {
    if (attribute == nullptr)
        return APIERR_BADPARS;
    AttrKind kind;
    // The order matters: kind has a value only when kindOf succeeded. Pens can be read but not
    // created.
    if (!kindOf(attribute->header.typeID, &kind) || kind == AttrKind::Pen)
        return APIERR_BADID;
    // The skins of a composite exist only in the extended record, so a composite passed to the
    // plain create call ends here.
    if (kind == AttrKind::Composite && ext == nullptr)
        return APIERR_BADPARS;

    Attribute attr;
    attr.kind = kind;
    attr.flags = attribute->header.flags;
    attr.name = headerName(attribute->header);
    if (attr.name.empty())
        return APIERR_BADNAME;

    bool tablesRead = true;
    switch (kind) {
    case AttrKind::Fill: {
        FillData d;
        // The extended record carries the plain one inside it, so a fill made through either call
        // reads the same tables.
        tablesRead = fillFromRecord(attribute->filltype, ext != nullptr ? &ext->def : defs, &d);
        attr.data = std::move(d);
        break;
    }
    case AttrKind::Surface:
        attr.data = surfaceFromRecord(attribute->material);
        break;
    case AttrKind::BuildingMaterial:
        attr.data = materialFromRecord(attribute->buildingMaterial);
        break;
    case AttrKind::Composite: {
        CompositeData d;
        tablesRead = compositeFromRecord(attribute->compWall, ext, &d);
        attr.data = std::move(d);
        break;
    }
    // Pens were turned away above; the case only completes the switch.
    case AttrKind::Pen:
        break;
    }
    if (!tablesRead)
        return APIERR_BADPARS;

    // A taken name also tells the caller who holds it: the header receives the index of the
    // existing attribute along with the error. Names are compared within one kind, so a fill and a
    // surface may share one.
    if (const Attribute* holder = store().findByName(kind, attr.name)) {
        attribute->header.index = static_cast<API_AttributeIndex>(holder->index);
        const bool named = kind == AttrKind::BuildingMaterial || kind == AttrKind::Composite;
        return named ? kNameTakenNamed : APIERR_ATTREXIST;
    }
    // Checked before adding, so that the new index fits the record's field. With a signed 16-bit
    // index, 32767 is still given out and 32768 is refused.
    if (store().nextIndex(kind) > kMaxIndex)
        return APIERR_GENERAL;
    Int32 index = 0;
    // attr is moved from here and must not be read afterwards.
    if (store().add(std::move(attr), &index) != AttributeStore::AddResult::Added)
        return APIERR_GENERAL;
    attribute->header.index = static_cast<API_AttributeIndex>(index);
    return NoError;
}

// Finds an attribute by either form of the header's name and writes back only its index; flags and
// name stay as the caller gave them.
GSErrCode attributeSearch(void*, API_Attr_Head* head) {
    if (head == nullptr)
        return APIERR_BADPARS;
    AttrKind kind;
    if (!kindOf(head->typeID, &kind))
        return APIERR_BADID;
    const Attribute* found = store().findByName(kind, headerName(*head));
    if (found == nullptr)
        return APIERR_BADNAME;
    head->index = static_cast<API_AttributeIndex>(found->index);
    return NoError;
}

// By index; or, when the header carries a Unicode name and no index, by that name.
GSErrCode attributeGet(void*, API_Attribute* attribute) {
    if (attribute == nullptr)
        return APIERR_BADPARS;
    API_Attr_Head& head = attribute->header;
    AttrKind kind;
    if (!kindOf(head.typeID, &kind))
        return APIERR_BADID;
    const Attribute* found = nullptr;
    // An index other than 0 wins over the name. Index 0 without a Unicode name goes to the lookup
    // by index, even if the byte name is filled.
    if (head.index == 0 && head.uniStringNamePtr != nullptr) {
        found = store().findByName(kind, textOf(head.uniStringNamePtr));
        if (found == nullptr)
            return APIERR_BADNAME;
    } else {
        found = store().find(kind, head.index);
        // Tells an index that was once in use from one that never was.
        if (found == nullptr)
            return store().wasDeleted(kind, head.index) ? APIERR_DELETED : APIERR_BADINDEX;
    }
    // After a lookup by name, this is also where the caller learns the index.
    setHeader(*found, head);
    // Each std::get below throws if the stored data is not of the type that belongs to the kind,
    // so kind and data must be set together, as createAttribute does.
    switch (kind) {
    case AttrKind::Pen: {
        const auto& d = std::get<PenData>(found->data);
        attribute->pen.rgb = toApi(d.color);
        attribute->pen.width = d.width;
        break;
    }
    case AttrKind::Fill: {
        const auto& d = std::get<FillData>(found->data);
        API_FillType& f = attribute->filltype;
        f.subType = static_cast<API_FillSubtype>(d.subtype);
        // The bit pattern is 8 bytes, the same length that fillFromRecord copies in.
        std::memcpy(f.bitPat.patt, d.bitPattern.data(), 8);
        f.hXSpac = d.xSpacing;
        f.hYSpac = d.ySpacing;
        f.hAngle = d.angle;
        f.linNumb = d.lineCount;
        f.hotNumb = d.hotSpotCount;
        f.arcNumb = d.arcCount;
        f.filNumb = d.polygonCount;
        f.percent = d.percent;
        f.textureStatus = static_cast<short>(d.textureStatus);
        f.textureXSize = d.textureXSize;
        f.textureYSize = d.textureYSize;
        f.textureRotAng = d.textureRotation;
        f.c1 = API_Coord{d.c1.x, d.c1.y};
        f.c2 = API_Coord{d.c2.x, d.c2.y};
        break;
    }
    case AttrKind::Surface: {
        const auto& d = std::get<SurfaceData>(found->data);
        API_MaterialType& m = attribute->material;
        m.mtype = d.mtype;
        m.collisionGroup = d.collisionGroup;
        m.ambientPc = static_cast<short>(d.ambient);
        m.diffusePc = static_cast<short>(d.diffuse);
        m.specularPc = static_cast<short>(d.specular);
        m.transpPc = static_cast<short>(d.transparency);
        m.shine = static_cast<short>(d.shine);
        m.transpAtt = static_cast<short>(d.transparencyAttenuation);
        m.emissionAtt = static_cast<short>(d.emissionAttenuation);
        m.surfaceRGB = toApi(d.surfaceColor);
        m.specularRGB = toApi(d.specularColor);
        m.emissionRGB = toApi(d.emissionColor);
        m.ifill = static_cast<API_AttributeIndex>(d.fill);
        m.fillCol = static_cast<short>(d.fillColor);
        m.texturePixelFlags = static_cast<short>(d.texturePixelFlags);
        break;
    }
    case AttrKind::BuildingMaterial: {
        const auto& d = std::get<BuildingMaterialData>(found->data);
        API_BuildingMaterialType& b = attribute->buildingMaterial;
        // The texts go into the caller's strings, when it gave any.
        if (b.id != nullptr)
            *b.id = GS::UniString(d.id.c_str(), CC_UTF8);
        if (b.manufacturer != nullptr)
            *b.manufacturer = GS::UniString(d.manufacturer.c_str(), CC_UTF8);
        if (b.description != nullptr)
            *b.description = GS::UniString(d.description.c_str(), CC_UTF8);
        b.connPriority = d.connectionPriority;
        b.cutFill = static_cast<API_AttributeIndex>(d.cutFill);
        b.cutFillPen = static_cast<short>(d.cutFillPen);
        b.cutFillBackgroundPen = static_cast<short>(d.cutFillBackgroundPen);
        b.cutMaterial = static_cast<API_AttributeIndex>(d.cutSurface);
        b.cutFillOrientation = d.cutFillOrientation;
        b.thermalConductivity = d.thermalConductivity;
        b.density = d.density;
        b.heatCapacity = d.heatCapacity;
        b.showUncutLines = d.showUncutLines;
        b.doNotParticipateInCollisionDetection = d.noCollisionDetection;
        break;
    }
    case AttrKind::Composite: {
        const auto& d = std::get<CompositeData>(found->data);
        // Only the summary is given here; skins and line components are fetched through
        // attributeGetDefExt.
        attribute->compWall.totalThick = d.totalThickness;
        attribute->compWall.nComps = static_cast<short>(d.skinCount);
        break;
    }
    }
    return NoError;
}

GSErrCode attributeGetNum(void*, API_AttrTypeID type, API_AttributeIndex* count) {
    if (count == nullptr)
        return APIERR_BADPARS;
    AttrKind kind;
    if (!kindOf(type, &kind))
        return APIERR_BADID;
    // Capped below so that the narrower result cannot wrap: with a signed 16-bit count, 40000
    // attributes are reported as 32767.
    const Int32 n = store().count(kind);
    *count = static_cast<API_AttributeIndex>(n < kMaxIndex ? n : kMaxIndex);
    return NoError;
}

GSErrCode attributeCreate(void*, API_Attribute* attribute, API_AttributeDef* defs) {
    // Noted before the attempt, since the handles remain the caller's to release even when the
    // creation is refused. Neither create call frees them; the dispose calls do.
    noteHandles("ACAPI_Attribute_Create", defs);
    return createAttribute(attribute, defs, nullptr);
}

GSErrCode attributeCreateExt(void*, API_Attribute* attribute, API_AttributeDefExt* defs) {
    // Notes the tables of the embedded plain record as well.
    noteHandles("ACAPI_Attribute_CreateExt", defs);
    return createAttribute(attribute, nullptr, defs);
}

GSErrCode attributeDelete(void*, const API_Attr_Head* head) {
    if (head == nullptr)
        return APIERR_BADPARS;
    AttrKind kind;
    if (!kindOf(head->typeID, &kind) || kind == AttrKind::Pen)
        return APIERR_BADID;
    // The reason is looked up only after a failed removal, so deleting the same index twice gives
    // NoError and then APIERR_DELETED.
    if (store().remove(kind, head->index))
        return NoError;
    return store().wasDeleted(kind, head->index) ? APIERR_DELETED : APIERR_BADINDEX;
}

// A new zero-filled handle of `items.size()` records, each converted from its item, noted as
// handed out by the call; null when the host has no memory for it.
template <typename T, typename M, typename F>
T** tableHandle(const std::vector<M>& items, const char* what, F convert) {
    const HostAllocation own;
    // An empty table still asks for a handle, of 0 bytes, so the caller can read a null result as
    // lack of memory.
    GSHandle h = BMAllocateHandle(static_cast<GSSize>(items.size() * sizeof(T)), ALLCLEAR, 0);
    if (h == nullptr)
        return nullptr;
    T* records = reinterpret_cast<T*>(*h);
    for (size_t i = 0; i < items.size(); ++i)
        records[i] = convert(items[i]);
    // Noted only once the records are filled in, and not at all when the allocation failed.
    Project::current().noteHandedOut("ACAPI_Attribute_GetDefExt", what, h);
    return reinterpret_cast<T**>(h);
}

// The tables of a composite structure, as long as those it was created with. Other types have
// none that this host keeps.
GSErrCode attributeGetDefExt(void*, API_AttrTypeID type, API_AttributeIndex index,
                             API_AttributeDefExt* defs) {
    if (defs == nullptr)
        return APIERR_BADPARS;
    AttrKind kind;
    if (!kindOf(type, &kind))
        return APIERR_BADID;
    if (kind != AttrKind::Composite)
        return APIERR_NOTSUPPORTED;
    const Attribute* found = store().find(kind, index);
    if (found == nullptr)
        return store().wasDeleted(kind, index) ? APIERR_DELETED : APIERR_BADINDEX;
    const auto& d = std::get<CompositeData>(found->data);
    // Comes after the lookups, so a refused call leaves the record untouched. The zeros also make
    // the unused table fields null, which disposeHandles needs if an allocation below fails.
    std::memset(static_cast<void*>(defs), 0, sizeof *defs);
    defs->cwall_compItems =
        tableHandle<API_CWallComponent>(d.skins, "cwall_compItems", [](const CompositeSkin& k) {
            // Value-initialised, so that any field not set here reads as zero.
            API_CWallComponent c{};
            c.buildingMaterial = static_cast<API_AttributeIndex>(k.buildingMaterial);
            c.framePen = static_cast<short>(k.framePen);
            c.flagBits = static_cast<short>(k.flagBits);
            c.fillThick = k.thickness;
            return c;
        });
    defs->cwall_compLItems =
        tableHandle<API_CWallLineComponent>(d.lines, "cwall_compLItems", [](const CompositeLine& l) {
            API_CWallLineComponent c{};
            c.ltypeInd = static_cast<decltype(c.ltypeInd)>(l.lineType);
            c.linePen = static_cast<short>(l.linePen);
            return c;
        });
    // Both allocations have been tried by now. If just one succeeded, its handle is released here,
    // so the caller never gets half a result.
    if (defs->cwall_compItems == nullptr || defs->cwall_compLItems == nullptr) {
        disposeHandles(defs);
        return APIERR_MEMFULL;
    }
    return NoError;
}

GSErrCode disposeAttrDefsHdls(void*, API_AttributeDef* defs) {
    if (defs == nullptr)
        return APIERR_BADPARS;
    // Releases the plain tables only; a record with composite tables needs the extended call.
    disposeHandles(defs);
    return NoError;
}

GSErrCode disposeAttrDefsHdlsExt(void*, API_AttributeDefExt* defs) {
    if (defs == nullptr)
        return APIERR_BADPARS;
    disposeHandles(defs);
    return NoError;
}

GSErrCode uiToElemPriority(void* par1, void* par2, void*) {
    const auto* ui = static_cast<const Int32*>(par1);
    auto* elem = static_cast<Int32*>(par2);
    // The null tests must stand before the reads of *ui. A refused value leaves *elem unchanged: 0
    // gives 0 and 7 gives 700, while -1 and 1000 are refused.
    if (ui == nullptr || elem == nullptr || *ui < 0 || *ui > kMaxUIPriority)
        return APIERR_BADPARS;
    *elem = *ui * kElemPriorityStep;
    return NoError;
}

} // namespace

// A type that this adapter does not handle is shown as its number, so the text is never empty.
std::string attributeTypeText(API_AttrTypeID type) {
    AttrKind kind;
    if (!kindOf(type, &kind))
        return std::to_string(static_cast<int>(type));
    return kTypeTexts[static_cast<size_t>(kind)];
}

void registerAttributeCalls(API_HostTable& raw) {
    raw.Attribute_Search = &attributeSearch;
    raw.Attribute_Get = &attributeGet;
    raw.Attribute_GetNum = &attributeGetNum;
    raw.Attribute_Create = &attributeCreate;
    raw.Attribute_CreateExt = &attributeCreateExt;
    raw.Attribute_Delete = &attributeDelete;
    raw.Attribute_GetDefExt = &attributeGetDefExt;
    raw.DisposeAttrDefsHdls = &disposeAttrDefsHdls;
    raw.DisposeAttrDefsHdlsExt = &disposeAttrDefsHdlsExt;
    // The priority conversion has no slot of its own in the table; it is reached through the
    // Goodies call by its selector.
    registerSelector(Multiplexed::Goodies, APIAny_UI2ElemPriorityID, &uiToElemPriority);
}

} // namespace zulhost
