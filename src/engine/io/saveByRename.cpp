// Saves: a new file written beside the old one with its owner, mode and
// extended attributes, renamed over it once on the disk; appends.

#include "engine/io/filesystem.h"

#include "engine/io/backupJournal.h"
#include "engine/io/fileHelpers.h"
#include "engine/io/saveInPlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Engine {
namespace IO {

namespace {

// Gives the new file one attribute of the old; false when it cannot be read or set.
bool copyAttribute(const std::string& from, int fd, const char* name) {
    std::vector<char> value;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        size = getxattr(from.c_str(), name, value.data(), value.size());
        if (size >= 0)
            return fsetxattr(fd, name, value.data(), static_cast<size_t>(size), 0) == 0;
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// The kernel takes a file's capabilities away at every write to it, so that a
// changed program does not keep them: they are not carried.
const char* const CAPABILITIES = "security.capability";

// The new file takes the old one's extended attributes (its access list is one
// of them: system.posix_acl_access), and loses those the folder gave it that
// the old one had not (an access list from the folder's default one). False
// when any cannot be carried: the file is then written in place.
bool keepAttributes(int fd, const std::string& target) {
    std::vector<char> old;
    std::vector<char> given;
    if (!attributeNames(target, -1, old) || !attributeNames(std::string(), fd, given))
        return false;
    for (size_t at = 0; at < old.size(); at += std::strlen(&old[at]) + 1)
        if (std::strcmp(&old[at], CAPABILITIES) != 0 && !copyAttribute(target, fd, &old[at]))
            return false;
    for (size_t at = 0; at < given.size(); at += std::strlen(&given[at]) + 1)
        if (!hasName(old, &given[at]) && fremovexattr(fd, &given[at]) != 0)
            return false;
    return true;
}

// Makes the new file the old one's likeness, or says that it cannot be. The
// mode comes last: a change of owner clears the set-id bits, and an access
// list sets the group bits.
bool keepWhatTheFileHad(int fd, const std::string& target, const struct stat& old) {
    if (!keepOwner(fd, old) || !keepAttributes(fd, target))
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes the content into the new file beside the target and renames it over
// the target once it is on the disk; the new file is gone again on failure.
WriteStatus writeAndRename(int fd, const std::string& temporary, const std::string& target, bool exists,
                           std::initializer_list<Bytes> content, std::string* backupLeft) {
    bool written = writePieces(fd, content) && fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        unlink(temporary.c_str());
        return WriteStatus::WriteFailed;
    }
    if (std::rename(temporary.c_str(), target.c_str()) == 0)
        return WriteStatus::Ok;
    unlink(temporary.c_str());
    // Whatever keeps the file from being replaced (another user's file in a
    // folder with the sticky bit, a file bind-mounted onto the folder), it may
    // still be written.
    return exists ? replaceInPlace(target, content, backupLeft) : WriteStatus::WriteFailed;
}

} // namespace

WriteStatus replaceRegularFile(const std::string& path, std::initializer_list<Bytes> content,
                               std::string* backupLeft) {
    std::string target;
    struct stat old;
    bool exists = false;
    if (path.empty() || path.back() == '/' || !followLinks(path, target, old, exists))
        return WriteStatus::Unopenable;
    // A file this user may not write (made read-only to keep it) is not replaced either.
    if (exists && (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0))
        return WriteStatus::Unopenable;
    // The other names of a file of several would keep the old content.
    if (exists && old.st_nlink > 1)
        return replaceInPlace(target, content, backupLeft);
    if (exists) {
        const WriteStatus settled = settleBeforeReplace(target, backupLeft);
        if (settled != WriteStatus::Ok)
            return settled;
    }
    // A folder that lets nothing be removed would keep the temporary file for good.
    if (folderKeepsEveryName(target))
        return exists ? replaceInPlace(target, content, backupLeft) : WriteStatus::Unopenable;
    // A save killed before its rename left its new file beside the target.
    removeDeadTemporaries(target);
    std::string temporary;
    int fd = createBeside(target, temporary, 0666);
    if (fd < 0)
        return exists ? replaceInPlace(target, content, backupLeft) : WriteStatus::Unopenable;
    if (exists && !keepWhatTheFileHad(fd, target, old)) {
        ::close(fd);
        unlink(temporary.c_str());
        return replaceInPlace(target, content, backupLeft);
    }
    return writeAndRename(fd, temporary, target, exists, content, backupLeft);
}

WriteStatus appendRegularFile(const std::string& path, const char* data, size_t size) {
    int fd = openRegularDescriptor(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return WriteStatus::Unopenable;
    struct stat before;
    bool written = fstat(fd, &before) == 0;
    // The flush shows a full disk that the write itself did not.
    written = written && writeAll(fd, data, size) && fsync(fd) == 0;
    // Part of a record would read back as a record: the file gets its old length
    // back (when even that fails, the failure is all there is to report).
    if (!written && before.st_size >= 0)
        mayFail(ftruncate(fd, before.st_size));
    written = ::close(fd) == 0 && written;
    return written ? WriteStatus::Ok : WriteStatus::WriteFailed;
}

bool writeRegularFile(const std::string& path, const char* data, size_t size, bool append) {
    WriteStatus status = append ? appendRegularFile(path, data, size) : replaceRegularFile(path, {{data, size}});
    return status == WriteStatus::Ok;
}

} // namespace IO
} // namespace Engine
