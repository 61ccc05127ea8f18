#include "ifc/IFCStore.hpp"

#include "shell/HostText.hpp"
#include "shell/ReportLog.hpp"

#include "ACAPinc.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Keys of names without a KMID code, and of names whose code is no positive number.
constexpr UInt32 NoKMID = 0xffffffff;
constexpr UInt32 BadKMID = 0xfffffffe;
constexpr const char* KMIDTag = "#KMID";

// The indented text of a cache document is cut after this many bytes; the log shows far
// less of one line.
constexpr size_t PrettyTextLimit = 4096;

// The record's key: the positive number after the first "#KMID" of the name, read as
// "#KMID%d" reads it (blanks skipped, a sign allowed). A number beyond the range of a
// signed 32-bit integer counts as no positive number.
UInt32 extractKMID(const std::string& name) {
    const size_t at = name.find(KMIDTag);
    if (at == std::string::npos)
        return NoKMID;
    const char* digits = name.c_str() + at + std::strlen(KMIDTag);
    char* end = nullptr;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || number <= 0 || number > INT32_MAX)
        return BadKMID;
    return static_cast<UInt32>(number);
}

UInt32 keyOf(const TIFCParameters& record) {
    return extractKMID(IPC_ZUL44_::toHostBytes(record.Name).Get());
}

using PrettyWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void writeScalar(PrettyWriter& writer, const rapidjson::Value& v) {
    if (v.IsNull())
        writer.Null();
    else if (v.IsBool())
        writer.Bool(v.GetBool());
    else if (v.IsString())
        writer.String(v.GetString(), v.GetStringLength());
    else if (v.IsDouble())
        writer.Double(v.GetDouble());
    else if (v.IsInt())
        writer.Int(v.GetInt());
    else if (v.IsUint())
        writer.Uint(v.GetUint());
    else if (v.IsInt64())
        writer.Int64(v.GetInt64());
    else
        writer.Uint64(v.GetUint64());
}

// The document as PrettyWriter writes it with its defaults, event for event, but walked
// without recursion (a stored text may nest very deeply) and cut once longer than `limit`.
std::string prettyText(const rapidjson::Value& root, size_t limit) {
    rapidjson::StringBuffer buffer;
    PrettyWriter writer(buffer);
    struct Open {
        const rapidjson::Value* container;
        rapidjson::SizeType next;
    };
    std::vector<Open> open;
    const rapidjson::Value* pending = &root;
    while (buffer.GetSize() <= limit) {
        if (pending != nullptr) {
            const rapidjson::Value& v = *pending;
            pending = nullptr;
            if (v.IsObject()) {
                writer.StartObject();
                open.push_back({&v, 0});
            } else if (v.IsArray()) {
                writer.StartArray();
                open.push_back({&v, 0});
            } else {
                writeScalar(writer, v);
            }
            continue;
        }
        if (open.empty())
            break;
        Open& top = open.back();
        const rapidjson::Value& c = *top.container;
        if (c.IsObject()) {
            if (top.next < c.MemberCount()) {
                const auto member = c.MemberBegin() + top.next++;
                writer.Key(member->name.GetString(), member->name.GetStringLength());
                pending = &member->value;
            } else {
                writer.EndObject(c.MemberCount());
                open.pop_back();
            }
        } else if (top.next < c.Size()) {
            pending = &c[top.next++];
        } else {
            writer.EndArray(c.Size());
            open.pop_back();
        }
    }
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

namespace {

// The stored cache text: false when nothing usable is stored (no block, another version,
// or a block that cannot be allocated).
bool readCacheText(std::string& text) {
    Int32 version = 0;
    GSSize size = 0;
    ACAPI_GetPreferences(&version, &size, nullptr);
    if (version != IFCStore::CacheVersion || size < 0)
        return false;

    GSPtr block = BMAllocatePtr(size, ALLCLEAR, 0);
    if (block == nullptr)
        return false;
    GSSize received = size;
    ACAPI_GetPreferences(&version, &received, block);
    // The text ends at its NUL, and at the latest at the block's end.
    text.assign(block, strnlen(block, static_cast<size_t>(size)));
    BMKillPtr(&block);
    return true;
}

// The records of a cache text; `valid` (when given) tells whether the text was JSON at all
// (or empty).
std::vector<TIFCParameters> loadCache(const char* text, bool* valid) {
    if (text == nullptr)
        text = "";
    rapidjson::Document document;
    try {
        // The iterative parser reads the same texts without recursion; over a stream of the
        // text's bytes, as the vector scans of a zero-terminated text read past its end.
        rapidjson::MemoryStream bytes(text, std::strlen(text));
        document.ParseStream<rapidjson::kParseIterativeFlag>(bytes);
    } catch (...) {
        WriteReport("Preferences are cached wrong.");
    }
    // An empty text holds nothing to keep.
    if (valid != nullptr)
        *valid = !document.HasParseError() || text[0] == '\0';

    if (!document.IsArray()) {
        DBPrintf("%s\n", text);
        WriteReport("%s", prettyText(document, PrettyTextLimit).c_str());
        WriteReport("Cached preferences is not an array.");
        return {};
    }

    std::vector<TIFCParameters> records;
    records.reserve(document.Size());
    for (const rapidjson::Value& element : document.GetArray()) {
        TIFCParameters record;
        record.loadFromJson(element);
        records.push_back(record);
    }
    return records;
}

} // namespace

std::vector<TIFCParameters> IFCStore::GetIFCCache() {
    std::string text;
    if (!readCacheText(text))
        return {};
    return loadCache(text.c_str(), nullptr);
}

std::vector<TIFCParameters> IFCStore::deserialize(const char* text) {
    return loadCache(text, nullptr);
}

bool IFCStore::IsWritable() {
    std::string text;
    if (!readCacheText(text) || text.empty())
        return true;
    rapidjson::Reader reader;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::BaseReaderHandler<> handler;
    return !reader.Parse<rapidjson::kParseIterativeFlag>(bytes, handler).IsError();
}

std::string IFCStore::serialize(const std::vector<TIFCParameters>& records) {
    std::string text = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += ',';
        text += records[i].serialize();
    }
    text += ']';
    return text;
}

void IFCStore::AddIFCParams(const TIFCParameters& record) {
    std::string text;
    bool valid = true;
    std::vector<TIFCParameters> records;
    if (readCacheText(text))
        records = loadCache(text.c_str(), &valid);
    if (!valid) {
        // Its records may still be recovered from the project; a new text would lose them.
        WriteReport(UnreadableCacheLine);
        return;
    }
    const UInt32 key = keyOf(record);
    bool overwritten = false;
    for (TIFCParameters& cached : records) {
        if (keyOf(cached) == key) {
            cached = record;
            overwritten = true;
        }
    }
    if (!overwritten)
        records.push_back(record);

    const std::string stored = serialize(records);
    ACAPI_SetPreferences(CacheVersion, static_cast<GSSize>(stored.size() + 1), stored.c_str());
}
