// The save in place: the file, locked and backed up, written over its old
// bytes and cut to length, and its old content put back when that fails.

#include "engine/io/saveInPlace.h"

#include "engine/io/backupJournal.h"
#include "engine/io/fileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace Engine {
namespace IO {

namespace {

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

} // namespace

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

} // namespace IO
} // namespace Engine
