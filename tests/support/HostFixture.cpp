/*
 * Prepares a fresh host state around each in-process test. SetUp resets the current project, makes
 * the folders, points the environment at them and only then installs the API table; TearDown
 * checks the frees, takes the table out and undoes the captures. In between, add-on calls go
 * through the table that exports() fetches, while the element and selection helpers work on the
 * current project directly. The other paths derive from root_, so it must be set before they are
 * used.
 */
#include "HostFixture.hpp"

#include "ACAPinc.h"
#include "BrowserFacts.hpp"
#include "GSRootControl.hpp"
#include "HostCharCode.hpp"
#include "HostFacts.hpp"
#include "RootRelocation.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zultest {
namespace {

namespace fs = std::filesystem;

std::string makeTempRoot() {
    std::string pattern = (fs::temp_directory_path() / "zultest-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, hence the writable buffer; an empty
    // result tells SetUp that it failed.
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

} // namespace

void HostFixture::SetUp() {
    project().reset();
    project().hostVersion = ZUL_HOST_VERSION;
    root_ = makeTempRoot();
    ASSERT_FALSE(root_.empty()) << "cannot make a temporary folder";
    std::error_code ec;
    fs::create_directories(configFolder(), ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::create_directories(fs::path(root_) / "tmp", ec);
    ASSERT_FALSE(ec) << ec.message();
    setenv(FixedPaths::RootVariable, root_.c_str(), 1);

    openRecord_ = root_ + "/open-record.txt";
    setenv("ZULHOST_OPEN_RECORD", openRecord_.c_str(), 1);
    // Copied before setenv, which may invalidate the pointer from getenv. A PATH of /usr/bin
    // becomes OUT/bin:/usr/bin; an unset one becomes OUT/bin alone, as a trailing colon would add
    // the current directory to the search.
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    oldPath_ = hadPath_ ? path : "";
    const std::string newPath =
        std::string(ZUL_OUT_DIR) + "/bin" + (hadPath_ ? ":" + oldPath_ : std::string());
    setenv("PATH", newPath.c_str(), 1);

    zulhost::captureDebugOutput();
    zulhost::setUpCharCodes();
    ASSERT_EQ(SetImportedFuncAddrs(zulhost::hostTable()), NoError);
    // The baseline keeps earlier bad frees from being charged to this test: with 2 here and 3 at
    // TearDown, one is its own.
    badFreesBefore_ = GSRootControl::BadFreeCount();
}

void HostFixture::TearDown() {
    // A block freed twice, or never allocated, fails the test that freed it.
    const std::vector<GSRootControl::BadFree> badFrees = GSRootControl::BadFrees();
    // The match is exact, so an expected bad free that did not happen fails the test too. The loop
    // names only entries past the baseline.
    if (badFrees.size() - badFreesBefore_ != expectedBadFrees_) {
        ADD_FAILURE() << badFrees.size() - badFreesBefore_ << " block(s) freed that the host does not know, "
                      << expectedBadFrees_ << " expected";
        for (size_t i = badFreesBefore_; i < badFrees.size(); ++i)
            ADD_FAILURE() << badFrees[i].call << " of a block the host does not know";
    }
    SetImportedFuncAddrs(nullptr);
    zulhost::releaseCharCodes();
    zulhost::releaseDebugOutput();
    unsetenv("ZULHOST_OPEN_RECORD");
    unsetenv(FixedPaths::RootVariable);
    if (hadPath_)
        setenv("PATH", oldPath_.c_str(), 1);
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

std::string HostFixture::log() const {
    return zulhost::Project::current().debugOutput;
}

void HostFixture::clearLog() {
    project().debugOutput.clear();
}

std::vector<std::string> HostFixture::logLines() const {
    std::vector<std::string> lines;
    const std::string text = log();
    size_t pos = 0;
    // Empty lines inside the text are kept: "a\n\nb\n" gives "a", "" and "b", and the loop ends
    // once pos reaches the size.
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::string HostFixture::configFolder() const {
    // Joined without a separator, here and in configPath(), so ConfigFolder has to begin and end
    // with a slash.
    return root_ + BrowserFacts::ConfigFolder;
}

std::vector<std::string> HostFixture::configFiles(const std::string& prefix) const {
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. Directory order is unspecified, hence the sort below.
    for (const fs::directory_entry& e : fs::directory_iterator(configFolder(), ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            paths.push_back(e.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

size_t HostFixture::liveBlocks() {
    return GSRootControl::LivePtrCount() + GSRootControl::LiveHandleCount();
}

std::string HostFixture::configPath() const {
    return configFolder() + "configuration-" + std::to_string(ZUL_HOST_VERSION) + ".dat";
}

void HostFixture::writeConfig(const std::string& text) {
    std::ofstream out(configPath(), std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << configPath();
}

API_AddonExports HostFixture::exports() {
    API_AddonExports e{};
    // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(GetExportedFuncAddrs(&e), NoError);
    return e;
}

API_AddonType HostFixture::checkEnvironment() {
    // Cleared on each call so that nothing from an earlier check carries over; as a member, the
    // record outlives the call.
    envir_ = API_EnvirParams{};
    envir_.serverInfo.serverApplication = HostFacts::HostApplication(ZUL_HOST_VERSION);
    envir_.serverInfo.mainVersion = ZUL_HOST_VERSION;
    return exports().checkEnvironment(&envir_);
}

GSErrCode HostFixture::registerInterface() {
    return exports().registerInterface();
}

GSErrCode HostFixture::initialize(void* client) {
    return exports().initialize(client);
}

GSErrCode HostFixture::freeData() {
    return exports().freeData();
}

bool HostFixture::startAddOn() {
    if (checkEnvironment() == APIAddon_DontRegister)
        return false;
    const GSErrCode reg = registerInterface();
    // Runs even when registerInterface failed; either error makes the result false.
    const GSErrCode init = initialize();
    return reg == NoError && init == NoError;
}

GSErrCode HostFixture::chooseMenu(short resID, Int32 item) {
    return project().chooseMenu(resID, item, APIERR_BADID);
}

zulhost::Element& HostFixture::makeElement(Int32 type, const std::string& name) {
    zulhost::Element e;
    e.type = type;
    e.name = name;
    std::string error;
    const bool added = project().addElement(e, &error);
    EXPECT_TRUE(added) << error;
    // Looked up again so that the caller gets the project's element and not the local e, whose
    // later changes would be lost.
    zulhost::Element* made = project().findElementByName(name);
    if (made == nullptr) {
        // Keeps the caller's reference valid after a failed expectation.
        static zulhost::Element none;
        none = e;
        return none;
    }
    return *made;
}

zulhost::Element& HostFixture::makeSectElem(const std::string& name, const std::string& parent) {
    // The guid is copied before makeElement adds to the project, so no reference to the parent is
    // held across the addition.
    const zulhost::Guid parentGuid = element(parent).guid;
    zulhost::Element& e = makeElement(zulhost::ElemType::SectElem, name);
    e.parent = parentGuid;
    return e;
}

zulhost::Element& HostFixture::element(const std::string& name) {
    zulhost::Element* e = project().findElementByName(name);
    if (e == nullptr) {
        ADD_FAILURE() << "no element named " << name;
        static zulhost::Element none;
        // Reset each time, because a caller may have written to it through an earlier reference.
        none = zulhost::Element{};
        return none;
    }
    return *e;
}

API_Guid HostFixture::guidOf(const std::string& name) {
    return zulhost::toApiGuid(element(name).guid);
}

void HostFixture::select(const std::vector<std::string>& names) {
    project().selection.clear();
    for (const std::string& n : names)
        project().selection.push_back(element(n).guid);
}

const std::vector<std::string>& HostFixture::openCalls() {
    // Takes in the record file before each answer. The reference is to the project's own list, so
    // copy it to compare with a later state.
    project().takeOpenRecord(openRecord_);
    return project().openCalls;
}

} // namespace zultest
