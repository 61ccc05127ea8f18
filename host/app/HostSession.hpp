// One run of the host program: the loaded bundle, the run's folders and options.
#pragma once

#include "APIHostTable.h"

#include <string>

namespace zulhost {

// "zulhost23", for messages.
std::string programName();

class HostSession {
public:
    static HostSession& instance();

    // Loads a bundle and starts it in the host's order. A bundle of another API version is
    // refused with the message in `error`; so is one that cannot be loaded or bound.
    bool load(const std::string& path, std::string* error);
    // FreeData, then the unload (the bundle's static destructors run). True if one was loaded.
    bool unload();
    bool loaded() const { return handle_ != nullptr; }

    // The folder of the host program, where the bundles lie.
    std::string exeDir;
    // The run's work folder, and the record file of the `open` stand-in inside it.
    std::string workDir;
    std::string openRecord;
    // The value CheckEnvironment finds in the environment record's first field.
    Int32 serverApplication = 0;
    // Where `dump` without a file writes ("" = standard output).
    std::string dumpPath;
    bool verbose = false;

    // Writes the project document (after taking the `open` record).
    bool writeDump(const std::string& path, std::string* error);

private:
    void* handle_ = nullptr;
    API_AddonExports exports_{};
};

} // namespace zulhost
