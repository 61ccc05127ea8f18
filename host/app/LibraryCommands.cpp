/*
 * Provides the scenario commands that copy files into the drop and library folders, register
 * library parts and switch the current window. Each handler checks its arguments, acts on the
 * current project or the file system, and answers false with a text that the scenario runner puts
 * behind the file and line. Both copying commands share one routine and differ only in the target
 * folder.
 */
#include "LibraryCommands.hpp"

#include "BrowserFacts.hpp"
#include "RootRelocation.hpp"
#include "Project.hpp"
#include "Scenario.hpp"

#include <filesystem>

namespace zulhost {
namespace {

namespace fs = std::filesystem;

// Always answers false, so a handler can set its message and fail in one return statement.
bool fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
}

// A relative path that stays inside its folder.
bool insidePath(const std::string& text, fs::path* rel) {
    *rel = fs::path(text).lexically_normal();
    // Normalizing first exposes hidden climbs: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and passes.
    return !rel->empty() && !rel->is_absolute() && *rel->begin() != "..";
}

bool copyInto(const fs::path& folder, const ScenarioCommand& c, std::string* error) {
    fs::path rel;
    if (c.args.size() != 2 || !insidePath(c.args[0], &rel))
        return fail(error, "usage: <relative path> <source file>");
    std::error_code ec;
    fs::create_directories((folder / rel).parent_path(), ec);
    // This call sets ec anew, so one check covers both steps: if the parent folder could not be
    // made, the copy fails too. An existing target is replaced.
    fs::copy_file(scenarioPath(c, c.args[1]), folder / rel, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return fail(error, "cannot copy " + c.args[1] + ": " + ec.message());
    return true;
}

bool cmdDropFile(const ScenarioCommand& c, std::string* error) {
    return copyInto(FixedPaths::Place(BrowserFacts::DropFolder), c, error);
}

bool cmdLibraryFile(const ScenarioCommand& c, std::string* error) {
    return copyInto(Project::current().library.folder(), c, error);
}

bool cmdLibPart(const ScenarioCommand& c, std::string* error) {
    fs::path rel;
    if (c.args.size() != 1 || !insidePath(c.args[0], &rel))
        return fail(error, "usage: libpart <path in the library folder>");
    std::string why;
    Library& lib = Project::current().library;
    // An answer of 0 means that the part was not registered, and why then holds the reason.
    if (lib.registerFile((fs::path(lib.folder()) / rel).string(), &why) == 0)
        return fail(error, why);
    return true;
}

bool cmdWindow(const ScenarioCommand& c, std::string* error) {
    Int32 id = 0;
    if (c.args.size() != 1 || !parseInt(c.args[0], &id))
        return fail(error, "usage: window <database id>");
    if (!Project::current().databases.switchToWindow(id))
        return fail(error, "no database " + c.args[0]);
    return true;
}

} // namespace

void registerLibraryScenarioCommands() {
    registerScenarioCommand(
        "drop-file", "drop-file <name> FILE     copies FILE into the drop folder as <name>", cmdDropFile);
    registerScenarioCommand("library-file",
                            "library-file <path> FILE  copies FILE into special folder 13 as <path>",
                            cmdLibraryFile);
    registerScenarioCommand("libpart", "libpart <path>           registers a part file of special folder 13",
                            cmdLibPart);
    registerScenarioCommand(
        "window", "window <database id>     opens the database's window and makes it current", cmdWindow);
}

} // namespace zulhost
