// What the menu tests share: a fixture that writes one configuration, starts the add-on and
// lets a small script stand in front of the browser stand-in to record its arguments.
#pragma once

#include "HostFixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace menutest {

// The configuration of this test program; the add-on reads it once.
extern const char* const Configuration;

class MenuTest : public zultest::HostFixture {
protected:
    void SetUp() override {
        zultest::HostFixture::SetUp();
        writeConfig(Configuration);
        argsPath_ = root() + "/browser-args.txt";
        const std::string script = root() + "/browser.sh";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                << "printf '%s\\n' \"$@\" > '" << argsPath_ << "'\n"
                << "exec '" << ZUL_BIN_DIR << "/zulbrowser' \"$@\"\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("ZULHOST_BROWSER", script.c_str(), 1);
        ASSERT_TRUE(startAddOn());
        clearLog();
    }

    void TearDown() override {
        unsetenv("ZULHOST_BROWSER");
        zultest::HostFixture::TearDown();
    }

    // The arguments the browser application was started with, one per entry; none when it
    // was not started.
    std::vector<std::string> browserArgs() const {
        std::vector<std::string> args;
        std::ifstream in(argsPath_);
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }
    void forgetBrowserArgs() { std::filesystem::remove(argsPath_); }

    // Makes the pipe impossible to create: its folder goes away.
    void breakPipeFolder() { std::filesystem::remove_all(root() + "/tmp"); }

    // The catalog page's launch arguments that the browser gets for `language` and `group`.
    static std::vector<std::string> expectedArgs(const std::string& language, const std::string& group) {
        return {"--url=https://katalog.velmaro.example.com/?pluginapp=archicad&pluginappversion=" +
                    std::to_string(ZUL_HOST_VERSION) + "&os=macosx&build=rev1.77&defaultlang=" + language +
                    "&groups=" + group,
                "--pipe=BrowserPipeName", "--pluginapp=archicad", "--lang=" + language};
    }

private:
    std::string argsPath_;
};

} // namespace menutest
