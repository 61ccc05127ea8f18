/*
 * Turns scenario words into pens and attributes of the current project. Pens are written straight
 * to their index. The other kinds start from a record with defaults, let readOptions change it
 * through a lambda, and pass it to addNamed, which takes the name from the first word and adds it
 * to the store. The store is touched only after the whole line has been accepted, so a malformed
 * line changes nothing. A failing command returns false with its message in *error.
 */
#include "AttributeCommands.hpp"

#include "Project.hpp"
#include "Scenario.hpp"

#include <cstdlib>

namespace zulhost {
namespace {

// Lets a caller set the message and fail in one return statement; error must not be null.
bool fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
}

// Looked up on each use, so commands follow whichever project is current at that moment.
AttributeStore& store() {
    return Project::current().attributes;
}

// "#RRGGBB": six hexadecimal digits.
bool parseColor(const std::string& text, Rgb* color) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    // The digits gather into one 24-bit number, which is then split into channels from 0 to 1. For
    // "#FF8000" v is 0xFF8000, giving red 255/255 = 1.0, green 128/255 = about 0.502 and blue 0.
    // *color is written only after all six digits have passed.
    UInt32 v = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        v = v * 16 + static_cast<UInt32>(digit);
    }
    *color = Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
    return true;
}

// The options after the name: "key=value" words, each handled by `apply`.
template <typename Apply>
bool readOptions(const ScenarioCommand& c, const std::string& usage, std::string* error, Apply apply) {
    // Starts at 1 because the first word is the name.
    for (size_t i = 1; i < c.args.size(); ++i) {
        std::string key;
        std::string value;
        // An option that is not key=value never reaches apply. Options before a bad one have
        // already been applied, so the caller must drop its record when this returns false.
        if (!splitOption(c.args[i], &key, &value) || !apply(key, value))
            return fail(error, "usage: " + usage);
    }
    return true;
}

bool intOption(const std::string& value, Int32* out) {
    return parseInt(value, out);
}

// Adds an attribute of `kind` named by the first word; its data set by the options.
bool addNamed(const ScenarioCommand& c, Attribute attr, std::string* error) {
    // Reads the first word without a check, so callers must have refused an empty argument list
    // before.
    attr.name = c.args[0];
    Int32 index = 0;
    // The index filled in by add is used only for the message about a taken name; a successful
    // command does not report it.
    switch (store().add(std::move(attr), &index)) {
    case AttributeStore::AddResult::Added:
        return true;
    case AttributeStore::AddResult::NameTaken:
        return fail(error, "the name \"" + c.args[0] + "\" is taken (index " + std::to_string(index) + ")");
    case AttributeStore::AddResult::BadName:
        break;
    }
    return fail(error, "an attribute needs a name");
}

const char* const kPenUsage = "pen <index> <#RRGGBB>    sets (or makes) a pen of that colour";
const char* const kFillUsage =
    "fill <name> [subtype=N]  makes a fill (subtype 0 vector ... 6 image; default 3)";
const char* const kSurfaceUsage = "surface <name> [color=#RRGGBB]  makes a surface";
const char* const kMaterialUsage =
    "material <name> [fill=I] [surface=I] [pen=N] [priority=N]  makes a building material";
const char* const kCompositeUsage =
    "composite <name> [thickness=M] [flags=N]  makes a composite structure without skins (flags: use flags)";

bool cmdPen(const ScenarioCommand& c, std::string* error) {
    Int32 index = 0;
    Rgb color;
    // The index is limited to 1 through 32767, the largest signed 16-bit value. The count is
    // tested first, which makes reading both words valid.
    if (c.args.size() != 2 || !parseInt(c.args[0], &index) || index < 1 || index > 32767 ||
        !parseColor(c.args[1], &color))
        return fail(error, std::string("usage: ") + kPenUsage);
    store().setPen(index, color);
    return true;
}

bool cmdPensClear(const ScenarioCommand& c, std::string* error) {
    if (!c.args.empty())
        return fail(error, "usage: pens-clear");
    store().clearPens();
    return true;
}

