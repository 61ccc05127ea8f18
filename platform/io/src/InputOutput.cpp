/*
 * Implements path editing and basic file operations over POSIX calls such as stat, mkdir and
 * unlink. A Location is just a string of bytes, so editing it does not touch the disk, and a Name
 * supplies one component to append. A Folder examines its path once, at construction, and keeps
 * the outcome as a status; its lookups, creations and deletions return that status at once if it
 * is an error. Failed system calls are turned from errno into the framework's codes by one shared
 * helper.
 */
#include "InputOutput.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IO {
namespace {

std::string utf8(const GS::UniString& text) {
    // ToCStr clamps the range to the text's length, so MaxUSize means all of it. The bytes are
    // copied into the result before the temporary CStr is destroyed.
    return text.ToCStr(0, MaxUSize, CC_UTF8).Get();
}

GS::UniString fromUtf8(const std::string& text) {
    return GS::UniString(text.c_str(), CC_UTF8);
}

// The position of the dot that starts the extension, or npos.
size_t extensionDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A leading or trailing dot starts no extension: ".profile" and "name." have none, while
    // "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return std::string::npos;
    return dot;
}

GSErrCode errnoCode(int err) {
    switch (err) {
    case ENOENT:
    // ENOTDIR means that a component on the way is not a folder, so nothing can exist at that
    // path.
    case ENOTDIR:
        return ErrNotFound;
    case EACCES:
    case EPERM:
        return ErrAccess;
    case EEXIST:
        return ErrExists;
    default:
        return ErrIO;
    }
}

// Creates one level; a missing parent comes back as ErrNotFound. The process's umask may take bits
// away from 0755.
GSErrCode makeFolder(const std::string& path, AccessDeniedTreatment treatment) {
    if (mkdir(path.c_str(), 0755) == 0)
        return NoError;
    // Saved at once, because a later library call may overwrite errno.
    const int err = errno;
    // Also the answer when a file, not a folder, holds the name.
    if (err == EEXIST)
        return ErrExists;
    // Here NoError does not mean that the folder exists. AccessDeniedIsWarning is not treated
    // specially and gives ErrAccess like AccessDeniedIsError.
    if ((err == EACCES || err == EPERM) && treatment == AccessDeniedIsNotError)
        return NoError;
    return errnoCode(err);
}

} // namespace

Name::Name(const GS::UniString& name) : name_(utf8(name)) {}

Name::Name(const char* utf8Name) : name_(utf8Name != nullptr ? utf8Name : "") {}

bool Name::HasExtension() const {
    return extensionDot(name_) != std::string::npos;
}

