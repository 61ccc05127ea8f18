// A pipe stands where the configuration file belongs: the add-on neither waits for a writer
// nor reads it, logs that once, and runs as without a configuration.
#include "EntrySupport.hpp"

#include "shell/ConfigFile.hpp"

#include <sys/stat.h>

#include <cstdio>

namespace shelltest {

const char* const Configuration = nullptr;

namespace {

TEST_F(EntryTest, APipeAtTheConfigurationPathReadsAsNoConfiguration) {
    std::remove(configPath().c_str());
    ASSERT_EQ(mkfifo(configPath().c_str(), 0600), 0);
    EXPECT_EQ(checkEnvironment(), APIAddon_Normal);
    EXPECT_EQ(addOnName(envir()), resourceString(31000, 1));
    EXPECT_EQ(registerInterface(), NoError);
    EXPECT_EQ(initialize(), NoError);
    EXPECT_TRUE(project().menus.empty());
    EXPECT_EQ(ConfigFile::GetLanguage(), "cs");
    EXPECT_EQ(logLines(), std::vector<std::string>{"Error: The config file is not a regular file."});
}

} // namespace
} // namespace shelltest
