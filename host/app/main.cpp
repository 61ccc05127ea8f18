// The headless host: loads builds of the add-on and runs a scenario over one project.
#include "AttributeCommands.hpp"
#include "BrowserFacts.hpp"
#include "BuiltinCommands.hpp"
#include "GSRootControl.hpp"
#include "HostCharCode.hpp"
#include "HostFacts.hpp"
#include "HostSession.hpp"
#include "LibraryCommands.hpp"
#include "Project.hpp"
#include "Scenario.hpp"
#include "RootRelocation.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using zulhost::programName;

// The command list comes from the registry, so it shows only what was registered before this call.
void printHelp(std::ostream& out) {
    out << "usage: " << programName()
        << " [--project FILE] [--log FILE] [--dump FILE] [--verbose] [--keep] SCENARIO\n"
        << "       " << programName() << " --help\n\n"
        << "Runs SCENARIO (a file, or - for standard input) over one project, serving the add-on API of\n"
        << "host version " << ZUL_HOST_VERSION << ".\n\n"
        << "  --project FILE  starts from a project document (elements, attributes, selection, preferences)\n"
        << "  --log FILE      writes the debug output there, byte for byte\n"
        << "  --dump FILE     where `dump` writes, and the project document at the end of the run\n"
        << "  --verbose       the debug output and the host's notes also on standard error\n"
        << "  --keep          keeps the run's work folder\n\n"
        << "The scenario: one command per line; a line starting with # is a comment; words are separated\n"
        << "by blanks, and \"...\" makes one word (with \\\" and \\\\ inside). Commands:\n"
        << zulhost::scenarioUsage()
        << "\nWhen ZULPLUGIN_ROOT is not set, the host makes a temporary root and sets it. The `open` "
           "stand-in\n"
        << "in <host dir>/bin comes first on PATH, and ZULHOST_OPEN_RECORD names its record file.\n"
        << "host/README.md documents the scenario language and the project document.\n";
}

std::string exeDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the current directory stands in for the program's folder.
    return ec ? std::string(".") : self.parent_path().string();
}

std::string makeWorkDir() {
    std::string pattern = (fs::temp_directory_path() / "zulhost-XXXXXX").string();
    // mkdtemp creates the folder and writes the final name over the X's in place, so the string's
    // own buffer is passed. An empty result tells the caller that it failed.
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file is read successfully and gives an empty text; only a file that cannot be
    // opened answers false.
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// The result becomes the exit code: 2 for a wrong command line, 1 for a run that failed.
int fail(const std::string& message, int code = 1) {
    std::cerr << programName() << ": " << message << "\n";
    return code;
}

} // namespace

