/*
 * Implements the general scenario commands, which load a bundle, prepare the project it sees,
 * drive it and check or write the outcome. Each handler checks its words, then acts on the
 * HostSession singleton or on the current Project, and returns false with a message in *error when
 * it cannot. Scenario order matters: parents, selected elements and databases must exist before a
 * line names them, and a menu can be chosen only once its handler is installed. The configuration
 * commands work on a file on disk instead, and so outlast the project. The registration function
 * at the end ties command names to handlers.
 */
#include "BuiltinCommands.hpp"

#include "HostSession.hpp"
#include "HostTable.hpp"
#include "Project.hpp"
#include "Scenario.hpp"
#include "BrowserFacts.hpp"
#include "RootRelocation.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace zulhost {
namespace {

namespace fs = std::filesystem;

// Callers return this directly, so a failure always carries its message.
bool fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
}

// The file name carries the host version, so hosts built for different versions do not share a
// configuration: version 19 uses configuration-19.dat.
std::string configPath() {
    return FixedPaths::Place(BrowserFacts::ConfigFolder) + "configuration-" +
           std::to_string(ZUL_HOST_VERSION) + ".dat";
}

// The mode decides whether the text is added to the file or replaces it. An error from making the
// folder is not looked at by itself, because the file then fails to open and the stream test
// reports it.
bool writeConfigText(const std::string& text, std::ios::openmode mode, std::string* error) {
    const std::string path = configPath();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | mode);
    out << text;
    if (!out.good())
        return fail(error, "cannot write " + path);
    return true;
}

// load [BUNDLE]: a bare file name is looked for beside the scenario, then beside the host.
bool cmdLoad(const ScenarioCommand& c, std::string* error) {
    HostSession& s = HostSession::instance();
    if (c.args.size() > 1)
        return fail(error, "usage: load [BUNDLE]");
    // The default name contains the host version, so version 19 looks for ZulPlugin19.so.
    std::string path = c.args.empty() ? "ZulPlugin" + std::to_string(ZUL_HOST_VERSION) + ".so" : c.args[0];
    if (path[0] != '/') {
        const std::string local = scenarioPath(c, path);
        // The place beside the host is not tested for existence; a bundle found in neither place
        // is left for load to refuse.
        path = fs::exists(local) ? local : s.exeDir + "/" + path;
    }
    if (!s.load(path, error)) {
        // The refusal as the host gives it, then the scenario's own error line.
        std::cerr << programName() << ": " << *error << "\n";
        *error = "bundle not loaded";
        return false;
    }
    return true;
}

bool cmdUnload(const ScenarioCommand& c, std::string* error) {
    if (!c.args.empty())
        return fail(error, "usage: unload");
    // A false answer is taken to mean that nothing was loaded, which makes a second unload in a
    // row a scenario error.
    if (!HostSession::instance().unload())
        return fail(error, "no bundle is loaded");
    return true;
}

bool cmdServerApplication(const ScenarioCommand& c, std::string* error) {
    Int32 value = 0;
    if (c.args.size() != 1 || !parseInt(c.args[0], &value))
        return fail(error, "usage: server-application <integer>");
    // Kept on the session and not on the project, so replacing the project's data does not touch
    // it.
    HostSession::instance().serverApplication = value;
    return true;
}

bool cmdConfig(const ScenarioCommand& c, std::string* error) {
    // Takes the rest of the line whole instead of joining the split words, and appends it, so
    // successive config lines build up the file.
    return writeConfigText(c.rest + "\n", std::ios::app, error);
}

bool cmdConfigClear(const ScenarioCommand& c, std::string* error) {
    if (!c.args.empty())
        return fail(error, "usage: config-clear");
    std::error_code ec;
    // The error code is ignored on purpose of the result: removing a file that does not exist
    // still leaves the wanted state, and this overload reports errors without throwing.
    fs::remove(configPath(), ec);
    return true;
}

