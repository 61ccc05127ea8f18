// The request automaton's own steps: parsing, classification, refusals and the EXISTASK
// question, on automaton instances of the test's own.
#include "TextSupport.hpp"
#include "HostFixture.hpp"

#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "bridge/RequestDispatch.hpp"

#include "GSRoot.hpp"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace IPC_ZUL44_;

// Nine characters, the length that parsing skips before it reads the JSON.
const std::string Tag = "123456789";

// Keeps the outcome of the last message in members, so that a test can check the result, the
// answer and its length separately.
class AutomatonTest : public zultest::HostFixture {
protected:
    // Runs one message; the answer block's text (if one was handed out) goes to `text`.
    bool send(CommunicationPushdownAutomaton& automaton, const std::string& message) {
        // Cleared before each call, so an answer left from the previous message cannot pass for
        // one of this message.
        answer_ = nullptr;
        length_ = 0;
        // The automaton sets the pointer and the length through references. A false result does
        // not mean that no answer came: refusals by IDDLE return false and still hand one out,
        // which is why handedOut_ is kept apart.
        const bool goOn = automaton(message, answer_, length_);
        handedOut_ = answer_ != nullptr;
        // The text is copied before the block is freed. After send returns, answer_ may point to
        // freed memory, so tests read text_ and handedOut_ instead.
        text_ = handedOut_ ? std::string(answer_) : std::string();
        if (answer_ != nullptr)
            GS_free(answer_);
        return goOn;
    }

    char* answer_ = nullptr;
    int length_ = 0;
    bool handedOut_ = false;
    std::string text_;
};

