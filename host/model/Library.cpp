/*
 * Converts library parts between a line-based text format, records in memory and JSON. A path
 * enters through registerFile, which reads and parses the file before addPart stores the record;
 * fromJson takes the same route after writing the supplied files to disk. Records sit in one
 * vector, with a map from path to position and a counter that gives out indices from 1. No record
 * is removed, so positions and indices keep their meaning. The folder must be settled first,
 * because relative paths are resolved against it.
 */
#include "Library.hpp"

#include "HostFacts.hpp"
#include "RootRelocation.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace zulhost {
namespace {

namespace fs = std::filesystem;
using Alloc = rapidjson::Document::AllocatorType;

// Searched in both directions, by number and by name. The names are also the words stored in part
// files, so changing one makes existing files unreadable.
const std::pair<Int32, const char*> ParamTypeNames[] = {
    {ParamType::Integer, "integer"}, {ParamType::Length, "length"},   {ParamType::Angle, "angle"},
    {ParamType::RealNum, "real"},    {ParamType::Boolean, "boolean"}, {ParamType::String, "string"},
};

constexpr const char* FileHeader = "ZULGSM 1";

// Passing the allocator makes RapidJSON copy the bytes. Callers depend on that, since some hand in
// temporaries such as the result of paramTypeName.
rapidjson::Value str(const std::string& s, Alloc& a) {
    return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
}

rapidjson::Value paramsJson(const std::vector<LibParam>& params, Alloc& a) {
    rapidjson::Value list(rapidjson::kArrayType);
    for (const LibParam& p : params) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("name", str(p.name, a), a);
        item.AddMember("type", str(paramTypeName(p.type), a), a);
        // Only strings carry text; the other types, integers and booleans included, are emitted
        // from the one double.
        if (p.type == ParamType::String)
            item.AddMember("value", str(p.text, a), a);
        else
            item.AddMember("value", p.real, a);
        list.PushBack(item, a);
    }
    return list;
}

// Shortens a path that lies in the folder and returns any other unchanged. With folder "/a/lib",
// "/a/lib/x/d.gsm" becomes "x/d.gsm", while "/a/other/d.gsm" would become "../other/d.gsm" and so
// stays whole. The comparison is on text alone and does not touch the disk.
std::string relativeTo(const std::string& folder, const std::string& path) {
    std::error_code ec;
    const fs::path rel = fs::path(path).lexically_relative(folder);
    return rel.empty() || *rel.begin() == ".." ? path : rel.string();
}

} // namespace

std::string paramTypeName(Int32 type) {
    for (const auto& [t, name] : ParamTypeNames) {
        if (t == type)
            return name;
    }
    return "type" + std::to_string(type);
}

// The match is exact, case included, and `type` keeps its old value when the name is unknown.
bool paramTypeFromName(const std::string& name, Int32* type) {
    for (const auto& [t, n] : ParamTypeNames) {
        if (name == n) {
            *type = t;
            return true;
        }
    }
    return false;
}

// Fills only the parameters and the drawing; path, name and index are the caller's to set. On
// failure the part may hold the parameters read so far, so it should be discarded.
bool parseLibPartFile(const std::string& content, LibPart* part, std::string* why) {
    std::istringstream in(content);
    std::string line;
    if (!std::getline(in, line) || line != FileHeader) {
        *why = "not a library part file";
        return false;
    }
    part->params.clear();
    part->drawing.clear();
    // The loop also stops when the input runs out, and this flag tells a complete file from one
    // cut short.
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "drawing") {
            // The keyword and its space take 8 characters, so "drawing a b" yields "a b" with its
            // spacing kept, and a bare "drawing" yields an empty text.
            part->drawing = line.size() > 8 ? line.substr(8) : "";
            continue;
        }
        LibParam p;
        std::string type;
        // The name is read as one word, so it cannot contain a space, and it may have at most 31
        // bytes. A blank line has no kind and is refused here too.
        if (kind != "param" || !(words >> type >> p.name) || !paramTypeFromName(type, &p.type) ||
            p.name.size() >= 32) {
            *why = "bad line \"" + line + "\"";
            return false;
        }
        if (p.type == ParamType::String) {
            // What remains still begins with the separating space. Exactly one character is
            // dropped, so further leading spaces belong to the value: a remainder of two spaces
            // and "hi" gives " hi".
            std::string rest;
            std::getline(words, rest);
            p.text = rest.empty() ? rest : rest.substr(1);
        } else if (!(words >> p.real)) {
            *why = "bad value of \"" + p.name + "\"";
            return false;
        }
        part->params.push_back(std::move(p));
    }
    if (!ended) {
        *why = "truncated library part file";
        return false;
    }
    return true;
}

