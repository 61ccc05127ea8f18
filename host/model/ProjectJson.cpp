/*
 * Turns a project into a JSON document and fills a project from one. toJson builds the whole tree
 * with the document's allocator and toJsonText prints it; loadJsonText parses text and hands the
 * tree to loadJson. Loading takes back attributes, databases, library, elements, faults, selection
 * and preferences, while the other members, such as alerts, undo steps and leaks, are only
 * written. The get helpers let a missing key keep the field's default, so a short document loads
 * too. A problem comes back as false with a message in the error string.
 */
#include "Project.hpp"

#include "GSRootControl.hpp"

#include <algorithm>
#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace zulhost {
namespace {

using Alloc = rapidjson::Document::AllocatorType;

constexpr Int32 SchemaVersion = 1;
// The position of a character is its 6-bit value, so the order matters: toBase64 indexes this
// string and fromBase64 searches it.
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes at a time into 24 bits and cuts them into four 6-bit digits. Missing bytes of
// the last group count as zero and their digits become '='. The single byte 77 gives n = 77 << 16,
// digits 19 and 16, and so "TQ==". Empty input gives an empty string.
std::string toBase64(const std::vector<unsigned char>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const UInt32 n = (static_cast<UInt32>(bytes[i]) << 16) |
                         (i + 1 < bytes.size() ? static_cast<UInt32>(bytes[i + 1]) << 8 : 0) |
                         (i + 2 < bytes.size() ? static_cast<UInt32>(bytes[i + 2]) : 0);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

// Reverses toBase64, collecting 6 bits per character and giving out a byte whenever 8 are there.
// For "TQ==" the digits 19 and 16 make acc 1232 with 12 bits; shifting out the low 4 leaves 77. On
// a false return the output may hold the bytes decoded so far. Blanks and line breaks are refused
// like other characters outside the alphabet.
bool fromBase64(const std::string& text, std::vector<unsigned char>* bytes) {
    bytes->clear();
    UInt32 acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        // Padding may stand only at the end, so a digit after '=' is an error.
        if (pad != 0)
            return false;
        // strchr also finds the terminating zero, which would pass as the digit 64, so a zero
        // character is ruled out first.
        const char* hit = c != '\0' ? std::strchr(kBase64, c) : nullptr;
        if (hit == nullptr)
            return false;
        // Old bits run off the top of the unsigned accumulator harmlessly, because only the lowest
        // bits are still needed.
        acc = (acc << 6) | static_cast<UInt32>(hit - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes->push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
        }
    }
    // The length check counts the padding too, so "TQ" without its "==" fails. Empty text passes
    // and yields no bytes.
    return pad <= 2 && (text.size() % 4) == 0;
}

// Bytes that are valid UTF-8 without a zero byte inside (one may end them) show as text too.
bool showsAsText(const std::vector<unsigned char>& bytes, std::string* text) {
    // Only one closing zero is dropped: the bytes 65, 0 show as "A", but 65, 0, 0 keep a zero
    // inside and don't count as text.
    size_t n = bytes.size();
    if (n > 0 && bytes[n - 1] == 0)
        --n;
    std::string s(bytes.begin(), bytes.begin() + static_cast<long>(n));
    if (s.find('\0') != std::string::npos)
        return false;
    const GS::UniString u(s.c_str(), static_cast<USize>(s.size()), CC_UTF8);
    // The check is a round trip through UTF-16: bytes that don't come back exactly the same are
    // not shown as text.
    if (std::string(u.ToCStr(0, MaxUSize, CC_UTF8).Get()) != s)
        return false;
    *text = s;
    return true;
}

// Copies the characters into the document's allocator, so temporaries such as the result of
// toBase64 can be passed. The explicit length keeps zero bytes inside the string.
rapidjson::Value str(const std::string& s, Alloc& alloc) {
    return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), alloc);
}

// Any value other than composite or profile is written as "basic". The results are string
// literals, which lets toJson refer to them without a copy.
const char* structureName(Int32 s) {
    switch (s) {
    case Structure::Composite:
        return "composite";
    case Structure::Profile:
        return "profile";
    default:
        return "basic";
    }
}

