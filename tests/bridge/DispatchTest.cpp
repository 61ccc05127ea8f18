// The dispatching loop with handlers whose results the test chooses: what each state code
// does to the answer, the stack and the log.
#include "TextSupport.hpp"
#include "HostFixture.hpp"

#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "bridge/RequestDispatch.hpp"
#include "shell/ReportLog.hpp"

#include "GSRoot.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace IPC_ZUL44_;

// Handlers that answer what the test tells them; IDDLE and ASK are the automaton's own.
struct ScriptedHandlers {
    // Shared state: operator() hands this stack to the dispatcher and onAskName hands the same one
    // to askName, so both change one stack, which the tests inspect afterwards.
    std::vector<TSTATE_ITEM> stack;
    std::map<int, int> results; // the state whose handler runs -> the code it returns
    std::string detailText;     // what onDetail leaves in the answer text
    std::vector<std::string> seenNames;

    int iddleResult = -1; // what onIddle returns instead of the classification, when set

    // A dispatch needs a state to start from: with nothing on the stack it refuses at once, as
    // EmptyStackRefusesBeforeAnyState shows.
    ScriptedHandlers() { stack.emplace_back(IDDLE); }

    // At -1 the real classifyRequest picks the state from the request; 0 or more skips it and
    // becomes the next code directly.
    int onIddle(rapidjson::Document& request, std::string&) {
        return iddleResult >= 0 ? iddleResult : classifyRequest(request);
    }
    // Runs the real askName instead of a scripted result, so the EXISTASK answers and the stack
    // after a question are the automaton's own work.
    int onAskName(rapidjson::Document& document, std::string& answer) {
        return askName(stack, document, answer);
    }
    // The index is set before the code is looked up, so the caller finds a value in it whichever
    // result the test chose.
    int onComposition(rapidjson::Document& document, API_AttributeIndex& index) {
        index = 7;
        return handle(COMPOSITION, document);
    }
    int onApplyComposition(rapidjson::Document& document) { return handle(APPLY_COMPOSITION, document); }
    int onMaterial(const rapidjson::Value& request, std::string&) { return handle(MATERIAL, request); }
    int onObject(const rapidjson::Value& request, std::string&) { return handle(OBJECT, request); }
    // Writes the answer text before the code is known. REPLY_NOW and an unknown code send that
    // text on, while END and FAIL are expected to put their own answers in its place.
    int onDetail(const rapidjson::Value& request, std::string& answer) {
        answer = detailText;
        return handle(DETAIL, request);
    }

    // Common end of the scripted handlers. A state the test did not script gives FAIL, so a
    // request that reaches an unexpected handler is refused.
    int handle(int state, const rapidjson::Value& request) {
        // Gives lines such as "handler 5" for MATERIAL, by which the expected logs show which
        // handler ran and at what point.
        WriteReport("handler %d", state);
        // HasMember may only be asked of an object, hence the IsObject test first; a "data" member
        // has to be an object as well.
        if (request.IsObject() && request.HasMember("data") && request["data"].HasMember("nazev"))
            seenNames.push_back(request["data"]["nazev"].GetString());
        // find leaves the map as it is, where operator[] would add a missing state with the code
        // 0.
        const auto it = results.find(state);
        return it == results.end() ? FAIL : it->second;
    }

    // Runs one message with this object as the handlers. A non-null answer belongs to the caller,
    // who frees it with GS_free.
    bool operator()(const std::string& message, char*& answer, int& length) {
        return dispatchRequest(*this, stack, message, answer, length);
    }
};

// The nine digits before the JSON belong to the message: the Downlink line is expected to repeat
// them. With neither a type nor a command, this request goes to MATERIAL.
const std::string MaterialRequest = R"(123456789{"data":{"nazev":"Beton"}})";
// For the type "skladby" the command decides: "insert" goes to COMPOSITION, "apply" below to
// APPLY_COMPOSITION.
const std::string InsertRequest =
    R"(123456789{"type":"skladby","command":"insert","data":{"nazev":"Stena","MaterialsThicknesses":[]}})";
const std::string ApplyRequest =
    R"(123456789{"type":"skladby","command":"apply","data":{"nazev":"Strop","MaterialsThicknesses":[]}})";
