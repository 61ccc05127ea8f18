// The scenario language of the host program: one command per line, "#" starts a comment
// line, words separated by blanks, a word in double quotes may hold blanks (with escaped
// quotes and backslashes inside). Commands come from a registry, so each domain adds its own.
#pragma once

#include "GSRoot.hpp"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zulhost {

struct ScenarioCommand {
    std::vector<std::string> args; // the words after the command's name
    std::string rest;              // the line after the command's name, as written
    std::string baseDir;           // the scenario file's folder, for relative paths
    int line = 0;
};

// Answers false with an error text when the command is wrong or fails; that ends the run.
using ScenarioHandler = std::function<bool(const ScenarioCommand& command, std::string* error)>;

// `usage` is one line for --help, e.g. "pen <index> <#RRGGBB>   makes a pen".
void registerScenarioCommand(const std::string& name, const std::string& usage, ScenarioHandler handler);

// Helpers for handlers.
bool parseInt(const std::string& text, Int32* value);
// "key=value" words; false for a word without "=".
bool splitOption(const std::string& word, std::string* key, std::string* value);
// A path of the scenario: absolute as it stands, else under the scenario's folder.
std::string scenarioPath(const ScenarioCommand& command, const std::string& path);

// Splits one line into words; false with an error text for an unclosed quote.
bool splitScenarioLine(const std::string& line, std::vector<std::string>* words, std::string* error);

// Runs every line; stops at the first failing one, with "<file>:<line>: <error>".
bool runScenario(std::istream& in, const std::string& fileName, const std::string& baseDir,
                 std::string* error);

// The registered commands' usage lines, in registration order.
std::string scenarioUsage();

} // namespace zulhost