// Matches the exact lower-case names that structureName writes; for any other name *s stays
// untouched.
bool structureFromName(const std::string& name, Int32* s) {
    if (name == "basic")
        *s = Structure::Basic;
    else if (name == "composite")
        *s = Structure::Composite;
    else if (name == "profile")
        *s = Structure::Profile;
    else
        return false;
    return true;
}

// A missing key is a success that leaves *out alone, so callers preset the default. A key that is
// present must hold a whole number within 32 bits: 3.0, null or 3000000000 fail. The value has to
// be an object already, since FindMember requires one.
bool getInt(const rapidjson::Value& obj, const char* key, Int32* out, std::string* error) {
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return true;
    if (!it->value.IsInt()) {
        *error = std::string("\"") + key + "\" must be an integer";
        return false;
    }
    *out = it->value.GetInt();
    return true;
}

// Follows the rule of getInt for missing keys. Because *out then keeps its old content, a caller
// that reuses one string must clear it between calls.
bool getString(const rapidjson::Value& obj, const char* key, std::string* out, std::string* error) {
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return true;
    if (!it->value.IsString()) {
        *error = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

bool getBool(const rapidjson::Value& obj, const char* key, bool* out, std::string* error) {
    const auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return true;
    if (!it->value.IsBool()) {
        *error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    *out = it->value.GetBool();
    return true;
}

// The arrays "ifcAttributes" and "ifcProperties" of an element.
bool loadIfcData(const rapidjson::Value& v, Element* e, std::string* error) {
    if (const auto it = v.FindMember("ifcAttributes"); it != v.MemberEnd()) {
        if (!it->value.IsArray()) {
            *error = "\"ifcAttributes\" must be an array";
            return false;
        }
        for (const auto& item : it->value.GetArray()) {
            IfcAttribute attr;
            // The object test comes first because the getters may only look up members of an
            // object; the chain stops at the first failure.
            if (!item.IsObject() || !getString(item, "name", &attr.name, error) ||
                !getString(item, "valueType", &attr.valueType, error) ||
                !getString(item, "value", &attr.value, error) ||
                !getBool(item, "hasValue", &attr.hasValue, error) ||
                !getBool(item, "isDefault", &attr.isDefault, error)) {
                // A getter that failed has already set a more exact message. An empty error
                // therefore means the item was no object, which holds only if the caller passes in
                // an empty string.
                if (error->empty())
                    *error = "an IFC attribute must be an object";
                return false;
            }
            e->ifcAttributes.push_back(std::move(attr));
        }
    }
    if (const auto it = v.FindMember("ifcProperties"); it != v.MemberEnd()) {
        if (!it->value.IsArray()) {
            *error = "\"ifcProperties\" must be an array";
            return false;
        }
        for (const auto& item : it->value.GetArray()) {
            IfcProperty p;
            double real = 0.0;
            // All value fields are read whatever primitiveType says, although toJson writes just
            // the one that matches it.
            if (!item.IsObject() || !getString(item, "propertySet", &p.propertySet, error) ||
                !getString(item, "name", &p.name, error) ||
                !getInt(item, "propertyType", &p.propertyType, error) ||
                !getString(item, "valueType", &p.valueType, error) ||
                !getInt(item, "primitiveType", &p.primitiveType, error) ||
                !getString(item, "text", &p.text, error) || !getBool(item, "boolean", &p.boolean, error)) {
                if (error->empty())
                    *error = "an IFC property must be an object";
                return false;
            }
            // Unlike the fields above, "real" and "integer" are optional in type as well: a value
            // of the wrong kind is passed over without an error. A whole number is accepted for
            // "real".
            if (const auto r = item.FindMember("real"); r != item.MemberEnd() && r->value.IsNumber())
                real = r->value.GetDouble();
            p.real = real;
            // Read here and not with getInt, which would refuse values beyond 32 bits.
            if (const auto n = item.FindMember("integer"); n != item.MemberEnd() && n->value.IsInt64())
                p.integer = n->value.GetInt64();
            e->ifcProperties.push_back(std::move(p));
        }
    }
    return true;
}

// Fills an element that already holds its defaults, and returns at the first bad member. The
// element may be partly filled then, so the caller should drop it.
bool loadElement(const rapidjson::Value& v, Element* e, std::string* error) {
    if (!v.IsObject()) {
        *error = "an element must be an object";
        return false;
    }
    std::string text;
    if (!getString(v, "guid", &text, error))
        return false;
    // An absent or empty guid is let through and leaves e->guid at its default; only text that
    // doesn't parse is refused.
    if (!text.empty() && !parseGuid(text, &e->guid)) {
        *error = "bad element guid \"" + text + "\"";
        return false;
    }
    if (!getString(v, "name", &e->name, error))
        return false;
    // Without this, a missing "type" would leave the guid text in place and that would be looked
    // up as a type name. The later clears serve the same purpose.
    text.clear();
    if (!getString(v, "type", &text, error))
        return false;
    // The type is the one member an element must have, so empty text is an error here, while guid,
    // structure and parent may be left out.
    if (text.empty() || !elemTypeFromName(text, &e->type)) {
        *error = "bad element type \"" + text + "\"";
        return false;
    }
    text.clear();
    if (!getString(v, "structure", &text, error))
        return false;
    if (!text.empty() && !structureFromName(text, &e->structure)) {
        *error = "bad structure \"" + text + "\"";
        return false;
    }
    text.clear();
    if (!getString(v, "parent", &text, error))
        return false;
    if (!text.empty() && !parseGuid(text, &e->parent)) {
        *error = "bad parent guid \"" + text + "\"";
        return false;
    }
    if (!loadIfcData(v, e, error))
        return false;
    Int32 stamp = static_cast<Int32>(e->modiStamp);
    // The chain ends at the first member of the wrong type, so the message names that key.
    const bool ok = getInt(v, "floor", &e->floor, error) && getInt(v, "layer", &e->layer, error) &&
                    getInt(v, "database", &e->database, error) &&
                    getInt(v, "composite", &e->composite, error) &&
                    getInt(v, "buildingMaterial", &e->buildingMaterial, error) &&
                    getInt(v, "libInd", &e->libInd, error) && getInt(v, "modiStamp", &stamp, error);
    e->modiStamp = static_cast<UInt32>(stamp);
    return ok;
}

} // namespace

// Replaces whatever the document held. In rapidjson, AddMember and PushBack move their value and
// leave the source null, so each nested object is completed before it is added and not used
// afterwards.
void Project::toJson(rapidjson::Document& doc) const {
    doc.SetObject();
    Alloc& a = doc.GetAllocator();
    doc.AddMember("schema", SchemaVersion, a);
    doc.AddMember("version", hostVersion, a);

    rapidjson::Value addOnInfo(rapidjson::kObjectType);
    addOnInfo.AddMember("bundle", str(addOn.bundle, a), a);
    addOnInfo.AddMember("state", str(addOn.state, a), a);
    addOnInfo.AddMember("checkEnvironment", addOn.checkEnvironment, a);
    addOnInfo.AddMember("registerInterface", addOn.registerInterface, a);
    addOnInfo.AddMember("initialize", addOn.initialize, a);
    addOnInfo.AddMember("freeData", addOn.freeData, a);
    addOnInfo.AddMember("name", str(addOn.name, a), a);
    addOnInfo.AddMember("description", str(addOn.description, a), a);
    doc.AddMember("addOn", addOnInfo, a);

    rapidjson::Value menuList(rapidjson::kArrayType);
    for (const MenuRegistration& m : menus) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("number", m.number, a);
        item.AddMember("prompt", m.prompt, a);
        item.AddMember("position", m.position, a);
        item.AddMember("flags", m.flags, a);
        // Derived by looking up the menu's number among the handlers, so a menu registered without
        // a handler shows false.
        item.AddMember("handlerInstalled", handlers.count(m.number) != 0, a);
        menuList.PushBack(item, a);
    }
    doc.AddMember("menus", menuList, a);

    std::vector<Int32> numbers;
    for (const auto& [number, handler] : handlers)
        numbers.push_back(number);
    // Sorting makes the output independent of the order in which the handler map is walked.
    std::sort(numbers.begin(), numbers.end());
    rapidjson::Value handlerList(rapidjson::kArrayType);
    for (Int32 n : numbers)
        handlerList.PushBack(n, a);
    doc.AddMember("handlers", handlerList, a);

    rapidjson::Value attrs;
    attributes.toJson(attrs, a);
    doc.AddMember("attributes", attrs, a);

    rapidjson::Value elemList(rapidjson::kArrayType);
    // Elements are written in the order order_ keeps. Each guid in it must have an entry in
    // elements_, because at() throws otherwise.
    for (const Guid& g : order_) {
        const Element& e = elements_.at(g);
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("guid", str(guidText(e.guid), a), a);
        item.AddMember("name", str(e.name, a), a);
        item.AddMember("type", str(elemTypeName(e.type), a), a);
        item.AddMember("floor", e.floor, a);
        item.AddMember("layer", e.layer, a);
        item.AddMember("database", e.database, a);
        // StringRef stores only the pointer, which is fine for the literals of structureName but
        // would dangle for a temporary string.
        item.AddMember("structure", rapidjson::StringRef(structureName(e.structure)), a);
        item.AddMember("composite", e.composite, a);
        item.AddMember("buildingMaterial", e.buildingMaterial, a);
        // A null parent is left out, and loadElement then keeps the default parent.
        if (!isNullGuid(e.parent))
            item.AddMember("parent", str(guidText(e.parent), a), a);
        if (e.type == ElemType::Object) {
            item.AddMember("libInd", e.libInd, a);
            item.AddMember("x", e.x, a);
            item.AddMember("y", e.y, a);
            item.AddMember("pen", e.pen, a);
            item.AddMember("useObjPens", e.useObjPens, a);
            item.AddMember("owner", e.owner, a);
            item.AddMember("parameters", paramsJson(e.params, a), a);
        }
        item.AddMember("modiStamp", e.modiStamp, a);
        if (!e.ifcAttributes.empty()) {
            rapidjson::Value attrs(rapidjson::kArrayType);
            for (const IfcAttribute& at : e.ifcAttributes) {
                rapidjson::Value x(rapidjson::kObjectType);
                x.AddMember("name", str(at.name, a), a);
                x.AddMember("valueType", str(at.valueType, a), a);
                x.AddMember("value", str(at.value, a), a);
                x.AddMember("hasValue", at.hasValue, a);
                x.AddMember("isDefault", at.isDefault, a);
                attrs.PushBack(x, a);
            }
            item.AddMember("ifcAttributes", attrs, a);
        }
        if (!e.ifcProperties.empty()) {
            rapidjson::Value props(rapidjson::kArrayType);
            for (const IfcProperty& p : e.ifcProperties) {
                rapidjson::Value x(rapidjson::kObjectType);
                x.AddMember("propertySet", str(p.propertySet, a), a);
                x.AddMember("name", str(p.name, a), a);
                x.AddMember("propertyType", p.propertyType, a);
                x.AddMember("valueType", str(p.valueType, a), a);
                x.AddMember("primitiveType", p.primitiveType, a);
                // Only the field that primitiveType selects is written: 0 gives "integer", 2 and 3
                // give "boolean", and a value such as 4 falls to "text".
                switch (p.primitiveType) {
                case 0:
                    x.AddMember("integer", p.integer, a);
                    break;
                case 1:
                    x.AddMember("real", p.real, a);
                    break;
                case 2:
                case 3:
                    x.AddMember("boolean", p.boolean, a);
                    break;
                default:
                    x.AddMember("text", str(p.text, a), a);
                    break;
                }
                props.PushBack(x, a);
            }
            item.AddMember("ifcProperties", props, a);
        }
        elemList.PushBack(item, a);
    }
    doc.AddMember("elements", elemList, a);

    rapidjson::Value dbs;
    databases.toJson(dbs, a);
    doc.AddMember("databases", dbs, a);

    rapidjson::Value lib;
    library.toJson(lib, a);
    doc.AddMember("library", lib, a);

    rapidjson::Value sel(rapidjson::kArrayType);
    for (const Guid& g : selection)
        sel.PushBack(str(guidText(g), a), a);
    doc.AddMember("selection", sel, a);

    rapidjson::Value selCalls(rapidjson::kArrayType);
    for (const SelectionCall& c : selectionCalls) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("onlyEditable", c.onlyEditable, a);
        item.AddMember("ignorePartialSelection", c.ignorePartialSelection, a);
        // A negative position means there is none to report and the key is omitted; 0 is a real
        // value and is written.
        if (c.relativePosToMarquee >= 0)
            item.AddMember("relativePosToMarquee", c.relativePosToMarquee, a);
        selCalls.PushBack(item, a);
    }
    doc.AddMember("selectionCalls", selCalls, a);

    if (preferences.stored) {
        rapidjson::Value prefs(rapidjson::kObjectType);
        prefs.AddMember("version", preferences.version, a);
        prefs.AddMember("size", static_cast<UInt64>(preferences.bytes.size()), a);
        prefs.AddMember("base64", str(toBase64(preferences.bytes), a), a);
        std::string text;
        // The text is an extra view for readers. It lacks the closing zero, so base64 stays the
        // exact form and loadJson prefers it.
        if (showsAsText(preferences.bytes, &text))
            prefs.AddMember("text", str(text, a), a);
        doc.AddMember("preferences", prefs, a);
    } else {
        // An explicit null marks that nothing is stored; loadJson treats it like a missing key.
        doc.AddMember("preferences", rapidjson::Value(), a);
    }

    rapidjson::Value steps(rapidjson::kArrayType);
    for (const UndoStep& s : undoSteps) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("name", str(s.name, a), a);
        item.AddMember("session", s.session, a);
        item.AddMember("open", s.open, a);
        item.AddMember("result", s.result, a);
        rapidjson::Value changes(rapidjson::kArrayType);
        for (const std::string& c : s.changes)
            changes.PushBack(str(c, a), a);
        item.AddMember("changes", changes, a);
        steps.PushBack(item, a);
    }
    doc.AddMember("undoSteps", steps, a);

    doc.AddMember("debugOutput", str(debugOutput, a), a);

    rapidjson::Value conversions(rapidjson::kArrayType);
    for (const std::string& c : utf8Conversions)
        conversions.PushBack(str(c, a), a);
    doc.AddMember("utf8Conversions", conversions, a);

    rapidjson::Value opens(rapidjson::kArrayType);
    for (const std::string& o : openCalls)
        opens.PushBack(str(o, a), a);
    doc.AddMember("openCalls", opens, a);

    rapidjson::Value answers(rapidjson::kArrayType);
    for (Int32 n : alertAnswers)
        answers.PushBack(n, a);
    doc.AddMember("alertAnswers", answers, a);

    rapidjson::Value alertList(rapidjson::kArrayType);
    for (const AlertRecord& r : alerts) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("type", r.type, a);
        item.AddMember("title", str(r.title, a), a);
        item.AddMember("largeText", str(r.largeText, a), a);
        item.AddMember("smallText", str(r.smallText, a), a);
        rapidjson::Value buttons(rapidjson::kArrayType);
        for (const std::string& b : r.buttons)
            buttons.PushBack(str(b, a), a);
        item.AddMember("buttons", buttons, a);
        item.AddMember("answer", r.answer, a);
        alertList.PushBack(item, a);
    }
    doc.AddMember("alerts", alertList, a);

    rapidjson::Value faultInfo;
    faults.toJson(faultInfo, a);
    doc.AddMember("faults", faultInfo, a);

    rapidjson::Value leakList(rapidjson::kArrayType);
    // The list is asked for at the moment of writing, so it covers what leaks() reports then, not
    // at the end of the run.
    for (const HandedOut& h : leaks()) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("call", str(h.call, a), a);
        item.AddMember("what", str(h.what, a), a);
        leakList.PushBack(item, a);
    }
    doc.AddMember("leaks", leakList, a);

    rapidjson::Value badFrees(rapidjson::kArrayType);
    // These records come from GSRootControl and not from a member of this project.
    for (const GSRootControl::BadFree& b : GSRootControl::BadFrees()) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("call", str(b.call, a), a);
        item.AddMember("number", b.number, a);
        badFrees.PushBack(item, a);
    }
    doc.AddMember("badFrees", badFrees, a);
}

