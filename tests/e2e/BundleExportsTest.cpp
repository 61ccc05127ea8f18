// Every build of the add-on, loaded as the host loads it, reports its own host version,
// API version word and release.
#include "APIHostTable.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

struct Build {
    int hostVersion;
    UInt32 apiVersionWord;
    UInt32 apiRelease;
};

const Build Builds[] = {
    {18, 0x120001, 18000}, {19, 0x130001, 19000}, {20, 0x140001, 20000}, {21, 0x150001, 21000},
    {23, 0x170001, 23000}, {24, 0x180002, 24000}, {25, 0x190001, 25000},
};

TEST(BundleExports, EachBuildReportsItsVersion) {
    const std::string built = std::string(",") + ZUL_BUILT_VERSIONS + ",";
    for (const Build& b : Builds) {
        SCOPED_TRACE(b.hostVersion);
        if (built.find("," + std::to_string(b.hostVersion) + ",") == std::string::npos)
            continue; // not among the builds of this tree (ZUL_VERSIONS)
        const std::string path =
            std::string(ZUL_OUT_DIR) + "/ZulPlugin" + std::to_string(b.hostVersion) + ".so";
        void* bundle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(bundle, nullptr) << dlerror();
        auto getExports = reinterpret_cast<GetExportedFuncAddrsProc>(dlsym(bundle, "GetExportedFuncAddrs"));
        ASSERT_NE(getExports, nullptr);
        EXPECT_NE(dlsym(bundle, "SetImportedFuncAddrs"), nullptr);
        // Nothing else of the add-on is visible from outside.
        EXPECT_EQ(dlsym(bundle, "CheckEnvironment"), nullptr);
        API_AddonExports exports{};
        ASSERT_EQ(getExports(&exports), NoError);
        EXPECT_EQ(exports.hostVersion, b.hostVersion);
        EXPECT_EQ(exports.apiVersionWord, b.apiVersionWord);
        EXPECT_EQ(exports.apiRelease, b.apiRelease);
        // Before the host's table has arrived the forwarders answer for the entry points.
        API_EnvirParams envir{};
        EXPECT_EQ(exports.checkEnvironment(&envir), APIAddon_DontRegister);
        EXPECT_EQ(exports.registerInterface(), APIERR_GENERAL);
        dlclose(bundle);
    }
}

// The framework calls of each build name the host's forms of its version: the plain DGAlert
// up to 21, folder creation without the access-denied argument up to 20, and no folder
// creation of the detail import in 24 and 25.
TEST(BundleExports, EachBuildCallsTheFormsOfItsHost) {
    const std::string built = std::string(",") + ZUL_BUILT_VERSIONS + ",";
    for (const Build& b : Builds) {
        SCOPED_TRACE(b.hostVersion);
        if (built.find("," + std::to_string(b.hostVersion) + ",") == std::string::npos)
            continue;
        const std::string path =
            std::string(ZUL_OUT_DIR) + "/ZulPlugin" + std::to_string(b.hostVersion) + ".so";
        std::FILE* pipe = popen(("nm -D --undefined-only '" + path + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::string> symbols;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            symbols.insert(text.substr(text.rfind(' ') + 1));
        }
        if (pclose(pipe) != 0 || symbols.empty())
            GTEST_SKIP() << "nm cannot list the bundle's symbols";
        const int v = b.hostVersion;
        EXPECT_EQ(symbols.count("DGAlert"), v <= 21 ? 1u : 0u);
        EXPECT_EQ(symbols.count("_Z7DGAlertsRKN2GS9UniStringES2_S2_S2_S2_S2_"), v <= 21 ? 0u : 1u);
        EXPECT_EQ(symbols.count("_ZN2IO6Folder12CreateFolderERKNS_4NameE"), v <= 20 ? 1u : 0u);
        EXPECT_EQ(symbols.count("_ZN2IO6Folder12CreateFolderERKNS_4NameENS_21AccessDeniedTreatmentE"),
                  v <= 20 ? 0u : 1u);
        EXPECT_EQ(symbols.count("_ZN2IO10FileSystem12CreateFolderERKNS_8LocationE"), v <= 20 ? 1u : 0u);
        EXPECT_EQ(
            symbols.count("_ZN2IO10FileSystem12CreateFolderERKNS_8LocationENS_21AccessDeniedTreatmentE"),
            v == 21 || v == 23 ? 1u : 0u);
    }
}

} // namespace