bool cmdConfigFile(const ScenarioCommand& c, std::string* error) {
    if (c.args.size() != 1)
        return fail(error, "usage: config-file FILE");
    // The source is opened and read in full before the configuration is truncated. An unreadable
    // FILE therefore leaves the old configuration as it was, and FILE may even be the
    // configuration file itself.
    std::ifstream in(scenarioPath(c, c.args[0]), std::ios::binary);
    if (!in)
        return fail(error, "cannot read " + c.args[0]);
    std::stringstream text;
    text << in.rdbuf();
    return writeConfigText(text.str(), std::ios::trunc, error);
}

// An unknown word leaves *structure as it was and answers false.
bool structureFromText(const std::string& text, Int32* structure) {
    if (text == "basic")
        *structure = Structure::Basic;
    else if (text == "composite")
        *structure = Structure::Composite;
    else if (text == "profile")
        *structure = Structure::Profile;
    else
        return false;
    return true;
}

// <type> <name> [key=value...]
// A database by its identifier or its name.
bool databaseByText(const std::string& text, Int32* id) {
    const Databases& dbs = Project::current().databases;
    // A text that parses as an integer is taken as an identifier and never tried as a name, so a
    // database named "3" can be reached only by its number. *id is then overwritten even when no
    // such database exists. Among equal names the first one wins.
    if (parseInt(text, id))
        return dbs.find(*id) != nullptr;
    for (const Database& d : dbs.all()) {
        if (d.name == text) {
            *id = d.id;
            return true;
        }
    }
    return false;
}

// Shared by all element commands, which differ only in type. It fills a local element from the
// options and adds it at the very end, so a bad option leaves the project unchanged. A repeated
// option overwrites the earlier one.
bool makeElement(Int32 type, const ScenarioCommand& c, std::string* error) {
    if (c.args.empty())
        return fail(error, "an element needs a name");
    Project& project = Project::current();
    Element e;
    e.type = type;
    e.name = c.args[0];
    bool structureGiven = false;
    for (size_t i = 1; i < c.args.size(); ++i) {
        std::string key;
        std::string value;
        if (!splitOption(c.args[i], &key, &value))
            return fail(error, "options are key=value: " + c.args[i]);
        bool ok = true;
        if (key == "composite") {
            // An index, or the name of a composite structure.
            const Attribute* named = project.attributes.findByName(AttrKind::Composite, value);
            // The name is tried before the number, the reverse of databaseByText: a composite
            // structure named "7" wins over index 7. An index is not checked for existence here.
            if (named != nullptr)
                e.composite = named->index;
            else
                ok = parseInt(value, &e.composite);
        } else if (key == "structure") {
            // Noted even though the value may be bad, which does no harm because a bad value ends
            // the command below.
            ok = structureFromText(value, &e.structure);
            structureGiven = true;
        } else if (key == "material") {
            ok = parseInt(value, &e.buildingMaterial);
        } else if (key == "floor") {
            ok = parseInt(value, &e.floor);
        } else if (key == "layer") {
            ok = parseInt(value, &e.layer);
        } else if (key == "database") {
            ok = databaseByText(value, &e.database);
        } else if (key == "libInd") {
            ok = parseInt(value, &e.libInd);
        } else if (key == "guid") {
            ok = parseGuid(value, &e.guid);
        } else if (key == "parent") {
            // The parent must have been made by an earlier line. Only its guid is kept, so the new
            // element does not depend on where the parent is stored.
            const Element* parent = project.findElementByName(value);
            if (parent == nullptr)
                return fail(error, "no element named " + value);
            e.parent = parent->guid;
        } else {
            return fail(error, "unknown option " + key);
        }
        // One check serves the branches that parse a value; the unknown parent and unknown option
        // cases return earlier with messages of their own.
        if (!ok)
            return fail(error, "bad value of " + key + ": " + value);
    }
    // Decided after the loop so that option order does not matter. With composite=4 alone the
    // element becomes composite; with composite=4 structure=basic, in either order, it stays
    // basic.
    if (!structureGiven && e.composite != 0)
        e.structure = Structure::Composite;
    // Tested only now because parent= may stand anywhere among the options.
    if (type == ElemType::SectElem && isNullGuid(e.parent))
        return fail(error, "a section element needs parent=<name>");
    // The project can still refuse the element, and then supplies the message itself.
    return project.addElement(std::move(e), error);
}