bool cmdFill(const ScenarioCommand& c, std::string* error) {
    if (c.args.empty())
        return fail(error, std::string("usage: ") + kFillUsage);
    FillData d;
    d.subtype = 3;
    if (!readOptions(c, kFillUsage, error, [&d](const std::string& k, const std::string& v) {
            // The range is tested after the value is stored, so subtype=7 does reach d, but the
            // false answer makes the command fail before d is used.
            return k == "subtype" && intOption(v, &d.subtype) && d.subtype >= 0 && d.subtype <= 6;
        }))
        return false;
    // The name stays empty here because addNamed fills it in.
    return addNamed(c, Attribute{AttrKind::Fill, 0, 0, {}, std::move(d)}, error);
}

bool cmdSurface(const ScenarioCommand& c, std::string* error) {
    if (c.args.empty())
        return fail(error, std::string("usage: ") + kSurfaceUsage);
    SurfaceData d;
    if (!readOptions(c, kSurfaceUsage, error, [&d](const std::string& k, const std::string& v) {
            return k == "color" && parseColor(v, &d.surfaceColor);
        }))
        return false;
    return addNamed(c, Attribute{AttrKind::Surface, 0, 0, {}, d}, error);
}

bool cmdMaterial(const ScenarioCommand& c, std::string* error) {
    if (c.args.empty())
        return fail(error, std::string("usage: ") + kMaterialUsage);
    BuildingMaterialData d;
    // These values stand unless an option replaces them. No option reaches the background pen or
    // showUncutLines, so each material made here has -1 and true for them.
    d.cutFillPen = 1;
    d.cutFillBackgroundPen = -1;
    d.showUncutLines = true;
    // Fill and surface are taken as plain index numbers and are not looked up here, so the command
    // itself does not require those attributes to exist.
    if (!readOptions(c, kMaterialUsage, error, [&d](const std::string& k, const std::string& v) {
            if (k == "fill")
                return intOption(v, &d.cutFill);
            if (k == "surface")
                return intOption(v, &d.cutSurface);
            if (k == "pen")
                return intOption(v, &d.cutFillPen);
            if (k == "priority")
                return intOption(v, &d.connectionPriority);
            return false;
        }))
        return false;
    return addNamed(c, Attribute{AttrKind::BuildingMaterial, 0, 0, {}, d}, error);
}

bool cmdComposite(const ScenarioCommand& c, std::string* error) {
    if (c.args.empty())
        return fail(error, std::string("usage: ") + kCompositeUsage);
    CompositeData d;
    // The flags belong to the attribute and not to CompositeData, so they are gathered in a
    // variable of their own.
    Int32 flags = 0;
    if (!readOptions(c, kCompositeUsage, error, [&d, &flags](const std::string& k, const std::string& v) {
            if (k == "flags")
                return intOption(v, &flags);
            // The number is parsed before the key is known to be thickness; an unknown key writes
            // to d too, but then fails the command and d is dropped. The end pointer must reach
            // the terminator, so "0.3m" is refused. The test for an empty value is needed because
            // there the end pointer already stands on the terminator.
            char* end = nullptr;
            d.totalThickness = std::strtod(v.c_str(), &end);
            return k == "thickness" && !v.empty() && end != nullptr && *end == '\0';
        }))
        return false;
    return addNamed(c, Attribute{AttrKind::Composite, 0, flags, {}, std::move(d)}, error);
}

} // namespace

// The usage constants serve twice, as the help text here and in the error messages of the
// handlers, so both stay the same.
void registerAttributeScenarioCommands() {
    registerScenarioCommand("pen", kPenUsage, cmdPen);
    registerScenarioCommand("pens-clear", "pens-clear               removes every pen", cmdPensClear);
    registerScenarioCommand("fill", kFillUsage, cmdFill);
    registerScenarioCommand("surface", kSurfaceUsage, cmdSurface);
    registerScenarioCommand("material", kMaterialUsage, cmdMaterial);
    registerScenarioCommand("composite", kCompositeUsage, cmdComposite);
}

} // namespace zulhost