std::string libPartFileText(const LibPart& part) {
    std::ostringstream out;
    // Seventeen significant digits bring a double back unchanged; the default of six would write
    // 1234.5678 as 1234.57.
    out.precision(17);
    out << FileHeader << "\n";
    for (const LibParam& p : part.params) {
        out << "param " << paramTypeName(p.type) << " " << p.name << " ";
        if (p.type == ParamType::String)
            out << p.text;
        else
            out << p.real;
        out << "\n";
    }
    if (!part.drawing.empty())
        out << "drawing " << part.drawing << "\n";
    out << "end\n";
    return out.str();
}

std::string Library::folder() const {
    return folder_.empty() ? FixedPaths::Place(HostFacts::ProjectLibraryPath) : folder_;
}

// Shares the const lookup. The pointer leads into the vector, so an addPart that makes it grow
// leaves the pointer dangling.
LibPart* Library::find(Int32 index) {
    return const_cast<LibPart*>(static_cast<const Library*>(this)->find(index));
}

const LibPart* Library::find(Int32 index) const {
    if (index < 1 || index >= nextIndex_)
        return nullptr;
    for (const LibPart& p : parts_) {
        if (p.index == index)
            return &p;
    }
    return nullptr;
}

// Paths are compared as text, so two spellings of one file count as two parts. The map holds
// positions rather than pointers, which lets it survive growth of the vector.
LibPart* Library::findByPath(const std::string& path) {
    const auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : &parts_[it->second];
}

// Builds a new record each time, so re-reading a known file also puts fields that the file does
// not hold, such as the parent, back to their defaults. Answering 0 is unambiguous because indices
// start at 1.
Int32 Library::registerFile(const std::string& path, std::string* why) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        *why = "no file " + path;
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // A stream that failed to open is neither good nor at its end. An empty file passes here and
    // is refused by the parser for lack of a header.
    if (!in.good() && !in.eof()) {
        *why = "cannot read " + path;
        return 0;
    }
    LibPart part;
    if (!parseLibPartFile(content.str(), &part, why))
        return 0;
    part.path = path;
    part.name = fs::path(path).stem().string();
    return addPart(std::move(part));
}

Int32 Library::addPart(LibPart part) {
    if (LibPart* existing = findByPath(part.path)) {
        // The replacement takes over the old index, so numbers already handed out still lead to
        // this path's part.
        part.index = existing->index;
        *existing = std::move(part);
        return existing->index;
    }
    part.index = nextIndex_++;
    // Must come before push_back: the size is then the position the part will get, and the path
    // has not been moved away yet. The first part gets index 1 and position 0.
    byPath_[part.path] = parts_.size();
    parts_.push_back(std::move(part));
    return parts_.back().index;
}

void Library::toJson(rapidjson::Value& out, Alloc& a) const {
    out.SetObject();
    const std::string root = folder();
    out.AddMember("folder", str(root, a), a);

    // Directory iteration has no specified order, so the files are collected and sorted to make
    // dumps of the same folder comparable.
    std::vector<std::pair<std::string, UInt64>> files;
    std::error_code ec;
    // The error-code forms keep a missing folder from throwing; the list is then empty.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec))
            files.emplace_back(relativeTo(root, it->path().string()), static_cast<UInt64>(it->file_size(ec)));
    }
    std::sort(files.begin(), files.end());
    rapidjson::Value fileList(rapidjson::kArrayType);
    for (const auto& [path, size] : files) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("path", str(path, a), a);
        item.AddMember("size", size, a);
        fileList.PushBack(item, a);
    }
    out.AddMember("files", fileList, a);

    rapidjson::Value partList(rapidjson::kArrayType);
    for (const LibPart& p : parts_) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("index", p.index, a);
        item.AddMember("type", p.type, a);
        item.AddMember("name", str(p.name, a), a);
        item.AddMember("path", str(relativeTo(root, p.path), a), a);
        if (!p.parent.empty())
            item.AddMember("parent", str(p.parent, a), a);
        item.AddMember("placeable", p.placeable, a);
        item.AddMember("parameters", paramsJson(p.params, a), a);
        item.AddMember("sectionUpdates", p.sectionUpdates, a);
        item.AddMember("fixSize", p.fixSize, a);
        item.AddMember("autoHotspot", p.autoHotspot, a);
        if (!p.drawing.empty())
            item.AddMember("drawing", str(p.drawing, a), a);
        partList.PushBack(item, a);
    }
    out.AddMember("parts", partList, a);
    out.AddMember("pendingPart", hasPending, a);

    rapidjson::Value def(rapidjson::kObjectType);
    def.AddMember("libInd", objectDefault.libInd, a);
    def.AddMember("parameters", paramsJson(objectDefault.params, a), a);
    out.AddMember("objectDefault", def, a);
}