// Has no type or command either, but its plugin_data sends it to OBJECT instead of MATERIAL.
const std::string ObjectRequest =
    R"(123456789{"data":{"nazev":"Okno","plugin_data":{"archicad":{"gsm":"o.gsm"}}}})";
const std::string DetailRequest = R"(123456789{"command":"insertDwg","data":{"nazev":"Detail"}})";

const std::string Ok = OkAnswer;
const std::string Failed = FailedAnswer;

// Builds the expected question: exist("material", "Beton") gives
// purejson|{"command":"EXISTASK","subtype":"material","data":{"name": "Beton"}}. The blank before
// the name is part of the compared text, and the name goes in without escaping.
std::string exist(const char* subtype, const char* name) {
    return std::string(R"(purejson|{"command":"EXISTASK","subtype":")") + subtype + R"(","data":{"name": ")" +
           name + "\"}}";
}

// The rows are filled by position, so the order of these members must match them. Two tests walk
// the same rows, one with memory for the answer and one without.
struct FlowCase {
    const char* name;
    std::string message;
    int state;  // whose handler gets the result
    int result; // what it returns
    // The dispatcher's return value: false in the FAIL rows, true in the others, unknown codes
    // included.
    bool goOn;
    std::string answer;
    std::vector<std::string> labels; // log lines before "Uplink"
    // 2 in the rows with an unknown code, whose item stays on the stack; 1 in the others.
    size_t depth;                    // the stack afterwards, IDDLE on top unless `top` says
    int top;
};

class DispatchTest : public zultest::HostFixture {};

// What onDetail leaves in the answer text.
const std::string DetailReply = "purejson|{\"command\":\"not here\"}";

// Each handler result of each state, with what it makes of the request.
const std::vector<FlowCase>& flowCases() {
    // Built on the first call, when the namespace-scope strings that the rows copy already exist.
    // In the last two rows the codes 1 and 11 have no case: the loop logs "DEFAULT - weird!",
    // returns true and sends whatever the answer text holds, which is nothing after MATERIAL and
    // DetailReply after DETAIL.
    static const std::vector<FlowCase> cases = {
        {"material END",
         MaterialRequest,
         MATERIAL,
         END,
         true,
         Ok,
         {"IDDLE", "MATERIAL", "handler 5", "END"},
         1,
         IDDLE},
        {"material ASK",
         MaterialRequest,
         MATERIAL,
         ASK,
         true,
         exist("material", "Beton"),
         {"IDDLE", "MATERIAL", "handler 5", "ASK", "onAskName"},
         1,
         IDDLE},
        {"material FAIL",
         MaterialRequest,
         MATERIAL,
         FAIL,
         false,
         Failed,
         {"IDDLE", "MATERIAL", "handler 5", "FAIL"},
         1,
         IDDLE},
        {"insert END",
         InsertRequest,
         COMPOSITION,
         END,
         true,
         Ok,
         {"IDDLE", "COMPOSITION", "handler 2", "END"},
         1,
         IDDLE},
        {"insert ASK",
         InsertRequest,
         COMPOSITION,
         ASK,
         true,
         exist("skladba", "Stena"),
         {"IDDLE", "COMPOSITION", "handler 2", "ASK", "onAskName"},
         1,
         IDDLE},
        {"apply END (no label)",
         ApplyRequest,
         APPLY_COMPOSITION,
         END,
         true,
         Ok,
         {"IDDLE", "handler 7", "END"},
         1,
         IDDLE},
        {"apply ASK",
         ApplyRequest,
         APPLY_COMPOSITION,
         ASK,
         true,
         exist("skladba", "Strop"),
         {"IDDLE", "handler 7", "ASK", "onAskName"},
         1,
         IDDLE},
        {"apply FAIL",
         ApplyRequest,
         APPLY_COMPOSITION,
         FAIL,
         false,
         Failed,
         {"IDDLE", "handler 7", "FAIL"},
         1,
         IDDLE},
        {"object END",
         ObjectRequest,
         OBJECT,
         END,
         true,
         Ok,
         {"IDDLE", "OBJECT", "handler 4", "END"},
         1,
         IDDLE},
        {"object FAIL",
         ObjectRequest,
         OBJECT,
         FAIL,
         false,
         Failed,
         {"IDDLE", "OBJECT", "handler 4", "FAIL"},
         1,
         IDDLE},
        {"detail END",
         DetailRequest,
         DETAIL,
         END,
         true,
         Ok,
         {"IDDLE", "DETAIL", "handler 3", "END"},
         1,
         IDDLE},
        {"detail REPLY_NOW",
         DetailRequest,
         DETAIL,
         REPLY_NOW,
         true,
         DetailReply,
         {"IDDLE", "DETAIL", "handler 3"},
         1,
         IDDLE},
        {"detail FAIL",
         DetailRequest,
         DETAIL,
         FAIL,
         false,
         Failed,
         {"IDDLE", "DETAIL", "handler 3", "FAIL"},
         1,
         IDDLE},
        {"unknown code 1",
         MaterialRequest,
         MATERIAL,
         1,
         true,
         "",
         {"IDDLE", "MATERIAL", "handler 5", "DEFAULT - weird!"},
         2,
         1},
        {"unknown code 11",
         DetailRequest,
         DETAIL,
         11,
         true,
         DetailReply,
         {"IDDLE", "DETAIL", "handler 3", "DEFAULT - weird!"},
         2,
         11},
    };
    return cases;
}