int main(int argc, char** argv) {
    // The commands are registered before the options are read because --help prints their usage
    // lines and returns at once.
    zulhost::registerBuiltinScenarioCommands();
    zulhost::registerAttributeScenarioCommands();
    zulhost::registerLibraryScenarioCommands();

    std::string projectPath;
    std::string logPath;
    std::string dumpPath;
    std::string scenario;
    bool verbose = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read an option's value
        // as an option or as the scenario. It answers false when the option is the last argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            printHelp(std::cout);
            return 0;
        }
        if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--project") {
            if (!value(&projectPath))
                return fail("--project needs a file", 2);
        } else if (arg == "--log") {
            if (!value(&logPath))
                return fail("--log needs a file", 2);
        } else if (arg == "--dump") {
            if (!value(&dumpPath))
                return fail("--dump needs a file", 2);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A single "-" is let through here and becomes the scenario name that stands for
            // standard input.
            return fail("unknown option " + arg + " (see --help)", 2);
        } else if (scenario.empty()) {
            scenario = arg;
        } else {
            return fail("one scenario only (see --help)", 2);
        }
    }
    if (scenario.empty())
        return fail("no scenario given (see --help)", 2);

    zulhost::HostSession& session = zulhost::HostSession::instance();
    session.exeDir = exeDir();
    session.verbose = verbose;
    session.dumpPath = dumpPath;
    session.serverApplication = HostFacts::HostApplication(ZUL_HOST_VERSION);
    session.workDir = makeWorkDir();
    if (session.workDir.empty())
        return fail("cannot make a work folder");

    // Nothing of the add-on's goes to /Applications: a temporary root unless one is set. The
    // root holds the folders that a real machine has, as the add-on expects them.
    const char* root = std::getenv(FixedPaths::RootVariable);
    // An empty variable counts as unset. The root is settled before the folders below are placed,
    // since their location depends on it.
    if (root == nullptr || *root == '\0') {
        const std::string madeRoot = session.workDir + "/root";
        setenv(FixedPaths::RootVariable, madeRoot.c_str(), 1);
        std::cerr << programName() << ": " << FixedPaths::RootVariable << "=" << madeRoot << "\n";
    }
    std::error_code ec;
    fs::create_directories(FixedPaths::Place(BrowserFacts::ConfigFolder), ec);
    // Only the pipe's parent folder is made here, not the pipe itself.
    fs::create_directories(fs::path(FixedPaths::Place(BrowserFacts::Pipe)).parent_path(), ec);
    fs::create_directories(FixedPaths::Place(BrowserFacts::DropFolder), ec);
    session.openRecord = session.workDir + "/open-record.txt";
    // The variable and the changed PATH are set in the host's own environment before the scenario
    // starts, so programs launched from this process inherit both.
    setenv("ZULHOST_OPEN_RECORD", session.openRecord.c_str(), 1);
    const char* path = std::getenv("PATH");
    // With the program in /opt/h and a PATH of /usr/bin this gives "/opt/h/bin:/usr/bin". The
    // colon is left out when PATH is empty, because an empty entry would mean the current
    // directory.
    const std::string newPath =
        session.exeDir + "/bin" + (path != nullptr && *path != '\0' ? ":" + std::string(path) : "");
    setenv("PATH", newPath.c_str(), 1);

    zulhost::Project& project = zulhost::Project::current();
    // The reset comes before the version is set and the document is loaded, so that it does not
    // wipe either of them.
    project.reset();
    project.hostVersion = ZUL_HOST_VERSION;
    if (!projectPath.empty()) {
        std::string text;
        std::string error;
        if (!readFile(projectPath, &text))
            return fail("cannot read " + projectPath);
        if (!project.loadJsonText(text, &error))
            return fail(projectPath + ": " + error);
    }

    std::FILE* logFile = nullptr;
    if (!logPath.empty()) {
        logFile = std::fopen(logPath.c_str(), "wb");
        if (logFile == nullptr)
            return fail("cannot write " + logPath);
    }
    // The list holds the log file, standard error, both or neither, depending on the options.
    std::vector<std::FILE*> copies;
    if (logFile != nullptr)
        copies.push_back(logFile);
    if (verbose)
        copies.push_back(stderr);
    // The capture starts before the scenario, so output from the bundle's loading is included.
    zulhost::captureDebugOutput(copies);
    zulhost::setUpCharCodes();

    std::string error;
    bool ok = true;
    if (scenario == "-") {
        // Standard input has no folder of its own, so relative paths in the scenario start from
        // the current directory.
        ok = zulhost::runScenario(std::cin, "<stdin>", ".", &error);
    } else {
        std::ifstream in(scenario, std::ios::binary);
        if (!in) {
            ok = false;
            error = "cannot read " + scenario;
        } else {
            // The parent folder becomes the base for relative paths: "runs/a.txt" gives "runs",
            // and a plain "a.txt" gives an empty text, which scenarioPath leaves out.
            ok = zulhost::runScenario(in, scenario, fs::path(scenario).parent_path().string(), &error);
        }
    }
    // The project as the scenario left it, then the unload.
    std::string dumpError;
    // The dump is written even after a failed scenario, and ok is tested last, so a dump error
    // never replaces the scenario's own error. It must come before the unload, which changes the
    // add-on's state in the project and makes it forget the handlers.
    if (!dumpPath.empty() && !session.writeDump(dumpPath, &dumpError) && ok) {
        ok = false;
        error = dumpError;
    }
    // The unload comes before the debug output is released, so that what FreeData and the static
    // destructors print is still captured. The log file is closed last because the capture writes
    // to it. With no bundle loaded, the call does nothing.
    session.unload();
    zulhost::releaseCharCodes();
    zulhost::releaseDebugOutput();
    if (logFile != nullptr)
        std::fclose(logFile);
    if (!keep) {
        std::error_code ec;
        // This also removes the temporary root and the open record, which lie inside the work
        // folder. The error code is ignored, so a failed cleanup does not change the run's result.
        fs::remove_all(session.workDir, ec);
    } else {
        std::cerr << programName() << ": work folder " << session.workDir << "\n";
    }
    // A scenario or dump error ends the program here, so the list of bad frees below is printed
    // only for a run that has otherwise succeeded.
    if (!ok)
        return fail(error);
    // A kill of a block the host never handed out (a double free, say) fails the run, even
    // when it came from the unload's static destructors.
    const std::vector<GSRootControl::BadFree> badFrees = GSRootControl::BadFrees();
    for (const GSRootControl::BadFree& b : badFrees)
        std::cerr << programName() << ": " << b.call << " of a block the host does not know (kill "
                  << b.number << ")\n";
    // Each bad free has its own line above; this adds the count and turns the exit code into 1.
    if (!badFrees.empty())
        return fail(std::to_string(badFrees.size()) + " block(s) freed that were not live");
    return 0;
}
