// Requests parsed from their messages: in place, with the depth bounded, and copies that own
// their strings. In a file of their own, so that the compiler inlines the parser's events as
// in the document's own parse.
#include "bridge/RequestDispatch.hpp"

#include <cstring>
#include <utility>

namespace IPC_ZUL44_ {

namespace {

// The levels of the arrays and objects open: one deeper than MaxRequestDepth is refused as it
// opens, so the recursive parser never nests deeper than that.
struct DepthBound {
    unsigned depth = 0;
    bool open() { return ++depth <= MaxRequestDepth; }
    void close() { --depth; }
};

// Hands a value's events on to a document, every string copied into it; the depth bounded.
struct ToDocument {
    using Ch = char;
    rapidjson::Document& to;
    DepthBound bound;

    bool Null() { return to.Null(); }
    bool Bool(bool b) { return to.Bool(b); }
    bool Int(int i) { return to.Int(i); }
    bool Uint(unsigned u) { return to.Uint(u); }
    bool Int64(int64_t i) { return to.Int64(i); }
    bool Uint64(uint64_t u) { return to.Uint64(u); }
    bool Double(double d) { return to.Double(d); }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool) { return to.RawNumber(s, n, true); }
    bool String(const Ch* s, rapidjson::SizeType n, bool) { return to.String(s, n, true); }
    bool StartObject() { return bound.open() && to.StartObject(); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool) { return to.Key(s, n, true); }
    bool EndObject(rapidjson::SizeType n) {
        bound.close();
        return to.EndObject(n);
    }
    bool StartArray() { return bound.open() && to.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        bound.close();
        return to.EndArray(n);
    }
};

// `to` becomes a copy of `from` that owns all its strings.
void copyOwningStrings(const rapidjson::Value& from, rapidjson::Document& to) {
    auto generator = [&from](rapidjson::Document& d) {
        ToDocument copying{d, {}};
        return from.Accept(copying);
    };
    to.Populate(generator);
}

// A document that is its own parse's handler, as in the document's own parse, with the depth
// bounded: its strings and numbers go straight onto its stack.
class BoundedDocument : public rapidjson::Document {
public:
    bool StartObject() { return bound_.open() && rapidjson::Document::StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        bound_.close();
        return rapidjson::Document::EndObject(n);
    }
    bool StartArray() { return bound_.open() && rapidjson::Document::StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        bound_.close();
        return rapidjson::Document::EndArray(n);
    }

    // Parses `text`, which a zero byte ends, in place; false on a parse error or a refusal.
    bool parseInPlace(char* text) {
        bool parsed = false;
        auto parse = [this, text, &parsed](rapidjson::Document&) {
            rapidjson::Reader reader;
            rapidjson::InsituStringStream stream(text);
            parsed = !reader.Parse<rapidjson::kParseInsituFlag>(stream, *this).IsError();
            return parsed;
        };
        Populate(parse);
        return parsed;
    }

private:
    DepthBound bound_;
};

} // namespace

bool parseRequestInPlace(std::string& message, rapidjson::Document& request) {
    if (message.size() <= RequestTagLength)
        return false;
    // The message is text: a zero byte would end it early for the parser, so it is refused.
    if (std::memchr(message.data(), '\0', message.size()) != nullptr)
        return false;
    // The depth is bounded while parsing, so the recursive parser's own nesting stays small
    // (some 50 KB of stack at the bound); the text ends at the string's end.
    message.reserve(message.size() + InPlaceParsePadding);
    BoundedDocument parsed;
    if (!parsed.parseInPlace(&message[RequestTagLength]))
        return false;
    request = std::move(static_cast<rapidjson::Document&>(parsed));
    return request.IsObject();
}

bool parseRequest(const std::string& message, rapidjson::Document& request) {
    std::string copy = paddedCopy(message);
    rapidjson::Document inPlace;
    if (!parseRequestInPlace(copy, inPlace))
        return false;
    copyOwningStrings(inPlace, request);
    return true;
}

void ownStrings(std::vector<TSTATE_ITEM>& stack) {
    for (TSTATE_ITEM& item : stack) {
        if (item.document.IsNull())
            continue;
        rapidjson::Document copy;
        copyOwningStrings(item.document, copy);
        item.document = std::move(copy);
    }
}

} // namespace IPC_ZUL44_
