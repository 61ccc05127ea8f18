// The import's guard around building the change list: an allocation that fails there fails
// the request, and the installed part stays. This program replaces the global allocation
// functions so that one chosen allocation throws.
#include "LibrarySupport.hpp"

#include "bridge/RequestDispatch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

// The size of the next allocation that throws (0: none), and whether it throws a standard
// exception or something else.
size_t failingSize = 0;
bool throwStandard = true;

// Kept out of line so that the compiler does not pair an inlined delete with its new.
[[gnu::noinline]] void* obtain(size_t size) {
    return std::malloc(size != 0 ? size : 1);
}

[[gnu::noinline]] void release(void* p) {
    std::free(p);
}

} // namespace

void* operator new(size_t size) {
    if (failingSize != 0 && size == failingSize) {
        failingSize = 0;
        if (throwStandard)
            throw std::bad_alloc();
        throw 7;
    }
    if (void* p = obtain(size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    release(p);
}

void operator delete(void* p, size_t) noexcept {
    release(p);
}

namespace {

namespace fs = std::filesystem;
using zultest::gsmFile;
using zultest::objectItem;
using zultest::objectRequest;

struct Throw {
    const char* what;
    bool standard;
    const char* logged;
};

class ChangeListAllocation : public zultest::LibraryFixture, public ::testing::WithParamInterface<Throw> {};

TEST_P(ChangeListAllocation, FailsTheImportAndThePartStays) {
    const std::string table = gsmFile({"string mat Oak"});
    writeDrop("t1.gsm", table);
    // The string value's copy is the only allocation of this size in the request.
    const std::string value(4092, 'v');
    throwStandard = GetParam().standard;
    failingSize = value.size() + 1;
    const Reply r = request(objectRequest(
        objectItem("T.gsm", "t1", R"("changes":[{"name":"mat","type":"string","value":")" + value + "\"}]")));
    const bool armed = failingSize != 0;
    failingSize = 0;
    ASSERT_FALSE(armed) << "no allocation of the chosen size";
    EXPECT_FALSE(r.goOn);
    EXPECT_EQ(r.answer, IPC_ZUL44_::FailedAnswer);
    const std::string tail =
        "Now it is Default object.\nParsing mat\n" + std::string(GetParam().logged) + "\nFAIL\n";
    EXPECT_NE(log().find(tail), std::string::npos) << log();
    ASSERT_EQ(project().library.parts().size(), 1u);
    EXPECT_EQ(project().library.parts()[0].params[0].text, "Oak");
    EXPECT_EQ(readText(libraryFolder() / "VELMARO" / "T.gsm"), table);
    EXPECT_TRUE(project().leaks().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ObjectRequest, ChangeListAllocation,
    ::testing::Values(Throw{"StandardException", true, "Exception in changeParamatersTest: std::bad_alloc"},
                      Throw{"OtherException", false, "Unknown exception. Catch there changeParamatersTest."}),
    [](const ::testing::TestParamInfo<Throw>& info) { return std::string(info.param.what); });

} // namespace
