/*
 * Reads a line-based text file of string lists and menus into a module, and answers lookups from
 * it by number. OpenResourceModule feeds the lines in order to a Parser, which keeps track of the
 * open block and stores results in the module; finish must follow the last line to catch a block
 * left open. The first error abandons the whole module, so callers get a complete one or null. The
 * caller owns the module until CloseResourceModule, and the pointers given by the Find functions
 * point into it and end with it.
 */
#include "GSRoot.hpp"
#include "GSRootControl.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace GS {

// A parsed resource file: string lists and menus by number.
class ResourceModule {
public:
    std::unordered_map<Int32, std::vector<std::string>> strings;
    std::unordered_map<Int32, GSRootControl::MenuResource> menus;
};

} // namespace GS

namespace {

// Most menus that one "menu N..M" statement may stand for.
constexpr Int64 MaxMenuRange = 10000;

// The carriage return counts as blank because the file is opened in binary mode, where lines
// ending in CR LF keep their CR.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A quoted text with \" and \\, and nothing after the closing quote.
bool parseQuoted(const std::string& s, std::string* out) {
    // The length check rejects a lone quote and also protects front() from an empty string.
    if (s.size() < 2 || s.front() != '"')
        return false;
    out->clear();
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\'))
                return false;
            *out += s[++i];
        } else if (c == '"') {
            // The first unescaped quote must be the last character: "a\"b" gives a"b, while "a" x
            // is refused.
            return i + 1 == s.size();
        } else {
            *out += c;
        }
    }
    return false;
}

bool parseNumber(const std::string& s, Int64* out) {
    // Digits only, so signs and blanks are refused. At most nine digits keeps the value at or
    // below 999999999, which fits Int32.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9)
        return false;
    *out = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

// "N" or "N..M".
bool parseRange(const std::string& s, Int64* first, Int64* last) {
    // No blanks are allowed around the dots. "100..103" gives 100 and 103, both included; a single
    // "100" gives 100 twice.
    const size_t dots = s.find("..");
    if (dots == std::string::npos) {
        if (!parseNumber(s, first))
            return false;
        *last = *first;
        return true;
    }
    return parseNumber(s.substr(0, dots), first) && parseNumber(s.substr(dots + 2), last) &&
           *first <= *last && *last - *first < MaxMenuRange;
}

std::string expandGroup(const std::string& title, Int32 resID) {
    const std::string key = "{group}";
    std::string out = title;
    // The last two decimal digits of the number, without padding: for resID 32105, "Layer {group}"
    // becomes "Layer 5".
    const std::string group = std::to_string(resID % 100);
    // The search resumes after the inserted digits, so replaced text is not scanned again.
    for (size_t pos = out.find(key); pos != std::string::npos; pos = out.find(key, pos + group.size()))
        out.replace(pos, key.size(), group);
    return out;
}

// A state machine over lines. Blocks do not nest: a "strings" or "menu" statement is accepted only
// at top level, and "end" returns there. After a failed line the module may be partly filled, so
// parsing must stop and the module be dropped.
class Parser {
public:
    explicit Parser(GS::ResourceModule& module) : module_(module) {}

    bool line(const std::string& raw, int number, std::string* error) {
        number_ = number;
        // Tested on the untrimmed line, so only a "#" in the first column starts a comment.
        if (!raw.empty() && raw[0] == '#')
            return true;
        const std::string text = trim(raw);
        if (text.empty())
            return true;
        const size_t blank = text.find_first_of(" \t");
        // Splits at the first blank: item "Open file" gives the word item and the rest "Open file"
        // with its quotes. Without a blank the whole text is the word.
        const std::string word = text.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : trim(text.substr(blank));
        switch (block_) {
        case Block::None:
            return topLevel(word, rest, error);
        case Block::Strings:
            return stringItem(text, word, rest, error);
        case Block::Menu:
            return menuLine(word, rest, error);
        }
        return fail(error, "unknown state");
    }

    bool finish(std::string* error) {
        // Reported with the number of the last line read, since number_ keeps its value from the
        // last call of line.
        if (block_ != Block::None)
            return fail(error, "missing \"end\" at the end of the file");
        return true;
    }

private:
    enum class Block { None, Strings, Menu };

    bool fail(std::string* error, const std::string& what) {
        if (error != nullptr)
            *error = "line " + std::to_string(number_) + ": " + what;
        return false;
    }

    bool topLevel(const std::string& word, const std::string& rest, std::string* error) {
        if (word == "strings") {
            Int64 id = 0;
            if (!parseNumber(rest, &id) || id > 0x7FFFFFFF)
                return fail(error, "bad string list number");
            if (module_.strings.count(static_cast<Int32>(id)) != 0)
                return fail(error, "string list " + rest + " defined twice");
            listID_ = static_cast<Int32>(id);
            // Creates the entry at once, so a list without items can still be found and a second
            // definition of its number is refused.
            module_.strings[listID_];
            block_ = Block::Strings;
            return true;
        }
        if (word == "menu") {
            Int64 first = 0;
            Int64 last = 0;
            if (!parseRange(rest, &first, &last) || last > 0x7FFFFFFF)
                return fail(error, "bad menu number or range");
            // The whole range is checked before the block opens. No other menu can be stored until
            // this block ends, so the check still holds when "end" writes the entries.
            for (Int64 id = first; id <= last; ++id) {
                if (module_.menus.count(static_cast<Int32>(id)) != 0)
                    return fail(error, "menu " + std::to_string(id) + " defined twice");
            }
            menuFirst_ = first;
            menuLast_ = last;
            // Left over from the previous menu block; without clearing, its title and items would
            // leak into this one.
            title_.clear();
            items_.clear();
            block_ = Block::Menu;
            return true;
        }
        return fail(error, "unknown statement \"" + word + "\"");
    }

    bool stringItem(const std::string& text, const std::string& word, const std::string& rest,
                    std::string* error) {
        // A bare end closes the list, while a quoted "end" is an ordinary item because its word
        // includes the quotes.
        if (word == "end" && rest.empty()) {
            block_ = Block::None;
            return true;
        }
        std::string item;
        // Parses the whole trimmed line rather than word and rest, as the quoted text may itself
        // contain blanks.
        if (!parseQuoted(text, &item))
            return fail(error, "a string item must be one quoted text");
        module_.strings[listID_].push_back(item);
        return true;
    }

    bool menuLine(const std::string& word, const std::string& rest, std::string* error) {
        std::string text;
        if (word == "end" && rest.empty()) {
            // The menus are created only here, once title and items are known. Each number in the
            // range gets its own copy of the items and a title expanded for that number.
            for (Int64 id = menuFirst_; id <= menuLast_; ++id) {
                GSRootControl::MenuResource menu;
                menu.resID = static_cast<Int32>(id);
                menu.title = expandGroup(title_, menu.resID);
                menu.items = items_;
                module_.menus[menu.resID] = std::move(menu);
            }
            block_ = Block::None;
            return true;
        }
        if (word == "title") {
            if (!parseQuoted(rest, &text))
                return fail(error, "title needs one quoted text");
            // A repeated title replaces the earlier one, whereas items add up in file order.
            title_ = text;
            return true;
        }
        if (word == "item") {
            if (!parseQuoted(rest, &text))
                return fail(error, "item needs one quoted text");
            items_.push_back(text);
            return true;
        }
        return fail(error, "unknown menu statement \"" + word + "\"");
    }

    // Not owned; the module must outlive the parser.
    GS::ResourceModule& module_;
    Block block_ = Block::None;
    int number_ = 0;
    Int32 listID_ = 0;
    // Int64, so that the loops over the range can step past the last number without overflow.
    Int64 menuFirst_ = 0;
    Int64 menuLast_ = 0;
    std::string title_;
    std::vector<std::string> items_;
};

} // namespace

