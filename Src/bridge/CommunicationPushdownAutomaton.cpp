/*
 * Supplies the steps that the dispatching loop runs for each request, over a stack that outlives
 * the request. An IDDLE item on top has the request classified; the loop pushes the resulting code
 * together with the request's document, and the handlers read the document from there. A handler
 * that needs to put a question to the browser leads to ASK, which looks at the item beneath to
 * choose the wording. The finished answer text is then copied into host memory for the caller.
 */
#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/JsonLookup.hpp"
#include "bridge/RequestDispatch.hpp"
#include "shell/ReportLog.hpp"
#include "TextForm.hpp"

#include "GSRoot.hpp"

#include <cstdio>
#include <cstring>
#include <utility>

namespace IPC_ZUL44_ {

TSTATE_ITEM::TSTATE_ITEM(int state, rapidjson::Document&& document)
    : state(state), document(std::move(document)) {}

// The document stays JSON null, which putIddleOnTop requires of an item it reuses.
TSTATE_ITEM::TSTATE_ITEM(int state) : state(state) {}

TSTATE_ITEM::TSTATE_ITEM(const TSTATE_ITEM& other) : state(other.state) {
    // CopyFrom shares strings that the source merely refers to, as after a parse in place; such a
    // copy depends on the message's bytes until ownStrings has run.
    document.CopyFrom(other.document, document.GetAllocator());
}

TSTATE_ITEM& TSTATE_ITEM::operator=(const TSTATE_ITEM& other) {
    if (this != &other) {
        state = other.state;
        // The copy gets a fresh allocator and takes it along in the move. Copying straight into
        // the old document would keep the replaced values' memory in its pool.
        rapidjson::Document copy;
        copy.CopyFrom(other.document, copy.GetAllocator());
        document = std::move(copy);
    }
    return *this;
}

const char* stateLabel(int state) {
    switch (state) {
    case IDDLE:
        return "IDDLE";
    case COMPOSITION:
        return "COMPOSITION";
    case DETAIL:
        return "DETAIL";
    case OBJECT:
        return "OBJECT";
    case MATERIAL:
        return "MATERIAL";
    case ASK:
        return "ASK";
    case FAIL:
        return "FAIL";
    case END:
        return "END";
    // APPLY_COMPOSITION and REPLY_NOW end here too, so the loop writes no label for them.
    default:
        return nullptr;
    }
}

bool withinDepth(const rapidjson::Value& value, unsigned maxDepth) {
    // Depth-first over an explicit stack: the value and its level.
    std::vector<std::pair<const rapidjson::Value*, unsigned>> pending;
    pending.emplace_back(&value, 1u);
    while (!pending.empty()) {
        const auto [current, level] = pending.back();
        pending.pop_back();
        if (current->IsArray()) {
            if (level > maxDepth)
                return false;
            for (const auto& element : current->GetArray())
                if (element.IsArray() || element.IsObject())
                    pending.emplace_back(&element, level + 1);
        } else if (current->IsObject()) {
            if (level > maxDepth)
                return false;
            for (const auto& member : current->GetObject())
                if (member.value.IsArray() || member.value.IsObject())
                    pending.emplace_back(&member.value, level + 1);
        }
    }
    return true;
}

void putIddleOnTop(std::vector<TSTATE_ITEM>& stack) {
    // After a served request [IDDLE, END] is popped to [IDDLE], and nothing is added.
    if (stack.empty() || stack.back().state != IDDLE || !stack.back().document.IsNull())
        stack.emplace_back(IDDLE);
}

namespace {

// Null stands for a missing member, a member of another kind and a parent that is no object, so
// lookups can be chained without FindMember meeting a non-object.
const rapidjson::Value* objectMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject())
        return nullptr;
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsObject())
        return nullptr;
    return &it->value;
}

} // namespace