TEST_F(DispatchTest, EachHandlerResultEndsTheRequestAsItsStateSays) {
    for (const FlowCase& c : flowCases()) {
        SCOPED_TRACE(c.name);
        // A new automaton for each row keeps the item that an unknown code leaves behind out of
        // the next row.
        ScriptedHandlers automaton;
        automaton.results[c.state] = c.result;
        automaton.detailText = DetailReply;
        clearLog();
        char* answer = nullptr;
        int length = 0;
        EXPECT_EQ(automaton(c.message, answer, length), c.goOn);
        // Stops here on null, since building a std::string from a null pointer is undefined.
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(std::string(answer), c.answer);
        // The length counts the closing zero byte, so the empty answer of "unknown code 1" has
        // length 1.
        EXPECT_EQ(length, static_cast<int>(c.answer.size()) + 1);
        GS_free(answer);

        std::vector<std::string> expected = c.labels;
        // The answer is logged before the request it belongs to, and the request's line gets a
        // full stop at its end.
        expected.push_back("Uplink: " + c.answer);
        expected.push_back("Downlink: " + c.message + ".");
        EXPECT_EQ(logLines(), expected);
        EXPECT_EQ(automaton.stack.size(), c.depth);
        EXPECT_EQ(automaton.stack.back().state, c.top);
        // Holds for the unknown codes as well: the item they leave carries no request, unlike the
        // one in ARequestLeftOnTheStackOwnsItsStrings.
        EXPECT_TRUE(automaton.stack.back().document.IsNull());
    }
}