namespace GSRootControl {

GSResModule OpenResourceModule(const char* path, std::string* error) {
    if (path == nullptr) {
        if (error != nullptr)
            *error = "no resource file path";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr)
            *error = std::string("cannot open resource file ") + path;
        return nullptr;
    }
    auto* module = new GS::ResourceModule;
    Parser parser(*module);
    std::string raw;
    int number = 0;
    std::string why;
    bool ok = true;
    // ok is tested before the read, so nothing is read after a failed line and why keeps the first
    // error.
    while (ok && std::getline(in, raw))
        ok = parser.line(raw, ++number, &why);
    if (ok)
        ok = parser.finish(&why);
    if (!ok) {
        if (error != nullptr)
            *error = std::string(path) + ": " + why;
        delete module;
        return nullptr;
    }
    return module;
}

void CloseResourceModule(GSResModule module) {
    delete module;
}

const MenuResource* FindMenu(GSResModule module, Int32 resID) {
    if (module == nullptr)
        return nullptr;
    const auto it = module->menus.find(resID);
    // The address stays valid while the module is open, since entries are added only during
    // parsing.
    return it == module->menus.end() ? nullptr : &it->second;
}

const std::vector<std::string>* FindStringList(GSResModule module, Int32 resID) {
    if (module == nullptr)
        return nullptr;
    const auto it = module->strings.find(resID);
    return it == module->strings.end() ? nullptr : &it->second;
}

} // namespace GSRootControl

// Strings are counted from 1: index 3 reads element 2, and 0 or anything past the list's size
// answers false. A null module or unknown list also answers false, and str is then left unchanged.
bool RSGetIndString_ParamAdapter(GS::UniString* str, GSResID resID, Int32 index, GSResModule module,
                                 const char*, Int32) {
    const std::vector<std::string>* list = GSRootControl::FindStringList(module, resID);
    if (str == nullptr || list == nullptr || index < 1 || static_cast<size_t>(index) > list->size())
        return false;
    *str = GS::UniString((*list)[static_cast<size_t>(index) - 1].c_str(), CC_UTF8);
    return true;
}