// The arrays lie inside the root object, so the whole is one level deeper than the argument:
// nested(2) gives {"data":[[]]}, three levels.
std::string nested(size_t depth) {
    return "{\"data\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Texts after the tag that are no JSON object: refused before any state runs.
TEST_F(AutomatonTest, NoObjectAfterTheTagIsRefusedWithoutAnswerAndStackUnchanged) {
    // The list runs from messages too short to hold a tag, through roots that are no object and
    // syntax beyond strict JSON (comments, trailing commas, a second value), to zero bytes and
    // excessive depth. The last entry is the tightest: MaxRequestDepth arrays plus the root object
    // are just one level too many.
    const std::vector<std::string> messages = {
        "",
        "12345678",
        Tag,
        Tag + " ",
        Tag + "not json",
        Tag + "[{\"data\":{}}]",
        Tag + "\"text\"",
        Tag + "42",
        Tag + "{\"data\":{}} {}",
        Tag + "{\"data\":{},}",
        Tag + "{\"data\":{}} // comment",
        Tag + "/* c */ {\"data\":{}}",
        Tag + "{\"data\":{\"a\":[1,2,]}}",
        Tag + std::string(1, '\0') + "{\"data\":{}}",
        // A zero byte anywhere in the message: the text is never cut short at it.
        Tag + std::string(R"({"command":"x"})") + '\0' + "{broken",
        Tag + std::string(R"({"data":{"nazev":"ABC)") + '\0' + R"(MNOPQRSTUVWXYZ0123456789"}})",
        Tag + std::string(R"({"data":{"nazev":"A"}})") + '\0',
        std::string("12345") + '\0' + R"(789{"data":{"nazev":"A"}})",
        Tag + std::string(1000000, '['),
        Tag + std::string(1000000, '[') + std::string(1000000, ']'),
        Tag + nested(1000000),
        Tag + nested(MaxRequestDepth),
    };
    // One automaton takes all the messages, so a refusal that disturbed its stack would also show
    // in the messages after it.
    CommunicationPushdownAutomaton automaton;
    for (const std::string& message : messages) {
        // Cut to 40 characters because some messages hold a million brackets or more.
        SCOPED_TRACE(message.substr(0, 40));
        clearLog();
        EXPECT_FALSE(send(automaton, message));
        EXPECT_FALSE(handedOut_);
        EXPECT_EQ(length_, 0);
        // This must be the whole log. A line "IDDLE" or "Downlink: " beside it would mean that the
        // message had got past parsing.
        EXPECT_EQ(logLines(), std::vector<std::string>{"Error: Invalid JSON have been recieved."});
        EXPECT_EQ(automaton.stackDepth(), 1u);
        EXPECT_EQ(automaton.topState(), IDDLE);
    }
}

TEST_F(AutomatonTest, NestingUpToTheLimitIsAcceptedAndCopiesSafely) {
    // The root object and MaxRequestDepth - 1 arrays inside it.
    const std::string message = Tag + nested(MaxRequestDepth - 1);
    // Parsed directly instead of through send, because the test needs the document itself for the
    // copy below.
    rapidjson::Document request;
    ASSERT_TRUE(parseRequest(message, request));
    // The item takes over the parsed tree; request is not used after the move.
    TSTATE_ITEM item(MATERIAL, std::move(request));
    const TSTATE_ITEM copy(item);
    EXPECT_TRUE(copy.document == item.document);
    // The two bounds together pin the depth exactly: the root counts as a level, so the copy fits
    // MaxRequestDepth and no longer fits one less.
    EXPECT_TRUE(withinDepth(copy.document, MaxRequestDepth));
    EXPECT_FALSE(withinDepth(copy.document, MaxRequestDepth - 1));
}

// A request whose root object holds, under "x", one chain of arrays ('a') and objects ('o')
// nested in the order given: its depth is the chain's length plus one.
std::string chain(const std::string& kinds) {
    std::string text;
    for (char kind : kinds)
        text += kind == 'a' ? "[" : "{\"x\":";
    text += "1";
    // Brackets close in reverse order of opening: chain("ao") gives [{"x":1}]. The innermost 1 is
    // a plain value and adds no level.
    for (auto kind = kinds.rbegin(); kind != kinds.rend(); ++kind)
        text += *kind == 'a' ? "]" : "}";
    return text;
}

// Starts with an array: alternating(3) gives "aoa".
std::string alternating(size_t n) {
    std::string kinds;
    for (size_t i = 0; i < n; ++i)
        kinds += i % 2 == 0 ? 'a' : 'o';
    return kinds;
}

// One request near the depth bound; fits tells whether it should get as far as classification.
struct DepthCase {
    const char* name;
    std::string json;
    bool fits;
};

// The depth bound at its edge, by arrays and by objects: the deepest request that fits is
// classified (none of these has an object "data"), one level more is refused unparsed.
TEST_F(AutomatonTest, TheDeepestRequestThatFitsIsClassifiedAndOneDeeperRefused) {
    const size_t inner = MaxRequestDepth - 1; // the levels below the root object
    const std::string arrays(inner, 'a');
    const std::string objects(inner, 'o');
    std::string siblings;
    // With the {} that opens the list in the case below, this makes MaxRequestDepth + 1 siblings.
    // A check that counted values instead of levels would refuse them, although they lie only
    // three levels deep.
    for (unsigned i = 0; i < MaxRequestDepth; ++i)
        siblings += ",{}";
    const std::vector<DepthCase> cases = {
        {"arrays, the deepest", "{\"x\":" + chain(arrays) + "}", true},
        {"arrays, one deeper", "{\"x\":" + chain(arrays + "a") + "}", false},
        {"objects, the deepest", "{\"x\":" + chain(objects) + "}", true},
        {"objects, one deeper", "{\"x\":" + chain(objects + "o") + "}", false},
        {"arrays and objects in turn, the deepest", "{\"x\":" + chain(alternating(inner)) + "}", true},
        {"arrays and objects in turn, one deeper", "{\"x\":" + chain(alternating(inner + 1)) + "}", false},
        // Depth, not size: two branches each as deep as fits, and a thousand and one siblings.
        {"two branches, each the deepest", "{\"x\":" + chain(arrays) + ",\"y\":" + chain(objects) + "}",
         true},
        {"two branches, the second one deeper",
         "{\"x\":" + chain(arrays) + ",\"y\":" + chain(objects + "o") + "}", false},
        {"a thousand and one siblings", "{\"x\":[{}" + siblings + "]}", true},
    };
    CommunicationPushdownAutomaton automaton;
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        const std::string message = Tag + c.json;
        // The result is false on both sides of the bound, since a request that fits is still
        // refused for its missing "data". Only the answer and the log tell the two apart.
        EXPECT_FALSE(send(automaton, message));
        EXPECT_EQ(handedOut_, c.fits);
        const std::vector<std::string> log = logLines();
        if (c.fits) {
            EXPECT_EQ(text_, FailedAnswer);
            // Stops the test here if the log is shorter, because the next check builds a range
            // from the first three lines.
            ASSERT_GE(log.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
                      (std::vector<std::string>{"IDDLE", "Json is invalid.", "FAIL"}));
        } else {
            EXPECT_EQ(log, std::vector<std::string>{"Error: Invalid JSON have been recieved."});
        }
        EXPECT_EQ(automaton.stackDepth(), 1u);
        EXPECT_EQ(automaton.topState(), IDDLE);
    }
}

// One request that parses but is refused; reason is the line logged between "IDDLE" and "FAIL".
struct RefusalCase {
    const char* name;
    std::string json;
    const char* reason;
};

// Requests that IDDLE refuses: FAILED is built and handed out, but the result is false.
TEST_F(AutomatonTest, ClassificationRefusalsHandOutFailedAndLeaveIddleAlone) {
    const std::vector<RefusalCase> cases = {
        {"no data", R"({"type":"skladby"})", "Json is invalid."},
        {"data is a string", R"({"data":"x"})", "Json is invalid."},
        {"data is an array", R"({"data":[]})", "Json is invalid."},
        {"insertDwg without data", R"({"command":"insertDwg"})", "Json is invalid."},
        {"composition without thicknesses", R"({"type":"skladby","command":"insert","data":{}})",
         "Missing MaterialsThicknesses"},
        {"thicknesses as an object",
         R"({"type":"skladby","command":"apply","data":{"MaterialsThicknesses":{}}})",
         "Missing MaterialsThicknesses"},
        {"composition without command", R"({"type":"skladby","data":{"MaterialsThicknesses":[]}})",
         "Missing MaterialsThicknesses"},
        {"composition with another command",
         R"({"type":"skladby","command":"delete","data":{"MaterialsThicknesses":[]}})",
         "Missing MaterialsThicknesses"},
        {"composition with a command that is no string",
         R"({"type":"skladby","command":7,"data":{"MaterialsThicknesses":[]}})",
         "Missing MaterialsThicknesses"},
    };
    CommunicationPushdownAutomaton automaton;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLog();
        const std::string message = Tag + c.json;
        EXPECT_FALSE(send(automaton, message));
        // Without an answer the checks of text and length below would say nothing, so the test
        // ends here.
        ASSERT_TRUE(handedOut_);
        EXPECT_EQ(text_, FailedAnswer);
        // The length handed out counts the terminating zero, hence one more than the text.
        EXPECT_EQ(length_, static_cast<int>(std::string(FailedAnswer).size()) + 1);
        // The order matters: the state, the reason and FAIL come first, then the answer as
        // "Uplink: ", and last the request as "Downlink: " with a full stop added.
        const std::vector<std::string> expected = {"IDDLE", c.reason, "FAIL",
                                                   std::string("Uplink: ") + FailedAnswer,
                                                   "Downlink: " + std::string(message.c_str()) + "."};
        EXPECT_EQ(logLines(), expected);
        EXPECT_EQ(automaton.stackDepth(), 1u);
        EXPECT_EQ(automaton.topState(), IDDLE);
    }
}

