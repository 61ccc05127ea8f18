/*
 * Decides whether an entry of the drop folder may be read. classify first compares the path's
 * parent with location(), then opens the folder and judges its owner and mode, and finally looks
 * the entry up through that same descriptor. Because of this the folder that was judged is also
 * the one searched, even if its path is changed in between. The entry's content is not read here;
 * only its status counts.
 */
#include "library/DropFolder.hpp"

#include "FixedPaths.hpp"
#include "shell/ReportLog.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DropFolder {

namespace {

// An open descriptor, closed when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

// Why the drop folder is not to be read, or nullptr.
const char* folderDistrust(const struct stat& st) {
    if (st.st_uid != geteuid())
        return "it belongs to another user";
    // Without the sticky bit, anyone who may write to the folder could rename or replace the
    // user's files. So mode 0755 passes, 0777 is turned down and 1777 passes.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "group or others may write it and it has no sticky bit";
    return nullptr;
}

// The entry `name` of the open drop folder `folder`, looked at without following a link.
bool entryStatus(int folder, const char* name, struct stat& st) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. O_NOFOLLOW makes it
    // fail on a link, and the fallback below then describes the link itself.
    const Descriptor entry{openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (entry.fd >= 0)
        return fstat(entry.fd, &st) == 0;
    // A link, or an entry that cannot be opened for reading (a socket, an unreadable file).
    return errno != ENOENT && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

IO::Location location() {
    return IO::Location(FixedPaths::Place(FixedPaths::DropFolder).c_str());
}

bool isWholeText(const rapidjson::Value& text, char refused) {
    if (!text.IsString())
        return false;
    const char* bytes = text.GetString();
    const size_t length = text.GetStringLength();
    return std::memchr(bytes, '\0', length) == nullptr &&
           (refused == '\0' || std::memchr(bytes, refused, length) == nullptr);
}

Item classify(const IO::Location& file) {
    IO::Location parent = file;
    IO::Name name;
    // Only direct children pass: "/tmp/families/a/b.dwg" has the parent "/tmp/families/a" and is
    // refused.
    if (parent.GetLastLocalName(&name) != NoError || parent.DeleteLastLocalName() != NoError ||
        !(parent == location()) || name.Utf8().empty() || name.Utf8() == "." || name.Utf8() == "..")
        return Item::Refused;

    const Descriptor folder{open(parent.Utf8().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat st {};
    if (folder.fd < 0) {
        // Saved at once, because the calls below may overwrite errno.
        const int err = errno;
        if (err == ENOENT)
            return Item::Missing;
        const char* why = std::strerror(err);
        if (lstat(parent.Utf8().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            why = S_ISLNK(st.st_mode) ? "it is a link" : "it is not a folder";
        WriteReport("Drop folder '%s' is not read: %s.", parent.Utf8().c_str(), why);
        return Item::Untrusted;
    }
    if (fstat(folder.fd, &st) != 0)
        return Item::Missing;
    if (const char* why = folderDistrust(st)) {
        WriteReport("Drop folder '%s' is not read: %s.", parent.Utf8().c_str(), why);
        return Item::Untrusted;
    }

    if (!entryStatus(folder.fd, name.Utf8().c_str(), st))
        return Item::Missing;
    if (!S_ISREG(st.st_mode))
        return Item::Refused;
    if (st.st_uid != geteuid()) {
        WriteReport("Drop file '%s' is not read: it belongs to another user.", file.Utf8().c_str());
        return Item::Untrusted;
    }
    return Item::File;
}

} // namespace DropFolder
