// The library tests' fixture: the drop folder and the host's library folder under the test's
// root, files in them, and requests through a request automaton of the test's own.
#pragma once

#include "HostFixture.hpp"

#include "bridge/CommunicationPushdownAutomaton.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace zultest {

class LibraryFixture : public HostFixture {
protected:
    void SetUp() override;

    std::filesystem::path dropFolder() const;
    std::filesystem::path libraryFolder() const;
    // A folder beside the fixed places that no request may reach.
    std::filesystem::path outsideFolder() const;

    void writeFile(const std::filesystem::path& path, const std::string& content);
    void writeDrop(const std::string& name, const std::string& content);
    std::string readText(const std::filesystem::path& path) const;

    // Every file under the root, relative to it, links included, sorted.
    std::vector<std::string> filesUnderRoot() const;
    std::vector<std::string> filesIn(const std::filesystem::path& folder) const;

    struct Reply {
        bool goOn = false;
        std::string answer;
    };
    // One request (JSON after the 9-character tag) through the automaton.
    Reply request(const std::string& json);

    IPC_ZUL44_::CommunicationPushdownAutomaton automaton_;
};

// A library part file of the host with these parameter lines ("real A 1", "string mat Oak").
std::string gsmFile(const std::vector<std::string>& params);
// A drawing file for the DWG module stand-in.
std::string dwgFile(const std::string& body = "LINE 0 0 1 1\nLINE 1 1 2 0\n");

// The object request with `gsm` as the member value.
std::string objectRequest(const std::string& gsm);
// One catalog object item.
std::string objectItem(const std::string& name, const std::string& secret, const std::string& extra = "");

} // namespace zultest