// The order of the tests decides: insertDwg wins over a gsm member, and both win over the type.
// MATERIAL is the default for a missing or different type, even when thicknesses are present.
int classifyRequest(const rapidjson::Document& request) {
    const rapidjson::Value* data = objectMember(request, "data");
    if (data == nullptr) {
        WriteReport("Json is invalid.");
        return FAIL;
    }
    // A non-null data proves that the request is an object, which the FindMember calls below need.
    const rapidjson::Value* command = nullptr;
    if (const auto it = request.FindMember("command"); it != request.MemberEnd() && it->value.IsString())
        command = &it->value;
    if (command != nullptr && textEquals(*command, "insertDwg", true))
        return DETAIL;
    if (const rapidjson::Value* pluginData = objectMember(*data, "plugin_data"))
        if (const rapidjson::Value* archicad = objectMember(*pluginData, "archicad"))
            if (archicad->HasMember("gsm"))
                return OBJECT;

    const auto type = request.FindMember("type");
    if (type == request.MemberEnd() || !type->value.IsString() || !textEquals(type->value, "skladby", false))
        return MATERIAL;

    const auto thicknesses = data->FindMember("MaterialsThicknesses");
    if (thicknesses != data->MemberEnd() && thicknesses->value.IsArray() && command != nullptr) {
        if (textEquals(*command, "insert", true))
            return COMPOSITION;
        if (textEquals(*command, "apply", true))
            return APPLY_COMPOSITION;
    }
    WriteReport("Missing MaterialsThicknesses");
    return FAIL;
}

void appendJsonString(std::string& out, const char* bytes) {
    out += '"';
    for (const char* p = bytes; *p != '\0'; ++p) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall into the
        // control range below.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

std::string existAskText(const char* subtype, const char* name) {
    std::string text = AnswerTag;
    text += "{\"command\":\"EXISTASK\",\"subtype\":";
    appendJsonString(text, subtype);
    text += ",\"data\":{\"name\": ";
    appendJsonString(text, name);
    text += "}}";
    return text;
}

int askName(std::vector<TSTATE_ITEM>& stack, rapidjson::Document& document, std::string& answer) {
    WriteReport("onAskName");
    const rapidjson::Value* data = objectMember(document, "data");
    if (data == nullptr)
        return FAIL;
    const auto nazev = data->FindMember("nazev");
    if (nazev == data->MemberEnd() || !nazev->value.IsString())
        return FAIL;

    // The loop has already popped ASK, so the top is the state that asked: [IDDLE, COMPOSITION]
    // gives the composition subtype.
    const int asking = stack.empty() ? IDDLE : stack.back().state;
    const char* subtype =
        asking == COMPOSITION || asking == APPLY_COMPOSITION ? CompositionSubtype : MaterialSubtype;

    const GS::UniString name = Build::ReencodeText(GS::UniString(nazev->value.GetString(), CC_Default));
    // The converted text is a temporary that lasts until this statement ends; existAskText copies
    // its bytes before that.
    answer = existAskText(subtype, name.ToCStr(0, MaxUSize, CC_Default).Get());

    // Cleared last, because document can belong to the top item and nazev points into it. The loop
    // then pushes the returned IDDLE, leaving one item.
    stack.clear();
    return IDDLE;
}

bool handOutAnswer(const std::string& text, char*& answer, int& answerLength) {
    // The zero byte counts: OkAnswer has 25 characters and gives 26, an empty text gives 1.
    const size_t length = text.size() + 1;
    char* block = static_cast<char*>(GS_realloc(nullptr, length));
    if (block == nullptr) {
        answer = nullptr;
        answerLength = 0;
        return false;
    }
    std::memcpy(block, text.c_str(), length);
    answer = block;
    answerLength = static_cast<int>(length);
    return true;
}

CommunicationPushdownAutomaton::CommunicationPushdownAutomaton() {
    // The loop reads the top without a test, and a request that meets an empty stack is refused.
    stack_.emplace_back(IDDLE);
}

CommunicationPushdownAutomaton::~CommunicationPushdownAutomaton() {
    while (!stack_.empty())
        stack_.pop_back();
}

bool CommunicationPushdownAutomaton::operator()(const std::string& message, char*& answer,
                                                int& answerLength) {
    return dispatchRequest(*this, stack_, message, answer, answerLength);
}

bool CommunicationPushdownAutomaton::answerInPlace(std::string& message, char*& answer, int& answerLength) {
    return dispatchRequestInPlace(*this, stack_, message, answer, answerLength);
}

int CommunicationPushdownAutomaton::onIddle(rapidjson::Document& request, std::string&) {
    // The request is only read here, since the loop moves it into the new item afterwards.
    return classifyRequest(request);
}

int CommunicationPushdownAutomaton::onAskName(rapidjson::Document& document, std::string& answer) {
    return askName(stack_, document, answer);
}

} // namespace IPC_ZUL44_
