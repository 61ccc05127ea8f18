/*
 * Turns the catalog object items of a request into import descriptions and installs the file that
 * each one describes. Control runs from onObject, which walks down to the "gsm" value, to
 * objectJsonAdapter, which copies an item and completes the copy, and on to ImportGDLObject, which
 * validates that copy, cleans its names, installs the file and then applies the parameter changes.
 * The adapter has to run first, because the import works from the "path" and "directory" members
 * that it puts in place. A failure travels up as false and ends as FAIL.
 */
#include "library/ObjectImport.hpp"

#include "bridge/CommunicationPushdownAutomaton.hpp"
#include "shell/HostText.hpp"
#include "shell/JsonLookup.hpp"
#include "library/DropFolder.hpp"
#include "library/LibraryPart.hpp"
#include "shell/ReportLog.hpp"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstring>
#include <exception>

namespace {

using IPC_ZUL44_::findMember;
using IPC_ZUL44_::findString;
using IPC_ZUL44_::toUtf8Bytes;

// The subfolder of an item without `directory`.
constexpr const char* DefaultDirectory = "VELMARO";

bool isDotName(const IO::Name& name) {
    const std::string& n = name.Utf8();
    return n.empty() || n == "." || n == "..";
}

// `text` must not be null, since it is made into a std::string; the callers pass only texts that a
// string lookup has already found.
IO::Name sanitisedName(const char* text) {
    return IO::Name(toWindowsFilename(text).c_str());
}

} // namespace

