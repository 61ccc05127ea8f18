/*
 * Reads a scenario line by line and runs each command through a registry that the command modules
 * fill beforehand. A line is split into words, the first word picks the handler, and the handler
 * gets the other words together with the raw remainder of the line. The first failure ends the run
 * with its file and line number. The same registry supplies the command list for the help text.
 */
#include "Scenario.hpp"

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <unordered_map>

namespace zulhost {
namespace {

struct Entry {
    std::string name;
    std::string usage;
    ScenarioHandler handler;
};

// byName maps a name to its index in entries, and entries keeps the registration order for the
// help text. Entries are not removed, so the indexes stay valid.
struct Registry {
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> byName;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void registerScenarioCommand(const std::string& name, const std::string& usage, ScenarioHandler handler) {
    Registry& r = registry();
    const auto it = r.byName.find(name);
    if (it != r.byName.end()) {
        // Registering a name again replaces the handler and usage but keeps the place in the help
        // text.
        r.entries[it->second] = Entry{name, usage, std::move(handler)};
        return;
    }
    // The size before the push is the index the new entry will get, so this line must come first.
    r.byName[name] = r.entries.size();
    r.entries.push_back(Entry{name, usage, std::move(handler)});
}

bool parseInt(const std::string& text, Int32* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be a number: "12x" stops at the x and is refused. A value too large for
    // long long is clamped by strtoll and then fails the Int32 range check.
    if (end == nullptr || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = static_cast<Int32>(v);
    return true;
}

bool splitOption(const std::string& word, std::string* key, std::string* value) {
    // Only the first "=" splits: "a=b=c" gives "a" and "b=c", "a=" gives an empty value, and "=x"
    // is refused.
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    *key = word.substr(0, eq);
    *value = word.substr(eq + 1);
    return true;
}

std::string scenarioPath(const ScenarioCommand& command, const std::string& path) {
    // The folder is empty when the scenario was named without one; the path is then relative to
    // the working directory.
    if (path.empty() || path[0] == '/' || command.baseDir.empty())
        return path;
    return command.baseDir + "/" + path;
}

bool splitScenarioLine(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                // A backslash escapes only a quote or another backslash; before other characters
                // it is kept, so "C:\dir" stays as written.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) {
                *error = "unclosed quote";
                return false;
            }
        } else {
            // Quotes have a meaning only at the start of a word: a"b is one word with the quote in
            // it.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words->push_back(std::move(word));
    }
    return true;
}

bool runScenario(std::istream& in, const std::string& fileName, const std::string& baseDir,
                 std::string* error) {
    const Registry& r = registry();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::vector<std::string> words;
        std::string why;
        if (!splitScenarioLine(line, &words, &why)) {
            *error = fileName + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        const auto it = r.byName.find(words[0]);
        if (it == r.byName.end()) {
            *error = fileName + ":" + std::to_string(number) + ": unknown command \"" + words[0] + "\"";
            return false;
        }
        ScenarioCommand command;
        command.args.assign(words.begin() + 1, words.end());
        // For a line of two blanks, echo, two blanks and "a b", the name starts at 2 and ends at
        // 6, and the rest starts at 8 with its quotes kept.
        const size_t nameEnd = line.find_first_of(" \t", start);
        if (nameEnd != std::string::npos) {
            const size_t restStart = line.find_first_not_of(" \t", nameEnd);
            if (restStart != std::string::npos)
                command.rest = line.substr(restStart);
        }
        command.baseDir = baseDir;
        command.line = number;
        // Copied: a handler may register commands.
        const ScenarioHandler handler = r.entries[it->second].handler;
        if (!handler(command, &why)) {
            *error = fileName + ":" + std::to_string(number) + ": " + words[0] + ": " + why;
            return false;
        }
    }
    return true;
}

std::string scenarioUsage() {
    std::string text;
    for (const Entry& e : registry().entries)
        text += "  " + e.usage + "\n";
    return text;
}

} // namespace zulhost