// database <name> [type=section|detail|...] [ref=R]: a new database, current unless it is
// switched to with `current-database`.
bool cmdDatabase(const ScenarioCommand& c, std::string* error) {
    if (c.args.empty())
        return fail(error, "usage: database <name> [type=T] [ref=R]");
    // The type used when no type= is given.
    Int32 type = DatabaseType::Detail;
    std::string ref;
    for (size_t i = 1; i < c.args.size(); ++i) {
        const std::string& arg = c.args[i];
        const size_t eq = arg.find('=');
        // Without an equals sign eq is npos, so the whole word becomes the key and the value is
        // empty; a bare "ref" therefore means the same as "ref=".
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        // An unknown type name fails this condition, does not match "ref" either, and so ends in
        // the error below.
        if (key == "type" && databaseTypeFromName(value, &type))
            continue;
        if (key == "ref") {
            ref = value;
            continue;
        }
        return fail(error, "bad option " + arg);
    }
    Project::current().databases.add(type, c.args[0], ref);
    return true;
}

bool cmdCurrentDatabase(const ScenarioCommand& c, std::string* error) {
    Int32 id = 0;
    // An unknown database gets the usage message too, since the lookup is part of the same
    // condition.
    if (c.args.size() != 1 || !databaseByText(c.args[0], &id))
        return fail(error, "usage: current-database <id|name>");
    Project::current().databases.makeCurrent(id);
    return true;
}

// ifc-attribute <element> <name> <valueType> [value...]: adds an IFC attribute (several may
// share a name).
bool cmdIfcAttribute(const ScenarioCommand& c, std::string* error) {
    if (c.args.size() < 3)
        return fail(error, "usage: ifc-attribute <element> <name> <valueType> [value...]");
    Element* e = Project::current().findElementByName(c.args[0]);
    if (e == nullptr)
        return fail(error, "no element named " + c.args[0]);
    std::string value;
    // The remaining words are joined with single blanks, so the words a and b become "a b".
    for (size_t i = 3; i < c.args.size(); ++i)
        value += (i > 3 ? " " : "") + c.args[i];
    // The fourth field records whether a value was given: with only three words the text is empty
    // and the flag false.
    e->ifcAttributes.push_back(IfcAttribute{c.args[1], c.args[2], value, !value.empty(), false});
    return true;
}