std::string Project::toJsonText() const {
    rapidjson::Document doc;
    toJson(doc);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// Applies each section as it is read, so a false return can leave earlier sections loaded. Missing
// sections change nothing, and elements and selection are added to what is there. The error
// pointer may be null.
bool Project::loadJson(const rapidjson::Value& doc, std::string* error) {
    // Helpers write their message here, so they get a valid string even when the caller passed no
    // error pointer.
    std::string why;
    auto fail = [&](const std::string& what) {
        if (error != nullptr)
            *error = what;
        return false;
    };
    if (!doc.IsObject())
        return fail("a project document must be a JSON object");

    if (const auto it = doc.FindMember("attributes"); it != doc.MemberEnd()) {
        if (!attributes.fromJson(it->value, &why))
            return fail("attributes: " + why);
    }
    if (const auto it = doc.FindMember("databases"); it != doc.MemberEnd()) {
        if (!databases.fromJson(it->value, &why))
            return fail(why);
    }
    if (const auto it = doc.FindMember("library"); it != doc.MemberEnd()) {
        if (!library.fromJson(it->value, &why))
            return fail(why);
    }
    if (const auto it = doc.FindMember("elements"); it != doc.MemberEnd()) {
        if (!it->value.IsArray())
            return fail("\"elements\" must be an array");
        for (const auto& v : it->value.GetArray()) {
            Element e;
            // The element is moved into the project only after it has loaded completely, as ||
            // stops at a failed loadElement.
            if (!loadElement(v, &e, &why) || !addElement(std::move(e), &why))
                return fail("elements: " + why);
        }
    }
    if (const auto it = doc.FindMember("faults"); it != doc.MemberEnd()) {
        if (!faults.fromJson(it->value, &why))
            return fail(why);
    }
    if (const auto it = doc.FindMember("selection"); it != doc.MemberEnd()) {
        if (!it->value.IsArray())
            return fail("\"selection\" must be an array");
        for (const auto& v : it->value.GetArray()) {
            Guid g{};
            // Selected guids must belong to known elements, which is why this section is read
            // after "elements". The string test has to precede GetString.
            if (!v.IsString() || !parseGuid(v.GetString(), &g) || findElement(g) == nullptr)
                return fail("selection: not the guid of an element");
            selection.push_back(g);
        }
    }
    if (const auto it = doc.FindMember("preferences"); it != doc.MemberEnd() && !it->value.IsNull()) {
        const rapidjson::Value& p = it->value;
        if (!p.IsObject())
            return fail("\"preferences\" must be an object or null");
        // Built in a local and moved over at the end, so a bad "preferences" leaves the present
        // ones as they were.
        Preferences prefs;
        prefs.stored = true;
        if (!getInt(p, "version", &prefs.version, &why))
            return fail("preferences: " + why);
        const auto b64 = p.FindMember("base64");
        const auto text = p.FindMember("text");
        // When both keys are given, base64 wins and "text" isn't looked at. With neither, the
        // preferences count as stored with no bytes.
        if (b64 != p.MemberEnd()) {
            if (!b64->value.IsString() || !fromBase64(b64->value.GetString(), &prefs.bytes))
                return fail("preferences: bad \"base64\"");
        } else if (text != p.MemberEnd() && text->value.IsString()) {
            prefs.bytes.assign(text->value.GetString(),
                               text->value.GetString() + text->value.GetStringLength());
            // Puts back the closing zero that showsAsText strips: "A" becomes the bytes 65, 0.
            prefs.bytes.push_back(0);
        }
        preferences = std::move(prefs);
    }
    return true;
}

bool Project::loadJsonText(const std::string& text, std::string* error) {
    rapidjson::Document doc;
    // The iterative parser keeps deeply nested input from using up the call stack, and full
    // precision reads doubles to the nearest value, so written numbers come back unchanged.
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        if (error != nullptr)
            *error = std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                     " at offset " + std::to_string(doc.GetErrorOffset());
        return false;
    }
    return loadJson(doc, error);
}

} // namespace zulhost