// A request and the state constant that onIddle should return for it.
struct KindCase {
    const char* json;
    int kind;
};

// The rows fix the precedence. insertDwg wins over a gsm member and over type "skladby"; gsm wins
// over "skladby"; what matches none of them is MATERIAL. Commands match in any letter case, but
// the type does not: "Skladby" gives MATERIAL. A gsm member counts even when null, but only under
// data, plugin_data and archicad, each an object. The escaped zero makes a longer string, so that
// command is not insertDwg.
TEST_F(AutomatonTest, IddleClassifiesByMembersInOrder) {
    const std::vector<KindCase> cases = {
        {R"({"command":"insertDwg","data":{}})", DETAIL},
        {R"({"command":"INSERTDWG","data":{}})", DETAIL},
        {R"({"command":"insertDwg","type":"skladby","data":{"plugin_data":{"archicad":{"gsm":1}}}})", DETAIL},
        {R"({"command":"insertDwg\u0000","data":{}})", MATERIAL},
        {R"({"command":"insertDwgX","data":{}})", MATERIAL},
        {R"({"type":"skladby","data":{"plugin_data":{"archicad":{"gsm":"a.gsm"}},"MaterialsThicknesses":[]}})",
         OBJECT},
        {R"({"data":{"plugin_data":{"archicad":{"gsm":null}}}})", OBJECT},
        {R"({"data":{"plugin_data":{"archicad":"gsm"}}})", MATERIAL},
        {R"({"data":{"plugin_data":[{"archicad":{"gsm":1}}]}})", MATERIAL},
        {R"({"data":{"archicad":{"gsm":1}}})", MATERIAL},
        {R"({"data":{}})", MATERIAL},
        {R"({"type":"Skladby","command":"insert","data":{"MaterialsThicknesses":[]}})", MATERIAL},
        {R"({"type":7,"data":{}})", MATERIAL},
        {R"({"type":"skladby","command":"insert","data":{"MaterialsThicknesses":[]}})", COMPOSITION},
        {R"({"type":"skladby","command":"Insert","data":{"MaterialsThicknesses":[1]}})", COMPOSITION},
        {R"({"type":"skladby","command":"APPLY","data":{"MaterialsThicknesses":[]}})", APPLY_COMPOSITION},
        {R"({"type":"skladby","command":"apply","data":{"MaterialsThicknesses":[]}})", APPLY_COMPOSITION},
    };
    CommunicationPushdownAutomaton automaton;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.json);
        rapidjson::Document request;
        ASSERT_TRUE(parseRequest(Tag + c.json, request));
        std::string answer;
        clearLog();
        // Called directly, so only the classification runs and no state follows it. For these
        // accepted requests it must neither log nor write an answer.
        EXPECT_EQ(automaton.onIddle(request, answer), c.kind);
        EXPECT_TRUE(logLines().empty());
        EXPECT_TRUE(answer.empty());
    }
}