// ifc-property <element> <set> <name> <valueType> <integer|real|boolean|string> <value...>
bool cmdIfcProperty(const ScenarioCommand& c, std::string* error) {
    const char* usage =
        "usage: ifc-property <element> <set> <name> <valueType> integer|real|boolean|string <value...>";
    // Six words are the minimum, so unlike ifc-attribute this command needs at least one value
    // word, for strings as well.
    if (c.args.size() < 6)
        return fail(error, usage);
    Element* e = Project::current().findElementByName(c.args[0]);
    if (e == nullptr)
        return fail(error, "no element named " + c.args[0]);
    IfcProperty p;
    p.propertySet = c.args[1];
    p.name = c.args[2];
    p.valueType = c.args[3];
    std::string value;
    for (size_t i = 5; i < c.args.size(); ++i)
        value += (i > 5 ? " " : "") + c.args[i];
    const std::string& kind = c.args[4];
    // Stays null for booleans and strings, which limits the check after the branches to the two
    // number kinds.
    char* end = nullptr;
    if (kind == "integer") {
        p.primitiveType = 0;
        p.integer = std::strtoll(value.c_str(), &end, 10);
    } else if (kind == "real") {
        p.primitiveType = 1;
        p.real = std::strtod(value.c_str(), &end);
    } else if (kind == "boolean" && (value == "true" || value == "false")) {
        // Any other boolean text matches no branch and ends in the usage error.
        p.primitiveType = 2;
        p.boolean = value == "true";
    } else if (kind == "string") {
        p.primitiveType = 4;
        p.text = value;
    } else {
        return fail(error, usage);
    }
    // The number must fill the whole joined value: "12x" stops at the x and the words 12 and 3
    // stop at the blank, so both are refused. A text with no number leaves end at its start. An
    // integer beyond the 64-bit range is not refused; strtoll clamps it to the nearest limit.
    if (end != nullptr && (end == value.c_str() || *end != '\0'))
        return fail(error, "bad " + kind + " value " + value);
    e->ifcProperties.push_back(std::move(p));
    return true;
}

// preferences <version> [text...]: the add-on's stored bytes, the text and a zero byte.
bool cmdPreferences(const ScenarioCommand& c, std::string* error) {
    Int32 version = 0;
    if (c.args.empty() || !parseInt(c.args[0], &version))
        return fail(error, "usage: preferences <version> [text...]");
    std::string text;
    for (size_t i = 1; i < c.args.size(); ++i)
        text += (i > 1 ? " " : "") + c.args[i];
    Preferences& prefs = Project::current().preferences;
    prefs.stored = true;
    prefs.version = version;
    // The zero byte counts in the stored size: "preferences 2 abc" stores four bytes, and
    // "preferences 2" alone stores one.
    prefs.bytes.assign(text.begin(), text.end());
    prefs.bytes.push_back(0);
    return true;
}

bool cmdPreferencesClear(const ScenarioCommand& c, std::string* error) {
    if (!c.args.empty())
        return fail(error, "usage: preferences-clear");
    // The whole record is replaced, so shortBy and the stored mark return to their defaults along
    // with the version and bytes.
    Project::current().preferences = Preferences{};
    return true;
}

ScenarioHandler elementCommand(Int32 type) {
    // The type is captured by value because the handler is called long after this function has
    // returned.
    return [type](const ScenarioCommand& c, std::string* error) { return makeElement(type, c, error); };
}

bool cmdSelect(const ScenarioCommand& c, std::string* error) {
    Project& project = Project::current();
    // Gathered aside first, so one unknown name leaves the old selection in place. Order and
    // repeated names are kept, and a select without names empties the selection.
    std::vector<Guid> selection;
    for (const std::string& name : c.args) {
        const Element* e = project.findElementByName(name);
        if (e == nullptr)
            return fail(error, "no element named " + name);
        selection.push_back(e->guid);
    }
    project.selection = std::move(selection);
    return true;
}

bool cmdDeselect(const ScenarioCommand& c, std::string* error) {
    if (!c.args.empty())
        return fail(error, "usage: deselect");
    Project::current().selection.clear();
    return true;
}

bool cmdMenu(const ScenarioCommand& c, std::string* error) {
    Int32 resID = 0;
    Int32 item = 0;
    // The range is checked before the cast to 16 bits; without it 65537 would wrap round to menu
    // 1.
    if (c.args.size() != 2 || !parseInt(c.args[0], &resID) || !parseInt(c.args[1], &item) ||
        resID < INT16_MIN || resID > INT16_MAX)
        return fail(error, "usage: menu <resID> <item>");
    Project& project = Project::current();
    // Only a missing handler fails the line. What the handler itself answers is printed in verbose
    // mode and otherwise dropped, so a scenario has to check the effect by other means.
    if (project.handlers.count(resID) == 0)
        return fail(error, "no handler is installed for menu " + c.args[0]);
    const GSErrCode result = project.chooseMenu(static_cast<Int16>(resID), item, APIERR_BADID);
    if (HostSession::instance().verbose)
        std::cerr << programName() << ": menu " << resID << " item " << item << " answered "
                  << errorName(result) << "\n";
    return true;
}

