#include "engine/io/filesystem.h"

#include "engine/debug/Log.h"
#include "engine/io/backupMark.h"
#include "engine/io/fileHelpers.h"
#include "engine/io/backupJournal.h"
#include "engine/io/saveInPlace.h"

#include <SDL2/SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Engine {
namespace IO {

int32_t listdir(const std::string& directory, std::vector<std::string>& names) {
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return 0;
    int32_t count = 0;
    while (struct dirent* entry = readdir(dir)) {
        names.push_back(entry->d_name);
        ++count;
    }
    closedir(dir);
    return count;
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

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

} // namespace

std::FILE* openRegularFile(const std::string& path) {
    int fd = openRegularDescriptor(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

int64_t fileSize(std::FILE* file) {
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

SDL_RWops* openRegularFileStream(const std::string& path, uint64_t maxBytes) {
    std::FILE* file = openRegularFile(path);
    if (!file) {
        SDL_SetError("Couldn't open %s: no regular file of that name", path.c_str());
        return nullptr;
    }
    const int64_t size = fileSize(file);
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
        std::fclose(file);
        SDL_SetError("%s is larger than %llu bytes", path.c_str(), static_cast<unsigned long long>(maxBytes));
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (!stream)
        std::fclose(file);
    return stream;
}

namespace {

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

ReadStatus readDescriptor(int fd, std::string& text, uint64_t maxBytes) {
    ReadStatus status = ReadStatus::Ok;
    try {
        char chunk[65536];
        while (status == ReadStatus::Ok) {
            ssize_t got = readSome(fd, chunk, sizeof chunk);
            if (got < 0)
                status = ReadStatus::ReadFailed;
            else if (got == 0)
                break;
            else if (static_cast<uint64_t>(got) > maxBytes - std::min<uint64_t>(maxBytes, text.size()))
                status = ReadStatus::TooLarge;
            else
                text.append(chunk, static_cast<size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        status = ReadStatus::NoMemory;
    }
    if (status != ReadStatus::Ok)
        std::string().swap(text);
    return status;
}

namespace {

// The size the descriptor reports; -1 when it cannot be told.
int64_t reportedSize(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

// Opens the file that a load reads, and tells where it lies once links are
// followed: its backup lies beside it there.
int openForLoad(const std::string& path, std::string& target) {
    target = path;
    const int fd = openRegularDescriptor(path, O_RDONLY | O_NOFOLLOW);
    if (fd >= 0 || errno != ELOOP)
        return fd;
    struct stat info;
    bool exists = false;
    if (!followLinks(path, target, info, exists) || !exists)
        return -1;
    return openRegularDescriptor(target, O_RDONLY);
}

// The content of a backup read whole: what comes before its mark.
ReadStatus keepContent(std::string& text, uint64_t length) {
    if (text.size() != length + BACKUP_MARK_BYTES)
        return ReadStatus::ReadFailed;
    text.resize(static_cast<size_t>(length));
    return ReadStatus::Ok;
}

// Room for the bytes that are to come, so that the text grows once.
ReadStatus makeRoom(std::string& text, uint64_t bytes) {
    try {
        text.reserve(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return ReadStatus::NoMemory;
    }
    return ReadStatus::Ok;
}

} // namespace

ReadStatus readRegularFile(const std::string& path, std::string& text, uint64_t maxBytes) {
    text.clear();
    std::string target;
    int fd = openForLoad(path, target);
    if (fd < 0)
        return ReadStatus::Unopenable;
    // A backup beside the file is rare; looking for it is one call.
    const std::string backup = backupPathOf(target);
    struct stat there;
    int64_t length = -1;
    if (lstat(backup.c_str(), &there) == 0)
        fd = settleBeforeRead(fd, target, backup, length);
    // A backup's content ends where its mark begins.
    const int64_t size = length >= 0 ? length : reportedSize(fd);
    ReadStatus status = ReadStatus::Ok;
    if (size < 0)
        status = ReadStatus::ReadFailed;
    else if (static_cast<uint64_t>(size) > maxBytes)
        status = ReadStatus::TooLarge;
    else
        status = makeRoom(text, static_cast<uint64_t>(size));
    if (status == ReadStatus::Ok)
        status = readDescriptor(fd, text, length >= 0 ? static_cast<uint64_t>(length) + BACKUP_MARK_BYTES : maxBytes);
    ::close(fd);
    if (status == ReadStatus::Ok && length >= 0)
        status = keepContent(text, static_cast<uint64_t>(length));
    if (status != ReadStatus::Ok)
        std::string().swap(text);
    return status;
}

ReadStatus readRegularFileTail(const std::string& path, std::string& text, uint64_t maxBytes, bool& cut) {
    text.clear();
    cut = false;
    int fd = openRegularDescriptor(path, O_RDONLY);
    if (fd < 0)
        return ReadStatus::Unopenable;
    const int64_t size = reportedSize(fd);
    ReadStatus status = size < 0 ? ReadStatus::ReadFailed : ReadStatus::Ok;
    if (status == ReadStatus::Ok && static_cast<uint64_t>(size) > maxBytes) {
        cut = true;
        if (lseek(fd, static_cast<off_t>(static_cast<uint64_t>(size) - maxBytes), SEEK_SET) < 0)
            status = ReadStatus::ReadFailed;
    }
    if (status == ReadStatus::Ok)
        status = makeRoom(text, std::min<uint64_t>(static_cast<uint64_t>(size), maxBytes));
    // Room for what is appended while it is read, and for files that report no size.
    const uint64_t room = maxBytes > UINT64_MAX / 2 ? UINT64_MAX : 2 * maxBytes;
    if (status == ReadStatus::Ok)
        status = readDescriptor(fd, text, room);
    ::close(fd);
    if (status == ReadStatus::Ok && text.size() > maxBytes) {
        text.erase(0, text.size() - static_cast<size_t>(maxBytes));
        cut = true;
    }
    if (status != ReadStatus::Ok) {
        std::string().swap(text);
        cut = false;
    }
    return status;
}

int64_t filemtime(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_mtime);
}

int64_t filectime(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_ctime);
}

} // namespace IO
} // namespace Engine
