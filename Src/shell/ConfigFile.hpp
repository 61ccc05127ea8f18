// The add-on's configuration: key = value-list pairs read once per load from the
// configuration file of this build's host version.
#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <string>

class ConfigFile {
public:
    using Values = std::set<std::string>;
    using Pairs = std::map<std::string, Values>;

    // The folder of the configuration files.
    static const char* const AC_CONF_PATH;

    // The one instance; the first call reads the file.
    static ConfigFile& getInstance();

    // True when `key` holds `value`.
    static bool IsPair(const std::string& key, const std::string& value);
    // "en" or "cs".
    static std::string GetLanguage();
    // Logs every pair, in key and value order.
    static void dump();

    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

private:
    ConfigFile();

    Pairs pairs_;
};

// The configuration folder, with its final "/" (under $ZULPLUGIN_ROOT when that is set).
std::string ConfigFolderPath();

// The path of this build's configuration file (under $ZULPLUGIN_ROOT when that is set).
std::string ConfigFilePath();

// Reads the configuration file at `path` into `pairs` when it is a regular file (a link to one
// included). Missing or unreadable: false, silently. Anything else there (a pipe, a device, a
// folder): logged once, false, and nothing read.
bool ReadConfigFile(const std::string& path, ConfigFile::Pairs& pairs);

// Reads configuration lines from `in` into `pairs` until the end of the text, a read error
// or the first broken line, which is logged. Pairs of earlier lines stay.
void ParseConfigLines(std::istream& in, ConfigFile::Pairs& pairs);

// The language that `pairs` configure: "en" when Language holds en but not cs, else "cs".
std::string LanguageOf(const ConfigFile::Pairs& pairs);
