// The request automaton's dispatching loop and its helpers. The loop is written once over
// any object that offers the automaton's state members, so that the automaton's own
// handlers and scripted ones run the very same steps.
#pragma once

#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/ReportLog.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace IPC_ZUL44_ {

// Length of the tag that precedes every request and answer.
inline constexpr size_t RequestTagLength = 9;
// The tag of every answer.
inline constexpr const char* AnswerTag = "purejson|";
inline constexpr const char* OkAnswer = "purejson|{\"command\":\"OK\"}";
inline constexpr const char* FailedAnswer = "purejson|{\"command\":\"FAILED\"}";
// Subtypes of the EXISTASK question.
inline constexpr const char* CompositionSubtype = "skladba";
inline constexpr const char* MaterialSubtype = "material";

// How deeply arrays and objects may nest in a request (the root object is level 1).
// Deeper requests are refused as invalid, so that no copy, comparison or writer of the
// JSON library recurses without bound over one.
inline constexpr unsigned MaxRequestDepth = 1000;

// The log label of a state code; nullptr for a state that logs nothing.
const char* stateLabel(int state);

// How many bytes of a message its "Downlink" log line can show: the log keeps no more.
inline constexpr size_t DownlinkShownBytes = ReportTextLimit - (sizeof "Downlink: " - 1);

// The JSON library's vector scans read whole aligned blocks of 16 bytes, up to 15 bytes past a
// text's zero byte: a text parsed in place has this much room after its end.
inline constexpr size_t InPlaceParsePadding = 16;

// A copy of `message` with that room after its end, to be parsed in place.
inline std::string paddedCopy(const std::string& message) {
    std::string copy;
    copy.reserve(message.size() + InPlaceParsePadding);
    copy = message;
    return copy;
}

// The text after the tag as one JSON object, parsed in place: the document's strings lie in
// `message`, whose bytes change (its room is grown by InPlaceParsePadding first, where it
// lacks it). False when it holds none, holds a zero byte (or nests too deep).
bool parseRequestInPlace(std::string& message, rapidjson::Document& request);
// The same over a copy of `message`; the document owns its strings.
bool parseRequest(const std::string& message, rapidjson::Document& request);
// True when no array or object in `value` lies deeper than `maxDepth` levels.
bool withinDepth(const rapidjson::Value& value, unsigned maxDepth);

// Classifies a request by its members (the IDDLE state).
int classifyRequest(const rapidjson::Document& request);

// Appends `bytes` as a JSON string: quotation mark, backslash and control characters
// escaped, every other byte as it is.
void appendJsonString(std::string& out, const char* bytes);
// The EXISTASK question for a subtype and a name.
std::string existAskText(const char* subtype, const char* name);
// The ASK state's question over `stack`: builds it from `document` (the request of the item
// on top), empties the stack and answers IDDLE; FAIL when the document holds no name.
int askName(std::vector<TSTATE_ITEM>& stack, rapidjson::Document& document, std::string& answer);

// Puts IDDLE on top of `stack`, unless an IDDLE item lies there already: the stack does not
// grow across answered requests.
void putIddleOnTop(std::vector<TSTATE_ITEM>& stack);
// Gives every document left on `stack` its own copy of its strings, so that none refers to
// the bytes of a message parsed in place.
void ownStrings(std::vector<TSTATE_ITEM>& stack);

// Copies `text` and its zero byte into a new block of host memory; false, with nothing handed
// out, when there is no memory for it.
bool handOutAnswer(const std::string& text, char*& answer, int& answerLength);

// Runs the states from the top of `stack` until one ends the request; true when the answer
// is to be sent.
template <typename Handlers>
bool runStates(Handlers& handlers, std::vector<TSTATE_ITEM>& stack, rapidjson::Document& request,
               std::string& answer) {
    for (;;) {
        const int state = stack.back().state;
        if (const char* label = stateLabel(state))
            WriteReport("%s", label);
        int next = FAIL;
        switch (state) {
        case IDDLE:
            next = handlers.onIddle(request, answer);
            stack.emplace_back(next, std::move(request));
            break;
        case COMPOSITION: {
            API_AttributeIndex compositeIndex = 0;
            next = handlers.onComposition(stack.back().document, compositeIndex);
            if (next != ASK)
                stack.pop_back();
            stack.emplace_back(next);
            break;
        }
        case APPLY_COMPOSITION:
            next = handlers.onApplyComposition(stack.back().document);
            if (next != ASK)
                stack.pop_back();
            stack.emplace_back(next);
            break;
        case MATERIAL:
            next = handlers.onMaterial(stack.back().document, answer);
            if (next != ASK)
                stack.pop_back();
            stack.emplace_back(next);
            break;
        case OBJECT:
            next = handlers.onObject(stack.back().document, answer);
            stack.pop_back();
            stack.emplace_back(next);
            break;
        case DETAIL:
            next = handlers.onDetail(stack.back().document, answer);
            stack.pop_back();
            if (next == REPLY_NOW) {
                putIddleOnTop(stack);
                return true;
            }
            stack.emplace_back(next);
            break;
        case ASK: {
            stack.pop_back();
            rapidjson::Document none;
            next = handlers.onAskName(stack.empty() ? none : stack.back().document, answer);
            stack.emplace_back(next);
            return true;
        }
        case END:
            answer = OkAnswer;
            stack.pop_back();
            putIddleOnTop(stack);
            return true;
        case FAIL:
            answer = FailedAnswer;
            stack.clear();
            stack.emplace_back(IDDLE);
            return false;
        default:
            WriteReport("DEFAULT - weird!");
            return true;
        }
    }
}

// One request through the automaton: parse, run the states, hand out the answer, log. The
// message is parsed in place: its bytes change.
template <typename Handlers>
bool dispatchRequestInPlace(Handlers& handlers, std::vector<TSTATE_ITEM>& stack, std::string& message,
                            char*& answer, int& answerLength) {
    // What the log shows of the message, taken before the parse changes its bytes.
    const std::string shown = message.substr(0, DownlinkShownBytes);
    rapidjson::Document request;
    if (!parseRequestInPlace(message, request)) {
        WriteReport("Error: Invalid JSON have been recieved.");
        return false;
    }
    if (stack.empty()) {
        WriteReport("Error: Stack is empty.");
        return false;
    }
    std::string text;
    bool goOn = runStates(handlers, stack, request, text);
    ownStrings(stack);
    if (!handOutAnswer(text, answer, answerLength)) {
        // No answer can be sent: the request fails as a refused one does.
        WriteReport("Error: No memory for the answer.");
        stack.clear();
        stack.emplace_back(IDDLE);
        goOn = false;
    }
    WriteReport("Uplink: %s", text.c_str());
    WriteReport("Downlink: %s.", shown.c_str());
    return goOn;
}

// The same over a copy of the message, which stays as it is.
template <typename Handlers>
bool dispatchRequest(Handlers& handlers, std::vector<TSTATE_ITEM>& stack, const std::string& message,
                     char*& answer, int& answerLength) {
    std::string copy = paddedCopy(message);
    return dispatchRequestInPlace(handlers, stack, copy, answer, answerLength);
}

} // namespace IPC_ZUL44_
