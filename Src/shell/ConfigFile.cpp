/*
 * Reads "key = values" lines into a map and answers questions about them. The constructor of the
 * single instance fills the map through ReadConfigFile, which hands the text to ParseConfigLines,
 * and the static queries then look only at that map. When the file cannot be read the map stays
 * empty, so IsPair answers false and the language is "cs". Parsing and the language choice take
 * the map as a parameter and therefore work without the instance.
 */
#include "shell/ConfigFile.hpp"

#include "BuildTraits.hpp"
#include "FixedPaths.hpp"
#include "shell/ReportLog.hpp"

#include <cerrno>
#include <istream>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // `pos` now stands just past the word, so repeated calls walk along the line. The view points
    // into the caller's text and must not outlive it.
    return line.substr(begin, pos - begin);
}

// Every comma-separated piece of `list`; a trailing comma adds no empty piece.
void addValues(std::string_view list, ConfigFile::Values& values) {
    // An empty piece before a comma does count: "en,,cs" gives "en", "cs" and an empty value,
    // while "en," gives just "en".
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

std::string ConfigFolderPath() {
    return FixedPaths::Place(ConfigFile::AC_CONF_PATH);
}

std::string ConfigFilePath() {
    return ConfigFolderPath() + "configuration-" + std::to_string(Build::HostVersion) + ".dat";
}

void ParseConfigLines(std::istream& in, ConfigFile::Pairs& pairs) {
    std::string line;
    while (std::getline(in, line)) {
        // std::getline leaves the "\r" of a CRLF ending in place; without this step an empty line
        // of such a file would count as broken.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;

        // The separator must stand between blanks: "Language = en,cs" is read, "Language=en" is
        // broken. Anything after the third word is ignored, so "Language = en, cs" yields only
        // "en". A line of nothing but blanks is broken too.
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
        // Merging lets a key appear on several lines and gather the values of all of them.
        if (!values.empty())
            pairs[std::string(key)].merge(values);
    }
}

std::string LanguageOf(const ConfigFile::Pairs& pairs) {
    return holds(pairs, LanguageKey, "en") && !holds(pairs, LanguageKey, "cs") ? "en" : "cs";
}

bool ReadConfigFile(const std::string& path, ConfigFile::Pairs& pairs) {
    // Without blocking: a pipe at the path must not hold the host at its open.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info {};
    // The kind is tested on the open descriptor, not on the path, so the file that is tested is
    // the file that is read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        WriteReport("Error: The config file is not a regular file.");
        return false;
    }
    // No more than the file held when it was opened; a read error ends the text there.
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t size = 0;
    // A read may deliver less than was asked for, so the pieces are added up. If the file has
    // shrunk from 100 bytes to 60, the next read gives 0 and the resize below drops the 40 unused
    // bytes.
    while (size < text.size()) {
        const ssize_t n = ::read(fd, &text[size], text.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(size);
    std::istringstream in(std::move(text));
    ParseConfigLines(in, pairs);
    return true;
}

ConfigFile::ConfigFile() {
    ReadConfigFile(ConfigFilePath(), pairs_);
}

ConfigFile& ConfigFile::getInstance() {
    // Built on the first call and kept afterwards, so later edits of the file go unnoticed until
    // the next load.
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