// Works in the order folder, files, parts, defaults, as each step may need the one before. A
// failure undoes nothing: files written and parts registered up to then remain.
bool Library::fromJson(const rapidjson::Value& v, std::string* error) {
    if (!v.IsObject()) {
        *error = "\"library\" must be an object";
        return false;
    }
    if (const auto f = v.FindMember("folder"); f != v.MemberEnd()) {
        if (!f->value.IsString()) {
            *error = "\"library.folder\" must be a text";
            return false;
        }
        folder_ = f->value.GetString();
    }
    const std::string root = folder();
    if (const auto files = v.FindMember("files"); files != v.MemberEnd() && files->value.IsArray()) {
        for (const auto& item : files->value.GetArray()) {
            const auto p = item.IsObject() ? item.FindMember("path") : item.MemberEnd();
            const auto t = item.IsObject() ? item.FindMember("text") : item.MemberEnd();
            if (p == item.MemberEnd() || !p->value.IsString() || t == item.MemberEnd() ||
                !t->value.IsString()) {
                continue; // a dumped file list (path and size) is not content to write
            }
            // Normalising first folds inner steps, so "a/../b" becomes "b" and is accepted, while
            // "a/../../x" becomes "../x" and is caught by its first component.
            const fs::path rel = fs::path(p->value.GetString()).lexically_normal();
            if (rel.is_absolute() || rel.empty() || *rel.begin() == "..") {
                *error = "library file outside the library folder";
                return false;
            }
            std::error_code ec;
            // The error code is not examined, because a directory that could not be made shows up
            // when the file cannot be written.
            fs::create_directories((fs::path(root) / rel).parent_path(), ec);
            std::ofstream out(fs::path(root) / rel, std::ios::binary | std::ios::trunc);
            out << t->value.GetString();
            if (!out.good()) {
                *error = "cannot write library file " + rel.string();
                return false;
            }
        }
    }
    if (const auto parts = v.FindMember("parts"); parts != v.MemberEnd() && parts->value.IsArray()) {
        for (const auto& item : parts->value.GetArray()) {
            const auto p = item.IsObject() ? item.FindMember("path") : item.MemberEnd();
            if (p == item.MemberEnd() || !p->value.IsString()) {
                *error = "every library part needs a \"path\"";
                return false;
            }
            // Joining to the root reverses the shortening done by toJson, so a dumped path leads
            // back to the same file.
            const fs::path path = fs::path(p->value.GetString()).is_absolute()
                                      ? fs::path(p->value.GetString())
                                      : fs::path(root) / p->value.GetString();
            std::string why;
            if (registerFile(path.string(), &why) == 0) {
                *error = "library part: " + why;
                return false;
            }
        }
    }
    if (const auto d = v.FindMember("objectDefault"); d != v.MemberEnd() && d->value.IsObject()) {
        const auto l = d->value.FindMember("libInd");
        if (l != d->value.MemberEnd() && l->value.IsInt()) {
            // The parameters are copied from the registered part, not read from the document. An
            // index without a part is kept, with an empty list.
            const LibPart* part = find(l->value.GetInt());
            objectDefault.libInd = l->value.GetInt();
            objectDefault.params = part != nullptr ? part->params : std::vector<LibParam>{};
        }
    }
    return true;
}

} // namespace zulhost
