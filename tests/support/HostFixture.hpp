// The in-process test harness: the add-on's code of this host version bound to the host
// model's API table.
//
// Each test starts with a fresh project (zulhost::Project::current()), a fresh folder as
// ZULPLUGIN_ROOT (with "Applications/VELMARO BIM Plugin/ac-conf" and "tmp" made), the
// `open` stand-in first on PATH with its record file in that folder, the host's table
// installed and DBPrintf's output captured. TearDown fails the test when it freed a block
// the host's memory ledger does not know, uninstalls the table and removes the folder.
//
// The add-on's process-wide objects (the configuration, the automaton, the selected-element
// list) live for the whole test program: a test that needs the configuration read afresh
// must run in a program of its own, or drive the bundle through the host program.
#pragma once

#include "APIHostTable.h"
#include "HostTable.hpp"
#include "Project.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zultest {

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    zulhost::Project& project() { return zulhost::Project::current(); }

    // The debug output since the test began (or since clearLog), byte for byte.
    std::string log() const;
    void clearLog();
    // The output split at "\n"; a final line end does not make an empty last line.
    std::vector<std::string> logLines() const;

    // The folder that ZULPLUGIN_ROOT names, and the configuration folder under it.
    const std::string& root() const { return root_; }
    std::string configFolder() const;
    // The paths of the files of the configuration folder whose names begin with `prefix`, sorted.
    std::vector<std::string> configFiles(const std::string& prefix) const;
    // Writes configuration-<version>.dat of this build into the configuration folder.
    void writeConfig(const std::string& text);
    std::string configPath() const;

    // The add-on through the kit glue's forwarders.
    API_AddonExports exports();
    // CheckEnvironment with an environment record whose serverApplication is the value this
    // host version reports; the record is kept in envir().
    API_AddonType checkEnvironment();
    API_EnvirParams& envir() { return envir_; }
    GSErrCode registerInterface();
    GSErrCode initialize(void* client = zulhost::hostClient());
    GSErrCode freeData();
    // CheckEnvironment, RegisterInterface and Initialize, in the host's order; true when
    // CheckEnvironment accepted the add-on and both calls answered 0.
    bool startAddOn();

    // Calls the installed handler of a menu (APIERR_BADID when there is none).
    GSErrCode chooseMenu(short resID, Int32 item);

    // Elements, by a name of the test's choosing.
    zulhost::Element& makeElement(Int32 type, const std::string& name);
    zulhost::Element& makeWall(const std::string& name) { return makeElement(zulhost::ElemType::Wall, name); }
    zulhost::Element& makeSlab(const std::string& name) { return makeElement(zulhost::ElemType::Slab, name); }
    zulhost::Element& makeRoof(const std::string& name) { return makeElement(zulhost::ElemType::Roof, name); }
    zulhost::Element& makeShell(const std::string& name) {
        return makeElement(zulhost::ElemType::Shell, name);
    }
    // A section element standing for the element `parent`.
    zulhost::Element& makeSectElem(const std::string& name, const std::string& parent);
    zulhost::Element& element(const std::string& name);
    API_Guid guidOf(const std::string& name);
    // Replaces the selection with the named elements, in this order.
    void select(const std::vector<std::string>& names);
    void deselect() { project().selection.clear(); }

    // Every `open` call so far, one line each.
    const std::vector<std::string>& openCalls();

    // Fault injection on a call by its ACAPI name (or a memory call, "BMAllocateHandle").
    void fault(const zulhost::FaultRule& rule) { project().faults.set(rule); }

    // The host's memory ledger: the blocks and handles of BMAllocate* still live.
    static size_t liveBlocks();

    // TearDown fails a test that freed a block the host does not know (a double free), unless
    // the test expects exactly that many.
    void expectBadFrees(size_t count) { expectedBadFrees_ = count; }

private:
    size_t badFreesBefore_ = 0;
    size_t expectedBadFrees_ = 0;
    std::string root_;
    std::string openRecord_;
    std::string oldPath_;
    bool hadPath_ = false;
    API_EnvirParams envir_{};
};

} // namespace zultest
