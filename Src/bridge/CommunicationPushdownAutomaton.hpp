// The request automaton: classifies each browser request, keeps a stack of states across
// requests and sessions, calls the request handlers and makes the answer.
#pragma once

#include "ACAPinc.h"
#include "catalog/CatalogRecords.hpp"
#include "ifc/IFCParameters.hpp"
#include "shell/ToString.hpp"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace IPC_ZUL44_ {

// The text that a default string stream writes for the value.
template <typename T> std::string toString(const T& value) {
    return ::toString(value);
}

// State codes.
enum TSTATE : int {
    IDDLE = 0,
    COMPOSITION = 2,
    DETAIL = 3,
    OBJECT = 4,
    MATERIAL = 5,
    ASK = 6,
    APPLY_COMPOSITION = 7,
    FAIL = 8,
    END = 9,
    REPLY_NOW = 10,
};

// One item of the stack: a state code and its document (the request, for the state that
// IDDLE chose; null otherwise). Copies deep-copy the document into their own allocator.
struct TSTATE_ITEM {
    TSTATE_ITEM(int state, rapidjson::Document&& document);
    explicit TSTATE_ITEM(int state);
    TSTATE_ITEM(const TSTATE_ITEM& other);
    TSTATE_ITEM& operator=(const TSTATE_ITEM& other);
    TSTATE_ITEM(TSTATE_ITEM&& other) noexcept = default;
    TSTATE_ITEM& operator=(TSTATE_ITEM&& other) noexcept = default;

    int state;
    rapidjson::Document document;
};

class CommunicationPushdownAutomaton {
public:
    CommunicationPushdownAutomaton();
    ~CommunicationPushdownAutomaton();
    CommunicationPushdownAutomaton(const CommunicationPushdownAutomaton&) = delete;
    CommunicationPushdownAutomaton& operator=(const CommunicationPushdownAutomaton&) = delete;

    // One request, its 9-character tag included. True: write `answer` (a block of host
    // memory of `answerLength` bytes, its zero byte included, freed with GS_free) and go on;
    // false: the request is refused and the session ends.
    bool operator()(const std::string& message, char*& answer, int& answerLength);
    // The same, parsing the message in place without a copy: its bytes change.
    bool answerInPlace(std::string& message, char*& answer, int& answerLength);

    // Dispatcher states.
    int onIddle(rapidjson::Document& request, std::string& answer);
    int onAskName(rapidjson::Document& document, std::string& answer);

    // Request handlers.
    int onComposition(rapidjson::Document& document, API_AttributeIndex& compositeIndex);
    int onApplyComposition(rapidjson::Document& document);
    int onMaterial(const rapidjson::Value& material, std::string& answer);
    int onDetail(const rapidjson::Value& request, std::string& answer);
    int onObject(const rapidjson::Value& request, std::string& answer);

    // The composition's non-graphical data; values missing or of another kind keep their
    // defaults and flags.
    static TIFCParameters ParseIFCParameters(const rapidjson::Document& request);

    // Attribute lookup and creation.
    bool searchForSt(API_AttrTypeID type, const char* name, API_AttributeIndex& index) const;
    bool createEmptyFill(API_AttributeIndex& index);
    bool createSurface(const char* name, const TCOLOR& color, API_AttributeIndex& index);
    // The composite structure of the layers: 1 created (its index in `index`), 0 the name is
    // taken, 2 error.
    int createCompositeWallAttr(const std::vector<double>& thicknesses, const GS::UniString& name,
                                const std::vector<TBASICLAYER_INFO>& layers, API_AttributeIndex& index,
                                short useFlags);
    int createBuildingMaterial(const GS::UniString& name, API_AttributeIndex fillIndex, short pen,
                               API_AttributeIndex surfaceIndex, const TMATERIAL_PROPS& props,
                               const TTHERMAL_PROPS& thermal);

    // The stack, as tests and diagnostics see it.
    size_t stackDepth() const { return stack_.size(); }
    int topState() const { return stack_.empty() ? -1 : stack_.back().state; }

private:
    std::vector<TSTATE_ITEM> stack_;
};

} // namespace IPC_ZUL44_