// No memory for the answer's block: nothing is handed out, not even an empty answer, and the
// request fails as a refused one does; the next request is answered again.
TEST_F(DispatchTest, AnAnswerWithoutMemoryFailsTheRequest) {
    for (const FlowCase& c : flowCases()) {
        SCOPED_TRACE(c.name);
        ScriptedHandlers automaton;
        automaton.results[c.state] = c.result;
        automaton.detailText = DetailReply;
        // Fails a single GS_realloc, so the second dispatch below gets its memory.
        fault(zulhost::FaultRule::once("GS_realloc", APIERR_MEMFULL));
        clearLog();
        char* answer = nullptr;
        int length = 0;
        EXPECT_FALSE(automaton(c.message, answer, length));
        EXPECT_EQ(answer, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(project().faults.rule("GS_realloc")->hits, 1u);

        std::vector<std::string> expected = c.labels;
        expected.push_back("Error: No memory for the answer.");
        // The answer's text is still logged although the caller gets none of it; the error line
        // comes first.
        expected.push_back("Uplink: " + c.answer);
        expected.push_back("Downlink: " + c.message + ".");
        EXPECT_EQ(logLines(), expected);
        // Here the rows with an unknown code end with one item too, not with the depth of 2 from
        // the table: the failure resets the stack.
        ASSERT_EQ(automaton.stack.size(), 1u);
        EXPECT_EQ(automaton.stack.back().state, IDDLE);
        EXPECT_TRUE(automaton.stack.back().document.IsNull());

        // Memory again: the same request is answered.
        automaton.results[c.state] = END;
        ASSERT_TRUE(automaton(c.message, answer, length));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(std::string(answer), Ok);
        GS_free(answer);
        // Removes the spent rule, so the next row counts hits on a rule of its own.
        project().faults.clearAll();
    }
}

TEST_F(DispatchTest, OkAnswerIsExactAndSizedWithItsZeroByte) {
    ScriptedHandlers automaton;
    automaton.results[MATERIAL] = END;
    char* answer = nullptr;
    int length = 0;
    ASSERT_TRUE(automaton(MaterialRequest, answer, length));
    // 25 characters of text, 9 for purejson| and 16 for the JSON, plus the zero byte.
    EXPECT_EQ(length, 26);
    // Both strings get an explicit size, since reading up to the zero byte would leave that byte
    // out of the comparison.
    EXPECT_EQ(std::string(answer, 26), std::string("purejson|{\"command\":\"OK\"}\0", 26));
    GS_free(answer);
}

TEST_F(DispatchTest, HandlersGetTheRequestThatIddlePushed) {
    ScriptedHandlers automaton;
    for (int state : {MATERIAL, COMPOSITION, APPLY_COMPOSITION, OBJECT, DETAIL})
        automaton.results[state] = END;
    for (const std::string& message :
         {MaterialRequest, InsertRequest, ApplyRequest, ObjectRequest, DetailRequest}) {
        char* answer = nullptr;
        int length = 0;
        EXPECT_TRUE(automaton(message, answer, length));
        GS_free(answer);
    }
    // One name per message, in sending order: each handler received the request just sent, not one
    // left from earlier.
    EXPECT_EQ(automaton.seenNames, (std::vector<std::string>{"Beton", "Stena", "Strop", "Okno", "Detail"}));
}

TEST_F(DispatchTest, StackCarriesOverAndIsResetByRefusalAndQuestion) {
    ScriptedHandlers automaton;
    automaton.results[MATERIAL] = END;
    automaton.results[COMPOSITION] = ASK;
    const auto send = [&](const std::string& message) {
        char* answer = nullptr;
        int length = 0;
        const bool goOn = automaton(message, answer, length);
        // The pointer stays null when a dispatch hands nothing out.
        if (answer != nullptr)
            GS_free(answer);
        return goOn;
    };
    // An answered request leaves the stack as it found it: IDDLE alone.
    EXPECT_TRUE(send(MaterialRequest));
    EXPECT_TRUE(send(MaterialRequest));
    EXPECT_TRUE(send(MaterialRequest));
    EXPECT_EQ(automaton.stack.size(), 1u);
    // A question empties the stack down to IDDLE alone.
    EXPECT_TRUE(send(InsertRequest));
    EXPECT_EQ(automaton.stack.size(), 1u);
    EXPECT_TRUE(send(MaterialRequest));
    EXPECT_EQ(automaton.stack.size(), 1u);
    // So does a refusal.
    EXPECT_FALSE(send(R"(123456789{"type":"skladby","data":{}})"));
    EXPECT_EQ(automaton.stack.size(), 1u);
    EXPECT_EQ(automaton.stack.back().state, IDDLE);
    // A text that is no object leaves the stack as it is.
    automaton.stack.emplace_back(IDDLE);
    // The second IDDLE just pushed makes a reset visible: it would bring the size from 2 down to
    // 1.
    EXPECT_FALSE(send("123456789[]"));
    EXPECT_EQ(automaton.stack.size(), 2u);
}

TEST_F(DispatchTest, TenThousandAnswersLeaveIddleAlone) {
    ScriptedHandlers automaton;
    automaton.results[MATERIAL] = END;
    automaton.results[DETAIL] = REPLY_NOW;
    for (int i = 0; i < 10000; ++i) {
        char* answer = nullptr;
        int length = 0;
        // Alternates the two codes END and REPLY_NOW, so a single item left behind by either would
        // add up to thousands by the end.
        ASSERT_TRUE(automaton(i % 2 == 0 ? MaterialRequest : DetailRequest, answer, length));
        GS_free(answer);
    }
    ASSERT_EQ(automaton.stack.size(), 1u);
    EXPECT_EQ(automaton.stack.back().state, IDDLE);
}

// The transport's path: the message is parsed in place, and what the log and the answer show
// is the same as over a copy.
TEST_F(DispatchTest, InPlaceDispatchAnswersAndLogsAsTheCopy) {
    const std::string longName(700, 'n');
    // Escapes matter because parsing in place writes the decoded, shorter text over the message;
    // per cent signs would go wrong if the message were used as a format. The names of 468, 469
    // and 470 letters make Downlink lines of 509, 510 and 511 characters, and longName makes one
    // of 741.
    const std::vector<std::string> messages = {
        MaterialRequest,
        R"(123456789{"data":{"nazev":"Cihla \"P15\" \u010cesk\u00e1 Česká"}})",
        R"(123456789{"data":{"nazev":")" + longName + R"("}})",
        R"(123456789{"data":{"nazev":")" + std::string(500 - 32, 'a') + R"("}})",
        R"(123456789{"data":{"nazev":")" + std::string(501 - 32, 'a') + R"("}})",
        R"(123456789{"data":{"nazev":")" + std::string(502 - 32, 'a') + R"("}})",
        R"(123456789{"data":{"nazev":"50 % off %s"}})",
    };
    for (const std::string& message : messages) {
        SCOPED_TRACE(message.substr(0, 60));
        std::vector<std::string> logs;
        std::vector<std::string> answers;
        for (bool inPlace : {false, true}) {
            ScriptedHandlers automaton;
            // ASK puts the parsed name into the answer, so the comparison covers the decoded
            // strings; END would give the same fixed text for every message.
            automaton.results[MATERIAL] = ASK;
            clearLog();
            char* answer = nullptr;
            int length = 0;
            // Parsing in place changes the buffer, so each run gets its own bytes and the original
            // stays whole for the expected log line.
            std::string bytes = message;
            EXPECT_TRUE(inPlace ? dispatchRequestInPlace(automaton, automaton.stack, bytes, answer, length)
                                : automaton(message, answer, length));
            answers.emplace_back(answer);
            GS_free(answer);
            logs.push_back(log());
        }
        EXPECT_EQ(logs[0], logs[1]);
        EXPECT_EQ(answers[0], answers[1]);
        // The log line is the message as formatted, cut where the log cuts every line.
        const std::string downlink = ("Downlink: " + message + ".").substr(0, ReportTextLimit);
        // The line breaks on both sides demand a whole line, so a cut one character too early or
        // too late fails.
        EXPECT_NE(logs[1].find("\n" + zultest::readByHost(downlink) + "\n"), std::string::npos) << logs[1];
    }
}

