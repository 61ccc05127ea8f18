#include "ifc/IFCStore.hpp"

#include "shell/ConfigFile.hpp"
#include "shell/HostText.hpp"
#include "shell/ReportLog.hpp"

#include "ACAPinc.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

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
UInt32 extractKMID(const char* name) {
    const char* at = std::strstr(name, KMIDTag);
    if (at == nullptr)
        return NoKMID;
    const char* digits = at + std::strlen(KMIDTag);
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

// The cache key of a default record, whose name is empty.
constexpr UInt32 DefaultRecordKey = NoKMID;

// The stored cache text, read as the preferences hold it, up to its zero byte and never past
// the block's end. False when there is no text to read: no block of the cache's version, or no
// memory for one. `failure` is set when the text may not be the stored one: a call that
// failed, no memory, or fewer bytes than stored.
bool readCacheText(std::string& text, std::string& failure) {
    Int32 version = 0;
    GSSize size = 0;
    if (const GSErrCode err = ACAPI_GetPreferences(&version, &size, nullptr); err != NoError)
        failure = std::string("ACAPI_GetPreferences: ") + ErrID_To_Name(err);
    if (version != IFCStore::CacheVersion)
        return false;
    GSPtr block = size >= 0 ? BMAllocatePtr(size, ALLCLEAR, 0) : nullptr;
    if (block == nullptr) {
        failure = "no memory for a block of " + std::to_string(size) + " bytes";
        return false;
    }
    GSSize received = size;
    if (const GSErrCode err = ACAPI_GetPreferences(&version, &received, block); err != NoError)
        failure = std::string("ACAPI_GetPreferences: ") + ErrID_To_Name(err);
    else if (received != size)
        failure = std::to_string(received) + " of " + std::to_string(size) + " bytes";
    text.assign(block, strnlen(block, static_cast<size_t>(size)));
    BMKillPtr(&block);
    return true;
}

// Parses a cache text as the cache reads it: true when it is an array. Any other text is
// logged (the raw text, the document indented, "Cached preferences is not an array.").
bool parseCache(const char* text, rapidjson::Document& document) {
    try {
        // The iterative parser reads the same texts without recursion; over a stream of the
        // text's bytes, as the vector scans of a zero-terminated text read past its end.
        rapidjson::MemoryStream bytes(text, std::strlen(text));
        document.ParseStream<rapidjson::kParseIterativeFlag>(bytes);
    } catch (...) {
        WriteReport("Preferences are cached wrong.");
    }
    if (document.IsArray())
        return true;
    DBPrintf("%s\n", text);
    WriteReport("%s", prettyText(document, PrettyTextLimit).c_str());
    WriteReport("Cached preferences is not an array.");
    return false;
}

// The items of an array text that parsed, each as it stands, without the blanks around it.
std::vector<std::string_view> arrayItems(const std::string& text) {
    std::vector<std::string_view> items;
    size_t depth = 0;
    size_t begin = std::string::npos;
    size_t end = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                end = i + 1;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (depth == 1 && (c == ',' || c == ']')) {
            if (begin != std::string::npos)
                items.emplace_back(text.data() + begin, end - begin);
            begin = std::string::npos;
            if (c == ']')
                break;
            continue;
        }
        if (depth >= 1 && begin == std::string::npos)
            begin = i;
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
        end = i + 1;
    }
    return items;
}

// Writes the text whole into a new file of the configuration folder, named for what it holds
// and when (UTC), numbered so that no earlier file is written over. Its path, or empty with
// `why` set.
std::string saveUnreadableText(const std::string& text, std::string& why) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = ConfigFolderPath() + "unreadable-ifc-cache-" + stamp + "-";
    std::string path;
    int fd = -1;
    for (int n = 1; fd < 0 && n <= 1000; ++n) {
        path = stem + std::to_string(n) + ".txt";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        why = "open " + path + ": " + std::strerror(errno);
        return {};
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    const int writeErrno = left > 0 ? errno : 0;
    const bool synced = left == 0 && ::fsync(fd) == 0;
    const int syncErrno = synced ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    if (left > 0 || !synced || !closed) {
        why = std::string(left > 0  ? "write "
                          : !synced ? "fsync "
                                    : "close ") +
              path + ": " +
              std::strerror(left > 0  ? writeErrno
                            : !synced ? syncErrno
                                      : errno);
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

} // namespace

std::vector<TIFCParameters> IFCStore::GetIFCCache() {
    std::string text;
    std::string failure;
    if (!readCacheText(text, failure))
        return {};
    return deserialize(text.c_str());
}

std::vector<TIFCParameters> IFCStore::deserialize(const char* text) {
    rapidjson::Document document;
    if (!parseCache(text != nullptr ? text : "", document))
        return {};
    std::vector<TIFCParameters> records;
    records.reserve(document.Size());
    for (const rapidjson::Value& element : document.GetArray()) {
        TIFCParameters record;
        record.loadFromJson(element);
        records.push_back(record);
    }
    return records;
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
    std::string failure;
    const bool stored = readCacheText(text, failure);
    if (!failure.empty()) {
        WriteReport("Error: The stored IFC cache could not be read (%s); the record is not stored.",
                    failure.c_str());
        return;
    }
    rapidjson::Document document;
    const bool isArray = stored && parseCache(text.c_str(), document);
    if (stored && document.HasParseError() && !text.empty()) {
        // The text that the new record replaces is kept in a file of its own first.
        std::string why;
        const std::string saved = saveUnreadableText(text, why);
        if (saved.empty()) {
            WriteReport(
                "Error: The stored IFC cache is not valid JSON and cannot be saved (%s); it is kept as "
                "it is, and the record is not stored.",
                why.c_str());
            return;
        }
        WriteReport("The stored IFC cache is not valid JSON; its text is saved in %s.", saved.c_str());
    }

    // Each cached element is written once: the new record over every one of its key, a
    // record as it loads, anything else as it stands.
    const UInt32 key = keyOf(record);
    const std::string recordText = record.serialize();
    std::string out;
    out.reserve(text.size() + recordText.size() + 3);
    out += '[';
    bool overwritten = false;
    if (isArray) {
        std::vector<std::string_view> items;
        TIFCParameters::CachedMembers members;
        std::string scratch;
        rapidjson::SizeType index = 0;
        for (const rapidjson::Value& element : document.GetArray()) {
            if (index > 0)
                out += ',';
            const bool isRecord = TIFCParameters::findCachedMembers(element, members);
            const UInt32 cachedKey =
                isRecord ? extractKMID(TIFCParameters::hostBytesOf(*members[0], scratch)) : DefaultRecordKey;
            if (cachedKey == key) {
                out += recordText;
                overwritten = true;
            } else if (isRecord) {
                TIFCParameters::appendCachedText(members, out);
            } else {
                if (items.empty())
                    items = arrayItems(text);
                out += items[index];
            }
            ++index;
        }
    }
    if (!overwritten) {
        if (out.size() > 1)
            out += ',';
        out += recordText;
    }
    out += ']';
    ACAPI_SetPreferences(CacheVersion, static_cast<GSSize>(out.size() + 1), out.c_str());
}