std::string toWindowsFilename(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    // Going byte by byte cannot damage a UTF-8 character, because the tested characters are ASCII
    // and the bytes of longer characters are all 0x80 or above. For example, "a/b:c?.gsm" becomes
    // "a-bc.gsm".
    for (const char c : name) {
        switch (c) {
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
            break;
        case '|':
        case '/':
            out += '-';
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

bool objectJsonAdapter(const rapidjson::Value& item, rapidjson::Document& description) {
    const char* name = findString(item, "name");
    const char* secret = findString(item, "secret");
    if (name == nullptr || secret == nullptr) {
        WriteReport("object JSON Adapter gsmServer is not an object.");
        return false;
    }
    // The copy lives in the description's own allocator, the same one that holds the members added
    // further down.
    description.CopyFrom(item, description.GetAllocator());

    // The extension is needed to find the file, so a name without one makes the item unusable.
    const IO::Name fileName = sanitisedName(name);
    if (!fileName.HasExtension())
        return false;
    // A zero byte would hide the rest of a text from every later check.
    const rapidjson::Value* directory = findMember(item, "directory");
    // Indexing with [] is allowed here only because the string lookups above have shown that both
    // members exist.
    if (!DropFolder::isWholeText(item["secret"], '/') || !DropFolder::isWholeText(item["name"]) ||
        (directory != nullptr && directory->IsString() && !DropFolder::isWholeText(*directory)))
        return false;

    // The file lies in the drop folder under the secret, with the extension taken from the cleaned
    // name: secret "ab12" and name "chair.gsm" lead to "ab12.gsm".
    IO::Location source = DropFolder::location();
    IO::Name sourceName(secret);
    GS::UniString extension;
    fileName.GetExtension(&extension);
    sourceName.AppendExtension(extension);
    if (source.AppendToLocal(sourceName) != NoError) {
        WriteReport("object JSON Adapter: secret '%s' names no file.", secret);
        return false;
    }

    GS::UniString path;
    source.ToPath(&path);
    const GS::UniString::CStr pathBytes = toUtf8Bytes(path);
    WriteReport("%s", pathBytes.Get());

    rapidjson::Document::AllocatorType& alloc = description.GetAllocator();
    // One call removes one member, so the loop also clears repeated "path" members. The path added
    // next is then the only one, and no path from the request can be found in its place.
    while (description.RemoveMember("path")) {
    }
    // The text is copied into the allocator because `pathBytes` ends with this function while the
    // description lives on.
    description.AddMember("path", rapidjson::Value(pathBytes.Get(), alloc), alloc);
    // Only an absent member gets its default. One that is present with the wrong kind stays as it
    // is, and ValidateImportGDLObject refuses it later.
    if (!description.HasMember("directory"))
        description.AddMember("directory", rapidjson::Value(DefaultDirectory, alloc), alloc);
    if (!description.HasMember("changes"))
        description.AddMember("changes", rapidjson::Value(rapidjson::kArrayType), alloc);
    return true;
}

// An array element that is no object fails as well, since the lookups answer null for it. The type
// is compared exactly, so "Numeric" is refused.
bool ValidateChange(const rapidjson::Value& change) {
    const char* type = findString(change, "type");
    const rapidjson::Value* value = findMember(change, "value");
    if (findString(change, "name") == nullptr || type == nullptr || value == nullptr)
        return false;
    if (std::strcmp(type, "numeric") == 0)
        return value->IsNumber() || value->IsBool();
    if (std::strcmp(type, "string") == 0)
        return value->IsString();
    return false;
}

// The path test also catches a description that is no object. "name" and "changes" may be absent,
// but "path" and "directory" may not: ImportGDLObject uses both texts without testing for null.
bool ValidateImportGDLObject(const rapidjson::Value& description, std::string& error) {
    if (findString(description, "path") == nullptr) {
        error = "GDL: Has to be object with string 'path'.";
        return false;
    }
    const rapidjson::Value* changes = findMember(description, "changes");
    if (changes != nullptr) {
        if (!changes->IsArray()) {
            error = "GDL: 'changes' is not an array.";
            return false;
        }
        for (rapidjson::SizeType i = 0; i < changes->Size(); ++i) {
            if (!ValidateChange((*changes)[i])) {
                // The number counts from 0, so a fault in the second change is reported as no. 1.
                error = "GDL: changes no. " + std::to_string(i) + " is invalid";
                return false;
            }
        }
    }
    const rapidjson::Value* name = findMember(description, "name");
    if (name != nullptr && !name->IsString()) {
        error = "GDL: name is not string.";
        return false;
    }
    if (findString(description, "directory") == nullptr) {
        error = "GDL: missing string member 'directory'";
        return false;
    }
    return true;
}

bool ImportGDLObject(const rapidjson::Value& description) {
    WriteReport("Import GDL Object function");
    std::string error;
    if (!ValidateImportGDLObject(description, error)) {
        WriteReport("Invalid JSON for import object!");
        WriteReport("%s", error.c_str());
        return false;
    }
    {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        description.Accept(writer);
        WriteReport("%s", buffer.GetString());
    }

    const IO::Location source(findString(description, "path"));
    IO::Name target;
    // The target has to end with the source's extension. With source "ab12.gsm", "chair" becomes
    // "chair.gsm", "chair.gsm" stays, and "chair.txt" becomes "chair.txt.gsm". Without a name the
    // source's own file name is taken.
    if (const char* name = findString(description, "name")) {
        target = sanitisedName(name);
        IO::Name sourceName;
        source.GetLastLocalName(&sourceName);
        GS::UniString sourceExtension;
        sourceName.GetExtension(&sourceExtension);
        if (!target.HasExtension()) {
            target.AppendExtension(sourceExtension);
        } else {
            GS::UniString targetExtension;
            target.GetExtension(&targetExtension);
            if (targetExtension.Compare(sourceExtension, static_cast<GS::CaseSensitivity>(1)) != GS::Equal)
                target.AppendExtension(sourceExtension);
        }
    } else {
        source.GetLastLocalName(&target);
    }
    const IO::Name directory = sanitisedName(findString(description, "directory"));
    if (isDotName(target) || isDotName(directory))
        return false;
    // Only a plain file of the drop folder is installed: never a link, nor a path elsewhere.
    // A missing file fails in the copy.
    switch (DropFolder::classify(source)) {
    case DropFolder::Item::File:
    case DropFolder::Item::Missing:
        break;
    case DropFolder::Item::Refused:
        WriteReport("GDL: '%s' is not a file of the drop folder.", findString(description, "path"));
        return false;
    case DropFolder::Item::Untrusted:
        return false;
    }

    // `libPart` refers to the location in `installed`, so both stay in this scope until
    // ChangeParameters has returned.
    API_LibPart libPart;
    IO::Location installed;
    if (!installObject(source, directory, target, libPart, installed))
        return false;

    // By now the part is in the library and is the default object; a false from here on does not
    // undo that.
    LibParamChanges changes;
    try {
        changes = parseParameterChanges(description);
    } catch (const std::exception& e) {
        WriteReport("Exception in changeParamatersTest: %s", e.what());
        return false;
    } catch (...) {
        WriteReport("Unknown exception. Catch there changeParamatersTest.");
        return false;
    }
    // Having nothing to change counts as success, and the part's parameter section is left
    // unwritten.
    if (changes.empty())
        return true;
    return ChangeParameters(libPart, changes);
}

namespace IPC_ZUL44_ {

// Each level is looked up only when the one above it was found, so a gap anywhere in the chain
// ends in FAIL. "gsm" may be one item or an array of items.
int CommunicationPushdownAutomaton::onObject(const rapidjson::Value& request, std::string&) {
    const rapidjson::Value* data = findObject(request, "data");
    const rapidjson::Value* pluginData = data != nullptr ? findObject(*data, "plugin_data") : nullptr;
    const rapidjson::Value* archicad = pluginData != nullptr ? findObject(*pluginData, "archicad") : nullptr;
    const rapidjson::Value* gsm = archicad != nullptr ? findMember(*archicad, "gsm") : nullptr;
    if (gsm == nullptr)
        return FAIL;
    if (gsm->IsObject()) {
        rapidjson::Document description;
        if (!objectJsonAdapter(*gsm, description))
            return FAIL;
        return ImportGDLObject(description) ? END : FAIL;
    }
    if (gsm->IsArray()) {
        // Once an import fails, later items still pass through the adapter but are no longer
        // imported. If the second of three fails, the first stays installed, the third is not
        // installed, and the answer is FAIL. An empty array gives END.
        bool allImported = true;
        for (const rapidjson::Value& item : gsm->GetArray()) {
            rapidjson::Document description;
            if (!objectJsonAdapter(item, description))
                return FAIL;
            if (allImported)
                allImported = ImportGDLObject(description);
        }
        return allImported ? END : FAIL;
    }
    return FAIL;
}

} // namespace IPC_ZUL44_
