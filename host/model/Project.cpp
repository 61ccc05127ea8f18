/*
 * Holds a project's state in memory: elements, undo steps, alert answers, handed-out handles and
 * debug output, along with the text forms of identifiers and type names. Elements are reached by
 * guid, by optional name and in creation order through three containers that addElement and
 * removeElement change together. Undo steps stay in one list, and a second list holds the
 * positions of those still open, innermost last. The debug sink is a plain function, so it reaches
 * the project through the single instance that current() keeps.
 */
#include "Project.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "GSRootControl.hpp"

namespace zulhost {

size_t GuidHash::operator()(const Guid& g) const noexcept {
    UInt64 a = 0;
    UInt64 b = 0;
    std::memcpy(&a, g.data(), 8);
    std::memcpy(&b, g.data() + 8, 8);
    // Multiplying one half first keeps two equal halves from cancelling out, as they would in a
    // plain xor.
    return std::hash<UInt64>()(a ^ (b * 0x9E3779B97F4A7C15ull));
}

std::string guidText(const Guid& guid) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < guid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[guid[i] >> 4];
        text += hex[guid[i] & 0x0F];
    }
    return text;
}

// Accepts digits of either case and writes `guid` only after the whole text has passed, so a
// failure leaves the caller's value alone.
bool parseGuid(const std::string& text, Guid* guid) {
    if (text.size() != 36)
        return false;
    Guid out{};
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        // These are the dash positions in the 36 characters. The groups between them have even
        // lengths, so reading digits in pairs never crosses a dash, and exactly 16 bytes result.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            const char c = text[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        out[byte++] = static_cast<UInt8>(value);
    }
    *guid = out;
    return true;
}

bool isNullGuid(const Guid& guid) {
    for (UInt8 b : guid) {
        if (b != 0)
            return false;
    }
    return true;
}

namespace {

struct TypeName {
    Int32 type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {ElemType::Wall, "wall"},         {ElemType::Slab, "slab"},     {ElemType::Roof, "roof"},
    {ElemType::Shell, "shell"},       {ElemType::Object, "object"}, {ElemType::Label, "label"},
    {ElemType::SectElem, "sectelem"},
};

} // namespace

std::string elemTypeName(Int32 type) {
    for (const TypeName& t : kTypeNames) {
        if (t.type == type)
            return t.name;
    }
    return "type" + std::to_string(type);
}

bool elemTypeFromName(const std::string& name, Int32* type) {
    for (const TypeName& t : kTypeNames) {
        if (name == t.name) {
            *type = t.type;
            return true;
        }
    }
    // Takes back the fallback form of elemTypeName with one to three digits: "type12" gives 12,
    // while "type1234" is refused. The length limit also keeps stoi within range.
    if (name.size() > 4 && name.compare(0, 4, "type") == 0 &&
        name.find_first_not_of("0123456789", 4) == std::string::npos && name.size() < 8) {
        *type = std::stoi(name.substr(4));
        return true;
    }
    return false;
}

Project& Project::current() {
    static Project project;
    return project;
}

// The object itself stays in place, so references from current() remain valid, but pointers to its
// elements do not.
void Project::reset() {
    *this = Project();
}

bool Project::isRegistered(Int32 number) const {
    for (const MenuRegistration& m : menus) {
        if (m.number == number)
            return true;
    }
    return false;
}

GSErrCode Project::chooseMenu(Int16 number, Int32 item, GSErrCode missing) const {
    const auto it = handlers.find(number);
    // An entry may exist and hold an empty function, which would throw if called.
    if (it == handlers.end() || !it->second)
        return missing;
    // Copied: the handler may change the project's handlers while it runs.
    const MenuHandler handler = it->second;
    return handler(number, item);
}

void Project::forgetAddOn() {
    menus.clear();
    handlers.clear();
}

// The pointer stays good while other elements come and go, since the map does not move its nodes;
// removing this element or resetting the project ends it.
Element* Project::findElement(const Guid& guid) {
    const auto it = elements_.find(guid);
    return it == elements_.end() ? nullptr : &it->second;
}

const Element* Project::findElement(const Guid& guid) const {
    const auto it = elements_.find(guid);
    return it == elements_.end() ? nullptr : &it->second;
}

Element* Project::findElementByName(const std::string& name) {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : findElement(it->second);
}

Guid Project::newGuid() {
    Guid g{};
    // A loaded or added element may already use a guid of this pattern, so the counter moves on
    // until one is free.
    do {
        const UInt64 n = ++guidCounter_;
        // A fixed prefix marks the host's own guids; the counter fills the last bytes.
        g = Guid{0x5A, 0x48, 0x53, 0x54, 0x00, 0x01, 0x40, 0x00, 0x80, 0x00};
        // The lowest byte goes last: a counter of 258 puts 1 in byte 14 and 2 in byte 15.
        for (int i = 0; i < 6; ++i)
            g[15 - i] = static_cast<UInt8>(n >> (8 * i));
    } while (elements_.count(g) != 0);
    return g;
}

