// Stand-in for the host's InputOutput framework: locations, names, folders and the file
// system, over the real file system. Paths and names are UTF-8 inside.
#pragma once

#include "GSRoot.hpp"

#include <string>

namespace IO {

// Error codes of the framework.
constexpr GSErrCode ErrNotFound = -0x3001;
constexpr GSErrCode ErrAccess = -0x3002;
constexpr GSErrCode ErrExists = -0x3003;
constexpr GSErrCode ErrBadName = -0x3004;
constexpr GSErrCode ErrIO = -0x3005;

// How a folder creation treats a folder it may not write.
enum AccessDeniedTreatment {
    AccessDeniedIsError = 0,
    AccessDeniedIsWarning = 1,
    AccessDeniedIsNotError = 2,
};

// One component of a path: a base and an optional extension after the last ".".
class Name {
public:
    Name() = default;
    Name(const GS::UniString& name);
    Name(const char* utf8);

    bool IsEmpty() const { return name_.empty(); }
    // An extension is the text after the last "." that is neither the first nor the last byte.
    bool HasExtension() const;
    GSErrCode GetExtension(GS::UniString* extension) const;
    GSErrCode GetBase(GS::UniString* base) const;
    // Appends "." and the extension.
    Name& AppendExtension(const GS::UniString& extension);
    GS::UniString ToString() const;
    const std::string& Utf8() const { return name_; }

    bool operator==(const Name& other) const { return name_ == other.name_; }

private:
    std::string name_;
};

// A place in the file system, held as a path.
class Location {
public:
    Location() = default;
    explicit Location(const GS::UniString& path);
    explicit Location(const char* utf8Path);

    bool IsEmpty() const { return path_.empty(); }
    // Appends one component; a name that is empty or holds "/" is refused.
    GSErrCode AppendToLocal(const Name& name);
    GSErrCode GetLastLocalName(Name* name) const;
    GSErrCode DeleteLastLocalName();
    GSErrCode ToPath(GS::UniString* path) const;
    // "file://" and the path, with every byte but letters, digits and "-._~/" as %XX.
    GSErrCode ToURL(GS::UniString* url) const;
    GSErrCode ToDisplayText(GS::UniString* text) const;
    const std::string& Utf8() const { return path_; }

    bool operator==(const Location& other) const { return path_ == other.path_; }

private:
    std::string path_;
};

// The path of a "file://" address; false for another address.
bool PathOfURL(const std::string& url, std::string* path);

// An opened folder.
class Folder {
public:
    enum OnNotFound { Ignore = 0, Create = 1 };

    explicit Folder(const Location& location, OnNotFound mode = Ignore);

    GSErrCode GetStatus() const { return status_; }
    GSErrCode GetLocation(Location* location) const;
    // Whether an entry of that name is there (a link counts, wherever it points).
    GSErrCode Contains(const Name& name, bool* result) const;
    GSErrCode CreateFolder(const Name& name, AccessDeniedTreatment treatment);
    GSErrCode CreateFolder(const Name& name);
    // Removes a file of the folder.
    GSErrCode Delete(const Name& name);

private:
    Location location_;
    GSErrCode status_ = NoError;
};

// What an entry of the file system is; links are not followed.
enum class ItemType { File, Folder, Link, Other };

class FileSystem {
public:
    // Copies the file `from` to `to`; an existing `to` is an error.
    GSErrCode Copy(const Location& from, const Location& to);
    GSErrCode CreateFolder(const Location& location, AccessDeniedTreatment treatment);
    GSErrCode CreateFolder(const Location& location);
    GSErrCode GetItemType(const Location& location, ItemType* type) const;
};

extern FileSystem& fileSystem;

} // namespace IO