TEST_F(AutomatonTest, AnyNineCharactersServeAsTag) {
    // The tag is skipped by length, not by content. The samples hold an opening piece of JSON,
    // nine blanks and control characters, which would change or break the parse if they were read
    // as part of it.
    for (const std::string tag :
         {"purejson|", "{\"data\":{", "         ", "\t\n\r\x01\x02\x03\x04\x05\x06"}) {
        rapidjson::Document request;
        EXPECT_TRUE(parseRequest(tag + R"({"data":{}})", request));
    }
}

struct NameCase {
    std::string name;    // JSON text of data.nazev
    std::string written; // as it stands in the question
};

TEST_F(AutomatonTest, ExistAskWritesTheNameAsJsonString) {
    const std::vector<NameCase> cases = {
        {R"("Beton")", R"("Beton")"},
        {R"("Cihla \"CD\"")", R"("Cihla \"CD\"")"},
        {R"("a\\b")", R"("a\\b")"},
        {R"("a\/b")", R"("a/b")"},
        {R"("tab\there\nnl\r\b\f")", R"("tab\there\nnl\r\b\f")"},
        {R"("\u0001\u001f\u007f")", "\"\\u0001\\u001F\x7f\""},
        {R"("Pozadí žluté")", R"("Pozadí žluté")"},
        {R"("")", R"("")"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document request;
        ASSERT_TRUE(parseRequest(Tag + R"({"data":{"nazev":)" + c.name + "}}", request));
        // Builds by hand the stack of a material request waiting to ask: IDDLE at the bottom, and
        // the asking state on top with its document.
        std::vector<TSTATE_ITEM> stack;
        stack.emplace_back(IDDLE);
        stack.emplace_back(MATERIAL, std::move(request));
        // Filled beforehand to show that the question replaces the old text and is not appended to
        // it.
        std::string answer = "left over";
        clearLog();
        // The document passed belongs to the top item of the same stack. The call empties that
        // stack, the IDDLE item included, so the document no longer exists afterwards and must not
        // be read.
        EXPECT_EQ(askName(stack, stack.back().document, answer), IDDLE);
        // Where the build re-encodes, the name goes out as 8-bit bytes of the host's code.
        EXPECT_EQ(answer, R"(purejson|{"command":"EXISTASK","subtype":"material","data":{"name": )" +
                              zultest::reencodedBytes(c.written) + "}}");
        EXPECT_TRUE(stack.empty());
        EXPECT_EQ(logLines(), std::vector<std::string>{"onAskName"});

        // The question stays valid JSON and carries the name unchanged.
        rapidjson::Document question;
        // "purejson|" has the length of a request tag, so skipping RequestTagLength leaves just
        // the JSON.
        question.Parse(answer.c_str() + RequestTagLength);
        ASSERT_FALSE(question.HasParseError());
        // Parsing the original JSON text undoes its escapes, so the names are compared as values
        // and not by the way they are written.
        rapidjson::Document original;
        original.Parse(c.name.c_str());
        EXPECT_EQ(question["data"]["name"].GetString(), zultest::reencodedBytes(original.GetString()));
    }
}

// Both composition states ask with the same subtype, "skladba"; the state on top of the stack
// decides, as the request is the same in each case.
TEST_F(AutomatonTest, ExistAskSubtypeFollowsTheAskingState) {
    const std::vector<std::pair<int, const char*>> cases = {
        {COMPOSITION, "skladba"}, {APPLY_COMPOSITION, "skladba"}, {MATERIAL, "material"}};
    for (const auto& [state, subtype] : cases) {
        rapidjson::Document request;
        ASSERT_TRUE(parseRequest(Tag + R"({"data":{"nazev":"N"}})", request));
        std::vector<TSTATE_ITEM> stack;
        stack.emplace_back(IDDLE);
        stack.emplace_back(state, std::move(request));
        std::string answer;
        askName(stack, stack.back().document, answer);
        EXPECT_EQ(answer, std::string(R"(purejson|{"command":"EXISTASK","subtype":")") + subtype +
                              R"(","data":{"name": "N"}})");
    }
}