TEST_F(DispatchTest, ARequestLeftOnTheStackOwnsItsStrings) {
    // A code without a case leaves the request's item on the stack after the message is gone.
    ScriptedHandlers automaton;
    // No handler runs: the code comes straight from IDDLE, so the item left on top is the one that
    // holds the request.
    automaton.iddleResult = 1;
    {
        std::string message = MaterialRequest;
        char* answer = nullptr;
        int length = 0;
        EXPECT_TRUE(dispatchRequestInPlace(automaton, automaton.stack, message, answer, length));
        GS_free(answer);
        // Overwrites the message's bytes, so a string still pointing into them would no longer
        // read "Beton".
        message.assign(message.size(), 'x');
    }
    ASSERT_EQ(automaton.stack.size(), 2u);
    const rapidjson::Document& kept = automaton.stack.back().document;
    ASSERT_TRUE(kept.IsObject());
    EXPECT_EQ(std::string(kept["data"]["nazev"].GetString()), "Beton");
}

TEST_F(DispatchTest, EmptyStackRefusesBeforeAnyState) {
    ScriptedHandlers automaton;
    automaton.stack.clear();
    clearLog();
    char* answer = nullptr;
    int length = 0;
    EXPECT_FALSE(automaton(MaterialRequest, answer, length));
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(length, 0);
    // The only line: no state label, and no Uplink or Downlink either.
    EXPECT_EQ(logLines(), std::vector<std::string>{"Error: Stack is empty."});
}

} // namespace