bool cmdAlertAnswer(const ScenarioCommand& c, std::string* error) {
    Int32 answer = 0;
    if (c.args.size() != 1 || !parseInt(c.args[0], &answer))
        return fail(error, "usage: alert-answer <button number>");
    // Added at the end of the list, so answers given earlier and not yet used stay ahead of it.
    Project::current().alertAnswers.push_back(answer);
    return true;
}

bool cmdFault(const ScenarioCommand& c, std::string* error) {
    if (c.args.size() < 2)
        return fail(error,
                    "usage: fault <call>[:<qualifier>] <code>[,<code>...] [once|times N|from K|at K|always]");
    // One code, or a list for successive calls.
    std::vector<GSErrCode> codes;
    // Walks the comma-separated list by position. For "A,B" the first round takes one character
    // from 0 and moves start to 2; the second finds no comma, takes the rest and stops. An empty
    // piece, as after a trailing comma, is passed to errorCodeFromText like any other.
    for (size_t start = 0;;) {
        const size_t comma = c.args[1].find(',', start);
        const std::string text =
            c.args[1].substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        GSErrCode code = 0;
        if (!errorCodeFromText(text, &code))
            return fail(error, "unknown error code " + text);
        codes.push_back(code);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    FaultRule rule;
    const std::vector<std::string> form(c.args.begin() + 2, c.args.end());
    // The words from the third on give the form of repetition. A single code and a list have
    // separate parsers, and each gets error to explain a refusal.
    const bool parsed = codes.size() == 1 ? parseFaultForm(form, c.args[0], codes[0], &rule, error)
                                          : parseSequenceForm(form, c.args[0], codes, &rule, error);
    if (!parsed)
        return false;
    // Set only once the codes and the form have been accepted, so a bad line leaves the existing
    // rules alone.
    Project::current().faults.set(rule);
    return true;
}

bool cmdFaultClear(const ScenarioCommand& c, std::string* error) {
    if (c.args.size() > 1)
        return fail(error, "usage: fault-clear [ACAPI_Name]");
    if (c.args.empty()) {
        // Rules go; the call counters stay.
        Project::current().faults.clearRules();
    } else {
        // With a name, the clearing is left to the fault table's own clear for that call, not to
        // clearRules.
        Project::current().faults.clear(c.args[0]);
    }
    return true;
}

bool cmdDump(const ScenarioCommand& c, std::string* error) {
    if (c.args.size() > 1)
        return fail(error, "usage: dump [FILE]");
    HostSession& s = HostSession::instance();
    // A FILE is resolved through scenarioPath, while the session's dump path is used just as it
    // stands.
    return s.writeDump(c.args.empty() ? s.dumpPath : scenarioPath(c, c.args[0]), error);
}

bool cmdSave(const ScenarioCommand& c, std::string* error) {
    if (c.args.size() != 1)
        return fail(error, "usage: save FILE");
    // Shares writeDump with dump but insists on a file, so it never falls back to the session's
    // dump path.
    return HostSession::instance().writeDump(scenarioPath(c, c.args[0]), error);
}

bool cmdExpectLog(const ScenarioCommand& c, std::string* error) {
    // Searches all the debug output the project holds, not just what the last command added, so a
    // match may stem from an earlier step. An empty text is found at once and passes.
    if (Project::current().debugOutput.find(c.rest) == std::string::npos)
        return fail(error, "the debug output does not hold \"" + c.rest + "\"");
    return true;
}

} // namespace