TEST_F(AutomatonTest, ExistAskWithoutNameFailsAndTouchesNothing) {
    // Each document breaks another step on the way to data.nazev: a root that is no object, data
    // missing or of the wrong type, a name missing or not a string, and a name at the top level
    // instead of inside data.
    const std::vector<std::string> documents = {"[]",
                                                R"({})",
                                                R"({"data":[]})",
                                                R"({"data":{}})",
                                                R"({"data":{"nazev":5}})",
                                                R"({"data":{"nazev":null}})",
                                                R"({"nazev":"top level"})"};
    CommunicationPushdownAutomaton automaton;
    for (const std::string& json : documents) {
        SCOPED_TRACE(json);
        rapidjson::Document document;
        // Parsed by rapidjson itself, because parseRequest would refuse the root array "[]" before
        // onAskName could see it.
        document.Parse(json.c_str());
        std::string answer = "unchanged";
        clearLog();
        // Failure is reported through the returned state. The prepared answer text and the
        // automaton's stack must both come through untouched, and the log shows that the step was
        // entered.
        EXPECT_EQ(automaton.onAskName(document, answer), FAIL);
        EXPECT_EQ(answer, "unchanged");
        EXPECT_EQ(automaton.stackDepth(), 1u);
        EXPECT_EQ(logLines(), std::vector<std::string>{"onAskName"});
    }
}

// A rapidjson document cannot be copied by plain copy construction, so the items must clone the
// tree themselves, both when constructed from another item and when assigned.
TEST_F(AutomatonTest, StackItemsCopyTheirDocumentDeeply) {
    rapidjson::Document request;
    ASSERT_TRUE(parseRequest(Tag + R"({"data":{"nazev":"A","list":[1,{"b":2}]}})", request));
    TSTATE_ITEM original(MATERIAL, std::move(request));
    TSTATE_ITEM copy(original);
    TSTATE_ITEM assigned(IDDLE);
    // The target already has another state, so the assignment has to replace both the state and
    // the document.
    assigned = original;
    // Changed only after both copies exist: if they shared values with the original, they would
    // now read "changed".
    original.document["data"]["nazev"].SetString("changed");
    for (const TSTATE_ITEM* item : {&copy, &assigned}) {
        EXPECT_EQ(item->state, MATERIAL);
        EXPECT_STREQ(item->document["data"]["nazev"].GetString(), "A");
        // Reaches a number inside an object inside an array, to show that the copy goes below the
        // first level.
        EXPECT_EQ(item->document["data"]["list"][1]["b"].GetInt(), 2);
    }
}

} // namespace
