#include "shell/ConfigFile.hpp"

#include "BuildTraits.hpp"
#include "FixedPaths.hpp"
#include "shell/ReportLog.hpp"

#include <fstream>
#include <istream>
#include <string_view>

namespace {

constexpr const char* LanguageKey = "Language";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// The next blank-separated word of `line` from `pos` on; empty when there is none.
std::string_view nextWord(std::string_view line, size_t& pos) {
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const size_t begin = pos;
    while (pos < line.size() && !isBlank(line[pos]))
        ++pos;
    return line.substr(begin, pos - begin);
}

// Every comma-separated piece of `list`; a trailing comma adds no empty piece.
void addValues(std::string_view list, ConfigFile::Values& values) {
    size_t begin = 0;
    while (begin < list.size()) {
        const size_t comma = list.find(',', begin);
        if (comma == std::string_view::npos) {
            values.emplace(list.substr(begin));
            return;
        }
        values.emplace(list.substr(begin, comma - begin));
        begin = comma + 1;
    }
}

bool holds(const ConfigFile::Pairs& pairs, const std::string& key, const std::string& value) {
    const auto it = pairs.find(key);
    return it != pairs.end() && it->second.count(value) != 0;
}

} // namespace

const char* const ConfigFile::AC_CONF_PATH = FixedPaths::ConfigFolder;

std::string ConfigFilePath() {
    const std::string path = std::string(ConfigFile::AC_CONF_PATH) + "configuration-" +
                             std::to_string(Build::HostVersion) + ".dat";
    return FixedPaths::Place(path.c_str());
}

void ParseConfigLines(std::istream& in, ConfigFile::Pairs& pairs) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;

        size_t pos = 0;
        const std::string_view key = nextWord(line, pos);
        const std::string_view separator = nextWord(line, pos);
        const std::string_view list = nextWord(line, pos);
        if (key.empty() || separator != "=" || list.empty()) {
            WriteReport("Error: Broken syntax while parsing config file. Line %s.", line.c_str());
            return;
        }
        ConfigFile::Values values;
        addValues(list, values);
        if (!values.empty())
            pairs[std::string(key)].merge(values);
    }
}

std::string LanguageOf(const ConfigFile::Pairs& pairs) {
    return holds(pairs, LanguageKey, "en") && !holds(pairs, LanguageKey, "cs") ? "en" : "cs";
}

ConfigFile::ConfigFile() {
    std::ifstream file(ConfigFilePath());
    if (!file.is_open())
        return;
    ParseConfigLines(file, pairs_);
}

ConfigFile& ConfigFile::getInstance() {
    static ConfigFile sInstance;
    return sInstance;
}

bool ConfigFile::IsPair(const std::string& key, const std::string& value) {
    return holds(getInstance().pairs_, key, value);
}

std::string ConfigFile::GetLanguage() {
    return LanguageOf(getInstance().pairs_);
}

void ConfigFile::dump() {
    for (const auto& [key, values] : getInstance().pairs_) {
        for (const std::string& value : values)
            WriteReport("config pair %s %s", key.c_str(), value.c_str());
    }
}