// Must run before a scenario uses these names. The texts are what the user sees as help, so a
// changed option has to be changed here as well as in its handler.
void registerBuiltinScenarioCommands() {
    registerScenarioCommand(
        "load", "load [BUNDLE]            loads and starts a bundle (default ZulPlugin<v>.so)", cmdLoad);
    registerScenarioCommand("unload", "unload                   FreeData, then unloads the bundle",
                            cmdUnload);
    registerScenarioCommand("server-application",
                            "server-application <n>   the host application CheckEnvironment sees",
                            cmdServerApplication);
    registerScenarioCommand("config", "config <line>            appends the line to the configuration file",
                            cmdConfig);
    registerScenarioCommand("config-clear", "config-clear             removes the configuration file",
                            cmdConfigClear);
    registerScenarioCommand("config-file", "config-file FILE         copies FILE as the configuration file",
                            cmdConfigFile);
    // Shown in full only under wall; slab, roof and shell refer to it.
    const std::string options =
        "[composite=<index|name>] [structure=basic|composite|profile] [material=N] [floor=N] "
        "[layer=N] [database=<id|name>] [guid=G]";
    registerScenarioCommand("wall", "wall <name> " + options, elementCommand(ElemType::Wall));
    registerScenarioCommand("slab", "slab <name> (as wall)", elementCommand(ElemType::Slab));
    registerScenarioCommand("roof", "roof <name> (as wall)", elementCommand(ElemType::Roof));
    registerScenarioCommand("shell", "shell <name> (as wall)", elementCommand(ElemType::Shell));
    // Object, label and sectelem go through makeElement as well and accept the same options as
    // wall, although their help lists fewer.
    registerScenarioCommand("object", "object <name> [libInd=N] [floor=N] [layer=N]",
                            elementCommand(ElemType::Object));
    registerScenarioCommand("label", "label <name> [floor=N] [layer=N]", elementCommand(ElemType::Label));
    registerScenarioCommand("sectelem", "sectelem <name> parent=<name>", elementCommand(ElemType::SectElem));
    registerScenarioCommand("database", "database <name> [type=detail|section|...] [ref=R]  a new database",
                            cmdDatabase);
    registerScenarioCommand("current-database", "current-database <id|name> makes it the current database",
                            cmdCurrentDatabase);
    registerScenarioCommand("ifc-attribute",
                            "ifc-attribute <element> <name> <valueType> [value...]  adds an IFC attribute",
                            cmdIfcAttribute);
    registerScenarioCommand(
        "ifc-property",
        "ifc-property <element> <set> <name> <valueType> integer|real|boolean|string <value...>",
        cmdIfcProperty);
    registerScenarioCommand("preferences", "preferences <version> [text...]  the add-on's stored preferences",
                            cmdPreferences);
    registerScenarioCommand("preferences-clear", "preferences-clear        nothing stored",
                            cmdPreferencesClear);
    registerScenarioCommand("select", "select <name>...          the selection, in this order", cmdSelect);
    registerScenarioCommand("deselect", "deselect                 empties the selection", cmdDeselect);
    registerScenarioCommand("menu", "menu <resID> <item>      chooses a menu item (calls its handler)",
                            cmdMenu);
    registerScenarioCommand("alert-answer", "alert-answer <n>         the button the next alert answers",
                            cmdAlertAnswer);
    registerScenarioCommand(
        "fault", "fault <ACAPI_Name>[:<selector|type>] <code>[,<code>...] [once|times N|from K|at K|always]",
        cmdFault);
    registerScenarioCommand("fault-clear", "fault-clear [ACAPI_Name] removes fault rules", cmdFaultClear);
    registerScenarioCommand(
        "dump", "dump [FILE]              writes the project document (--dump, or stdout)", cmdDump);
    registerScenarioCommand("save", "save FILE                writes the project document to FILE", cmdSave);
    registerScenarioCommand(
        "expect-log", "expect-log <text>        fails unless the debug output holds the text", cmdExpectLog);
}

} // namespace zulhost