// All checks come before the first change to the containers, so a refused element leaves no trace
// in them. `error` may be null.
bool Project::addElement(Element element, std::string* error) {
    if (isNullGuid(element.guid))
        element.guid = newGuid();
    if (elements_.count(element.guid) != 0) {
        if (error != nullptr)
            *error = "guid " + guidText(element.guid) + " is taken";
        return false;
    }
    // Unnamed elements stay out of the name map, so any number of them can exist.
    if (!element.name.empty() && byName_.count(element.name) != 0) {
        if (error != nullptr)
            *error = "element name \"" + element.name + "\" is taken";
        return false;
    }
    if (databases.find(element.database) == nullptr) {
        if (error != nullptr)
            *error = "no database " + std::to_string(element.database);
        return false;
    }
    if (!element.name.empty())
        byName_[element.name] = element.guid;
    order_.push_back(element.guid);
    // The key is copied because the same emplace call moves the element away.
    const Guid guid = element.guid;
    elements_.emplace(guid, std::move(element));
    return true;
}

bool Project::removeElement(const Guid& guid) {
    const auto it = elements_.find(guid);
    if (it == elements_.end())
        return false;
    // The name has to be dropped while the iterator is still valid, before the element is erased.
    if (!it->second.name.empty())
        byName_.erase(it->second.name);
    elements_.erase(it);
    std::erase(order_, guid);
    std::erase(selection, guid);
    return true;
}

// The answer is a position in undoSteps, which later steps do not shift because they are appended.
size_t Project::openStep(const std::string& name, bool session) {
    UndoStep step;
    step.name = name;
    step.session = session;
    step.open = true;
    undoSteps.push_back(std::move(step));
    openSteps_.push_back(undoSteps.size() - 1);
    return undoSteps.size() - 1;
}

void Project::closeStep(size_t index, GSErrCode result) {
    // Closing a step twice, or one that does not exist, does nothing, so the first result stands.
    if (index >= undoSteps.size() || !undoSteps[index].open)
        return;
    undoSteps[index].open = false;
    undoSteps[index].result = result;
    // Erased by value, not popped, so steps may close in any order: with 0, 1 and 2 open, closing
    // 1 leaves 2 innermost.
    std::erase(openSteps_, index);
}

long Project::openSession() const {
    // Searches from the innermost step outwards, so a session is found even when a command is open
    // inside it.
    for (size_t i = openSteps_.size(); i-- > 0;) {
        if (undoSteps[openSteps_[i]].session)
            return static_cast<long>(openSteps_[i]);
    }
    return -1;
}

void Project::noteChange(const std::string& change) {
    if (!openSteps_.empty())
        undoSteps[openSteps_.back()].changes.push_back(change);
}

// Reads the whole file but resumes where the last finished line ended. After "a\nbc" only "a" is
// taken and the offset is 2; once the line break follows, the next read takes "bc". A file that
// cannot be opened changes nothing.
void Project::takeOpenRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    if (all.size() < openRecordOffset_)
        openRecordOffset_ = 0; // the file was started anew
    size_t pos = openRecordOffset_;
    while (true) {
        const size_t end = all.find('\n', pos);
        if (end == std::string::npos)
            break; // a line not finished yet is taken at the next read
        openCalls.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    openRecordOffset_ = pos;
}

// Each scripted answer serves one alert; the fallback applies once they are used up.
Int32 Project::takeAlertAnswer(Int32 fallback) {
    if (alertAnswers.empty())
        return fallback;
    const Int32 answer = alertAnswers.front();
    alertAnswers.pop_front();
    return answer;
}

void Project::noteHandedOut(const std::string& call, const std::string& what, GSConstPtr const* handle) {
    if (handle == nullptr)
        return;
    // The serial is noted along with the address so that leaks can later check that the address
    // still belongs to the same handle.
    handedOut.push_back(HandedOut{call, what, handle, GSRootControl::HandleSerial(handle)});
}

std::vector<HandedOut> Project::leaks() const {
    std::vector<HandedOut> live;
    for (const HandedOut& h : handedOut) {
        // An address whose serial has changed is not reported, and neither is a handle that had
        // serial 0 when it was noted.
        if (h.serial != 0 &&
            GSRootControl::HandleSerial(static_cast<GSConstPtr const*>(h.handle)) == h.serial)
            live.push_back(h);
    }
    return live;
}

namespace {

std::vector<std::FILE*>& debugCopies() {
    static std::vector<std::FILE*> copies;
    return copies;
}

void debugSink(const char* bytes, size_t length, void*) {
    std::string text(bytes, length);
    // An 8-bit host's debug output is text of its code page.
    if (GSRootControl::DefaultCharCode() != CC_UTF8)
        text =
            GS::UniString(bytes, static_cast<USize>(length), CC_Default).ToCStr(0, MaxUSize, CC_UTF8).Get();
    Project::current().debugOutput += text;
    for (std::FILE* f : debugCopies()) {
        std::fwrite(text.data(), 1, text.size(), f);
        // Flushed after each piece, so the copies are up to date even if the program ends
        // abruptly.
        std::fflush(f);
    }
}

} // namespace

void captureDebugOutput(std::vector<std::FILE*> copies) {
    // Set before the sink is installed, so the first bytes already reach the copies. The files
    // remain the caller's to close.
    debugCopies() = std::move(copies);
    GSRootControl::SetDebugSink(&debugSink, nullptr);
}

void releaseDebugOutput() {
    // The sink goes first, so that no output arrives while the list is being cleared.
    GSRootControl::SetDebugSink(nullptr, nullptr);
    debugCopies().clear();
}

} // namespace zulhost
