#include "engine/io/filesystem.h"

#include "engine/debug/Log.h"
#include "engine/io/backupMark.h"
#include "engine/io/fileHelpers.h"
#include "engine/io/backupJournal.h"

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

size_t totalSize(std::initializer_list<Bytes> content) {
    size_t total = 0;
    for (const Bytes& piece : content)
        total += piece.size;
    return total;
}

// Reads the first size bytes of the file, or fewer where it ends sooner.
bool readPrefix(int fd, size_t size, std::string& bytes) {
    if (lseek(fd, 0, SEEK_SET) != 0)
        return false;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t have = 0;
    while (have < size) {
        ssize_t got = readSome(fd, &bytes[have], size - have);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    return true;
}

// Puts the old bytes back after a failed write in place. The cut comes first:
// it frees what the write added, and the old bytes go back into blocks that
// were never freed, so this needs no room on a disk that writes in place.
// False when the old bytes may not all be back on the disk.
bool restore(int fd, const std::string& old, off_t oldSize) {
    return ftruncate(fd, oldSize) == 0 && lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, old.data(), old.size()) &&
           fsync(fd) == 0;
}

// A save in place under way: the file, open and locked; the old bytes that
// the new content covers; the backup (empty where the folder takes none) and
// its status as made.
struct InPlace {
    int fd = -1;
    bool readable = true;
    off_t oldSize = 0;
    std::string old;
    std::string backup;
    struct stat made {};
    // Whether the old bytes past the new content are cut off.
    bool cut = false;
};

// Whether the file holds its old content again after a failed write. Once the
// file is cut, the old bytes in memory are only the first ones, so the old
// content comes from the backup.
bool putBack(const InPlace& save) {
    const bool held = !save.readable || !save.cut || save.old.size() == static_cast<size_t>(save.oldSize);
    if (held && restore(save.fd, save.old, save.oldSize))
        return true;
    return !save.backup.empty() && restoreFromBackup(save.fd, save.backup, save.made, save.oldSize);
}

// Writes the content over the file's first bytes, and cuts off the rest only
// once the content is whole on the disk; a failure before the cut is on the
// disk puts the old bytes back, from memory or the backup. Only the bytes the
// content covers are written over, so only those are read first: the old
// bytes held never outnumber the new ones the caller holds already. Without
// read access (a write-only file) a failure can only give the file its old
// length back. whole tells whether the file holds whole content, old or new.
WriteStatus overwrite(InPlace& save, std::initializer_list<Bytes> content, bool& whole) {
    whole = true;
    struct stat info;
    if (fstat(save.fd, &info) != 0)
        return WriteStatus::WriteFailed;
    save.oldSize = info.st_size;
    const size_t newSize = totalSize(content);
    if (save.readable && !readPrefix(save.fd, std::min<uint64_t>(newSize, static_cast<uint64_t>(info.st_size)), save.old))
        return WriteStatus::WriteFailed;
    if (lseek(save.fd, 0, SEEK_SET) != 0 || !writePieces(save.fd, content) || fsync(save.fd) != 0) {
        whole = putBack(save);
        return WriteStatus::WriteFailed;
    }
    if (static_cast<uint64_t>(info.st_size) <= newSize)
        return WriteStatus::Ok;
    if (ftruncate(save.fd, static_cast<off_t>(newSize)) != 0) {
        whole = putBack(save);
        return WriteStatus::WriteFailed;
    }
    save.cut = true;
    // The new content is whole by now, but only a flush of the cut tells it
    // is on the disk.
    if (fsync(save.fd) == 0)
        return WriteStatus::Ok;
    whole = putBack(save);
    return WriteStatus::WriteFailed;
}

// The save is done only once its backup is gone and the folder flushed: until
// then a kill leaves the backup, which the next load or save rolls back. A
// failure here is a failed save, and the old content goes back.
WriteStatus finish(InPlace& save, const std::string& target, bool& whole) {
    // A file system that writes at close (NFS) tells a failure there; a copy
    // of the descriptor is closed, so that the lock stays held.
    const int copy = dup(save.fd);
    if (copy < 0 || ::close(copy) != 0) {
        whole = putBack(save);
        return WriteStatus::WriteFailed;
    }
    if (save.backup.empty())
        return WriteStatus::Ok;
    // Held open until its removal is on the disk: the old content comes back
    // from it when the folder cannot be flushed.
    const int kept = openRegularDescriptor(save.backup, O_RDONLY | O_NOFOLLOW);
    if (kept < 0 || !isMadeBackup(kept, save.made) || unlink(save.backup.c_str()) != 0) {
        if (kept >= 0)
            ::close(kept);
        whole = putBack(save);
        return WriteStatus::WriteFailed;
    }
    const bool synced = syncFolder(target);
    if (!synced) {
        whole = restoreFrom(save.fd, kept, save.oldSize);
        save.backup.clear();
    }
    ::close(kept);
    return synced ? WriteStatus::Ok : WriteStatus::WriteFailed;
}

// Takes the file's lock, rolls back what an earlier save left, and makes the
// backup. StaleBackup (save.backup naming it) where a file is at the backup's
// name that is no backup of this program's, or one that cannot be rolled back
// or removed. The backup of a file since replaced is out of date: its name is
// taken, and where it cannot be removed the old bytes in memory are the guard.
WriteStatus beginInPlace(InPlace& save, const std::string& target) {
    if (!lockFile(save.fd))
        return WriteStatus::WriteFailed;
    save.backup = backupPathOf(target);
    const Journal journal = rollBack(save.fd, target, save.backup);
    const bool nameHeld = journal == Journal::OutOfDate && unlink(save.backup.c_str()) != 0;
    if (journal != Journal::Clear && journal != Journal::OutOfDate)
        return WriteStatus::StaleBackup;
    if (save.readable && !nameHeld && !folderKeepsEveryName(target))
        return makeBackup(save.fd, target, save.backup, save.made);
    save.backup.clear();
    return WriteStatus::Ok;
}

// Where the file may be written but not replaced (the folder takes no new file,
// or the file is a mount point of its own), or a replacement would lose what it
// has (a second name, attributes that do not carry over), it is written in
// place, guarded by a backup of its old content where the folder takes one.
WriteStatus replaceInPlace(const std::string& path, std::initializer_list<Bytes> content, std::string* backupLeft) {
    InPlace save;
    save.fd = openRegularDescriptor(path, O_RDWR);
    if (save.fd < 0 && errno == EACCES) {
        save.readable = false;
        save.fd = openRegularDescriptor(path, O_WRONLY);
    }
    if (save.fd < 0)
        return WriteStatus::Unopenable;
    WriteStatus status = beginInPlace(save, path);
    bool whole = true;
    if (status == WriteStatus::Ok)
        status = overwrite(save, content, whole);
    if (status == WriteStatus::Ok)
        status = finish(save, path, whole);
    // Whole again (or never touched), the file needs no backup; one that stays
    // all the same is named, and the next load or save removes it.
    const bool left = status == WriteStatus::StaleBackup || (status != WriteStatus::Ok && !whole) ||
                      (status != WriteStatus::Ok && !dropBackup(path, save.backup, save.made));
    ::close(save.fd);
    if (left && backupLeft)
        *backupLeft = save.backup;
    return status;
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