// A name without an extension is no error: the result is empty text.
GSErrCode Name::GetExtension(GS::UniString* extension) const {
    if (extension == nullptr)
        return ErrBadName;
    const size_t dot = extensionDot(name_);
    *extension = fromUtf8(dot == std::string::npos ? std::string() : name_.substr(dot + 1));
    return NoError;
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar"; a name without an extension is returned
// whole.
GSErrCode Name::GetBase(GS::UniString* base) const {
    if (base == nullptr)
        return ErrBadName;
    const size_t dot = extensionDot(name_);
    *base = fromUtf8(dot == std::string::npos ? name_ : name_.substr(0, dot));
    return NoError;
}

// Adds to an extension already there and does not replace it: "a.txt" with "bak" becomes
// "a.txt.bak".
Name& Name::AppendExtension(const GS::UniString& extension) {
    name_ += ".";
    name_ += utf8(extension);
    return *this;
}

GS::UniString Name::ToString() const {
    return fromUtf8(name_);
}

Location::Location(const GS::UniString& path) : path_(utf8(path)) {}

Location::Location(const char* utf8Path) : path_(utf8Path != nullptr ? utf8Path : "") {}

GSErrCode Location::AppendToLocal(const Name& name) {
    const std::string& n = name.Utf8();
    // Tested before the path is changed, so a refused name leaves the location as it was.
    if (n.empty() || n.find('/') != std::string::npos)
        return ErrBadName;
    // An empty path gets the slash too, so appending "a" to it gives "/a"; a path ending in a
    // slash gets no second one.
    if (path_.empty() || path_.back() != '/')
        path_ += '/';
    path_ += n;
    return NoError;
}

GSErrCode Location::GetLastLocalName(Name* name) const {
    if (name == nullptr)
        return ErrBadName;
    std::string p = path_;
    // Works on a copy, and the size test keeps the root's slash. "/a/b/" gives "b", and "/" gives
    // an empty name.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    *name = Name(slash == std::string::npos ? p.c_str() : p.substr(slash + 1).c_str());
    return NoError;
}

// "/a/b/" becomes "/a" and "a" gives ErrBadName. Trailing slashes are removed even when the call
// then fails.
GSErrCode Location::DeleteLastLocalName() {
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
    const size_t slash = path_.rfind('/');
    if (slash == std::string::npos)
        return ErrBadName;
    // Position 0 is the root's slash, which is kept: "/a" becomes "/".
    path_.erase(slash == 0 ? 1 : slash);
    return NoError;
}

GSErrCode Location::ToPath(GS::UniString* path) const {
    if (path == nullptr)
        return ErrBadName;
    *path = fromUtf8(path_);
    return NoError;
}

GSErrCode Location::ToURL(GS::UniString* url) const {
    if (url == nullptr)
        return ErrBadName;
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // The bytes are read as unsigned so that those above 0x7F give a valid index into hex; a
    // space, 0x20, becomes "%20".
    for (unsigned char c : path_) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    *url = fromUtf8(out);
    return NoError;
}

GSErrCode Location::ToDisplayText(GS::UniString* text) const {
    return ToPath(text);
}

bool PathOfURL(const std::string& url, std::string* path) {
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    // Collected apart, so the caller's path is unchanged when a malformed address is refused.
    std::string out;
    for (size_t i = scheme.size(); i < url.size(); ++i) {
        if (url[i] != '%') {
            out += url[i];
            continue;
        }
        if (i + 2 >= url.size())
            return false;
        const std::string digits = url.substr(i + 1, 2);
        char* end = nullptr;
        const long value = std::strtol(digits.c_str(), &end, 16);
        // Both characters must be used up, which refuses "%4G". "%00" is refused because a zero
        // byte would end the path early in the system calls.
        if (end != digits.c_str() + 2 || value == 0)
            return false;
        out += static_cast<char>(value);
        // Skips the two digits; the loop's own step passes the third character.
        i += 2;
    }
    *path = out;
    return true;
}

Folder::Folder(const Location& location, OnNotFound mode) : location_(location) {
    struct stat st {};
    // stat follows links, so a link to a folder opens as that folder.
    if (stat(location.Utf8().c_str(), &st) == 0) {
        // Something other than a folder counts as not found, and the return keeps Create from
        // trying to make one over it.
        status_ = S_ISDIR(st.st_mode) ? NoError : ErrNotFound;
        return;
    }
    status_ = errnoCode(errno);
    if (mode == Create && status_ == ErrNotFound)
        status_ = makeFolder(location.Utf8(), AccessDeniedIsError);
}

GSErrCode Folder::GetLocation(Location* location) const {
    if (location == nullptr)
        return ErrBadName;
    *location = location_;
    return NoError;
}

// The result is false on each failure past the null test, so the returned code has to be checked
// to tell absence from an error.
GSErrCode Folder::Contains(const Name& name, bool* result) const {
    if (result == nullptr)
        return ErrBadName;
    *result = false;
    if (status_ != NoError)
        return status_;
    Location item = location_;
    if (const GSErrCode err = item.AppendToLocal(name); err != NoError)
        return err;
    struct stat st {};
    if (lstat(item.Utf8().c_str(), &st) == 0) {
        *result = true;
        return NoError;
    }
    // A missing entry is a valid answer here, not a failure.
    return errno == ENOENT ? NoError : errnoCode(errno);
}

GSErrCode Folder::CreateFolder(const Name& name, AccessDeniedTreatment treatment) {
    if (status_ != NoError)
        return status_;
    Location item = location_;
    if (const GSErrCode err = item.AppendToLocal(name); err != NoError)
        return err;
    return makeFolder(item.Utf8(), treatment);
}

GSErrCode Folder::CreateFolder(const Name& name) {
    return CreateFolder(name, AccessDeniedIsError);
}

GSErrCode Folder::Delete(const Name& name) {
    if (status_ != NoError)
        return status_;
    Location item = location_;
    if (const GSErrCode err = item.AppendToLocal(name); err != NoError)
        return err;
    // unlink removes a link itself, not its target.
    return unlink(item.Utf8().c_str()) == 0 ? NoError : errnoCode(errno);
}

GSErrCode FileSystem::Copy(const Location& from, const Location& to) {
    const int in = open(from.Utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errnoCode(errno);
    // O_EXCL makes the existence test and the creation one step. Permissions are not taken from
    // the source.
    const int out = open(to.Utf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // Read before close, which could change errno.
        const GSErrCode err = errnoCode(errno);
        close(in);
        return err;
    }
    GSErrCode err = NoError;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errnoCode(errno);
            break;
        }
        // write may accept fewer bytes than asked, so the rest is offered again from done; an
        // interrupted write changes nothing and is retried.
        for (ssize_t done = 0; done < n && err == NoError;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR)
                err = errnoCode(errno);
            else if (w > 0)
                done += w;
        }
        if (err != NoError)
            break;
    }
    close(in);
    // Some file systems report a failed write at close. An earlier error keeps priority.
    if (close(out) != 0 && err == NoError)
        err = ErrIO;
    // Removes the partial copy; the exclusive open above proves that this call created the file.
    if (err != NoError)
        unlink(to.Utf8().c_str());
    return err;
}

GSErrCode FileSystem::CreateFolder(const Location& location, AccessDeniedTreatment treatment) {
    return makeFolder(location.Utf8(), treatment);
}

GSErrCode FileSystem::CreateFolder(const Location& location) {
    return makeFolder(location.Utf8(), AccessDeniedIsError);
}

// lstat describes the link itself, which lets Link be told from the kind of its target.
GSErrCode FileSystem::GetItemType(const Location& location, ItemType* type) const {
    if (type == nullptr)
        return ErrBadName;
    struct stat st {};
    if (lstat(location.Utf8().c_str(), &st) != 0)
        return errnoCode(errno);
    if (S_ISLNK(st.st_mode))
        *type = ItemType::Link;
    else if (S_ISREG(st.st_mode))
        *type = ItemType::File;
    else if (S_ISDIR(st.st_mode))
        *type = ItemType::Folder;
    else
        *type = ItemType::Other;
    return NoError;
}

namespace {
FileSystem theFileSystem;
}

// Bound to an object with static storage, so the reference is set before dynamic initialisers run.
FileSystem& fileSystem = theFileSystem;

} // namespace IO
