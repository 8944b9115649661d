#include "engine/io/filesystem.h"

#include "engine/debug/Log.h"
#include "engine/io/backupMark.h"
#include "engine/io/fileHelpers.h"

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

// FNV-1a of the bytes: the same in every run and build, as a later run must
// find a backup under the name that this one gave it.
uint64_t hashOf(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The most bytes of a name that the system takes.
constexpr size_t NAME_BYTES = 255;

// The backup that a save in place keeps of the file's old content: hidden,
// beside the file, its name with "~" after it. A name too long for that is
// cut and given a hash of the whole name, so that names alike in their first
// bytes keep backups of their own.
std::string backupPathOf(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string name = target.substr(folder.size());
    if (name.size() + 2 <= NAME_BYTES)
        return folder + "." + name + "~";
    char hash[18];
    std::snprintf(hash, sizeof hash, ".%016llx", static_cast<unsigned long long>(hashOf(name)));
    return folder + "." + name.substr(0, NAME_BYTES - 2 - std::strlen(hash)) + hash + "~";
}

// Whether the backup's owner may write the file anyway, so that rolling the
// file back from what that user left gives it no write it could not make: the
// file's owner, this user, the superuser, or, for a file its group may write,
// a user whose file took that group in a folder that only its owner and group
// may write to (a shared folder, where a save of another's file keeps its
// backup in the file's group, as it may not give it away).
bool mayHaveWritten(const struct stat& backup, const struct stat& file, const std::string& target) {
    if (backup.st_uid == file.st_uid || backup.st_uid == geteuid() || backup.st_uid == 0)
        return true;
    if (file.st_mode & S_IWOTH)
        return true;
    if (!(file.st_mode & S_IWGRP) || backup.st_gid != file.st_gid)
        return false;
    const std::string folder = folderOf(target);
    struct stat info;
    return stat(folder.empty() ? "." : folder.c_str(), &info) == 0 && !(info.st_mode & S_IWOTH);
}

// Whether the file at the backup's name may be one that a save of this program
// left: a regular file of one name, of a user who may write the file. Only
// its mark tells whether it is.
bool leftBySave(const struct stat& backup, const struct stat& file, const std::string& target) {
    return S_ISREG(backup.st_mode) && backup.st_nlink == 1 && mayHaveWritten(backup, file, target);
}

// A failed create that says the folder takes no new file at all, rather than
// that it has no room for one.
bool folderTakesNoFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Copies the bytes from start to end of one file to the same places in another.
bool copyRange(int from, int to, off_t start, off_t end) {
    char chunk[65536];
    if (lseek(to, start, SEEK_SET) != start)
        return false;
    while (start < end) {
        const size_t want = static_cast<size_t>(std::min<off_t>(end - start, sizeof chunk));
        const ssize_t got = pread(from, chunk, want, start);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!writeAll(to, chunk, static_cast<size_t>(got)))
            return false;
        start += got;
    }
    return true;
}

// Gives an empty file the first size bytes of another: a clone where the file
// system shares blocks between files (btrfs, XFS), which takes no room, else
// a copy of the ranges that hold data, so that a sparse file stays sparse.
bool copyContent(int from, int to, off_t size) {
    if (ioctl(to, FICLONE, from) == 0)
        return ftruncate(to, size) == 0;
    for (off_t at = 0; at < size;) {
        const off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        const off_t hole = data < 0 ? -1 : lseek(from, data, SEEK_HOLE);
        if (hole < 0 || !copyRange(from, to, data, std::min(hole, size)))
            return false;
        at = hole;
    }
    return ftruncate(to, size) == 0;
}

const char* const ACCESS_LIST = "system.posix_acl_access";

// Takes from the backup's file what its folder gave it: an access list from
// the folder's default one, whose mask the file's mode would open to the users
// it names, and any attribute the file has not. False when any stays.
bool dropGivenAttributes(int backup, int file) {
    std::vector<char> given;
    if (!attributeNames(std::string(), backup, given))
        return false;
    if (given.empty())
        return true;
    std::vector<char> own;
    if (!attributeNames(std::string(), file, own))
        return false;
    for (size_t at = 0; at < given.size(); at += std::strlen(&given[at]) + 1) {
        const bool kept = hasName(own, &given[at]) && std::strcmp(&given[at], ACCESS_LIST) != 0;
        if (!kept && fremovexattr(backup, &given[at]) != 0)
            return false;
    }
    return true;
}

// The backup is no more open to others than the file: it takes the file's
// group and mode, and its owner where this user may give it (a user who saves
// another's file keeps its backup, in the file's group, so that the file's
// group may roll it back too); where the group cannot be given it stays
// readable by this user alone, who could read the file. Under an access list
// the mode's group bits are the list's mask, so such a file's backup is kept
// to its owner, and so is one that keeps a list its folder gave it.
void guardBackup(int backup, int file, const struct stat& old) {
    keepOwner(backup, old);
    struct stat now;
    const bool grouped = fstat(backup, &now) == 0 && now.st_gid == old.st_gid;
    const bool listed = fgetxattr(file, ACCESS_LIST, nullptr, 0) >= 0;
    const bool bare = dropGivenAttributes(backup, file);
    mayFail(fchmod(backup, grouped && !listed && bare ? old.st_mode & 0777 : 0600));
}

// Errors of an open of an unnamed file (O_TMPFILE) that say the file system
// has none, or the kernel does not know them.
bool hasNoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The backup's file, readable by this user alone: unnamed where the file
// system has such files (temporary then stays empty), so that a kill before
// it is whole leaves nothing behind; else under a hidden name of its own, once
// those that killed saves left are gone. -1 when the folder takes no file,
// with errno telling why. A folder that keeps every name never gets here.
int createBackupFile(const std::string& target, std::string& temporary) {
    temporary.clear();
    std::string folder = folderOf(target);
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !hasNoUnnamedFiles(errno))
        return fd;
    removeDeadTemporaries(target);
    return createBeside(target, temporary, 0600);
}

// Gives an unnamed file its first name, never over a file already there.
// 0, or why it could not be given.
int linkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // Without /proc the descriptor itself is linked (older kernels let only
    // the superuser do that).
    if (errno != ENOENT)
        return errno;
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Gives the whole backup its name, never over a file already there: an
// unnamed file (temporary empty) is linked, a named one renamed.
// 0, or why it could not be given.
int nameBackup(int fd, const std::string& temporary, const std::string& backup) {
    if (temporary.empty())
        return linkUnnamed(fd, backup);
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename so takes a second name.
    if (link(temporary.c_str(), backup.c_str()) != 0)
        return errno;
    unlink(temporary.c_str());
    return 0;
}

// Copies the file's old content to the backup's file and marks it as this
// file's, keeps it from others, puts it on the disk and names it, then closes
// it; made tells the backup's status. 0, or why the backup has no name (-1
// when it could not be made whole).
int fillBackup(int out, int fd, const struct stat& old, const std::string& temporary, const std::string& backup,
               struct stat& made) {
    bool whole = copyContent(fd, out, old.st_size) && writeBackupMark(out, fd, static_cast<uint64_t>(old.st_size));
    if (whole)
        guardBackup(out, fd, old);
    whole = whole && fsync(out) == 0 && fstat(out, &made) == 0;
    int error = whole ? nameBackup(out, temporary, backup) : -1;
    if (::close(out) != 0 && error == 0) {
        unlink(backup.c_str());
        error = -1;
    }
    return error;
}

// Writes the file's old content to its backup and puts it on the disk before
// anything is written in place; the backup's name appears only once it is
// whole. Ok with backup empty when the folder takes no new file (the old bytes
// in memory are then the only guard); StaleBackup when a file has taken the
// backup's name meanwhile (it is kept and nothing is written); WriteFailed
// when there is no room for it.
WriteStatus makeBackup(int fd, const std::string& target, std::string& backup, struct stat& made) {
    struct stat old;
    if (fstat(fd, &old) != 0)
        return WriteStatus::WriteFailed;
    // A backup already there was rolled back or refused under the file's lock
    // before this; one that turns up anyway is never written over (EEXIST below).
    backup = backupPathOf(target);
    std::string temporary;
    const int out = createBackupFile(target, temporary);
    if (out < 0) {
        const bool none = folderTakesNoFile(errno);
        backup.clear();
        return none ? WriteStatus::Ok : WriteStatus::WriteFailed;
    }
    const int error = fillBackup(out, fd, old, temporary, backup, made);
    if (error != 0) {
        if (!temporary.empty())
            unlink(temporary.c_str());
        if (error == EEXIST)
            return WriteStatus::StaleBackup;
        backup.clear();
        return WriteStatus::WriteFailed;
    }
    if (syncFolder(target))
        return WriteStatus::Ok;
    unlink(backup.c_str());
    backup.clear();
    return WriteStatus::WriteFailed;
}

// How long a save or a load waits for another save of the same file to end,
// and how often it looks: a save of settings takes milliseconds.
constexpr int LOCK_WAIT_MS = 2000;
constexpr int LOCK_STEP_MS = 5;

// Takes the file's lock, which a save in place and a rollback hold for their
// whole length. It belongs to the open file, not to a name, so both names of a
// file share it, and the system lets it go when its holder dies. False when
// another save still holds it after the wait; a file system that keeps no
// such locks is written without.
bool lockFile(int fd) {
    for (int waited = 0;; waited += LOCK_STEP_MS) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;
        if (waited >= LOCK_WAIT_MS)
            return false;
        usleep(LOCK_STEP_MS * 1000);
    }
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Whether the open file is the backup that this save made, and not one that
// another took its name with since.
bool isMadeBackup(int fd, const struct stat& made) {
    struct stat info;
    return fstat(fd, &info) == 0 && sameInode(info, made);
}

// Removes the backup that this save made once the file holds whole content
// again; false when it is still there, or its removal may not be on the disk.
bool dropBackup(const std::string& target, const std::string& backup, const struct stat& made) {
    if (backup.empty())
        return true;
    struct stat there;
    if (lstat(backup.c_str(), &there) != 0 || !sameInode(there, made))
        return false;
    return unlink(backup.c_str()) == 0 && syncFolder(target);
}

// Puts the old bytes back after a failed write in place. The cut comes first:
// it frees what the write added, and the old bytes go back into blocks that
// were never freed, so this needs no room on a disk that writes in place.
// False when the old bytes may not all be back on the disk.
bool restore(int fd, const std::string& old, off_t oldSize) {
    return ftruncate(fd, oldSize) == 0 && lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, old.data(), old.size()) &&
           fsync(fd) == 0;
}

// Gives the file the content that the open backup keeps before its mark, and
// flushes it. Where the backup is a clone this takes no room, so it works on
// a full copy-on-write disk, where overwritten blocks need new room and the
// old bytes in memory cannot go back.
bool restoreFrom(int fd, int from, off_t length) {
    return ftruncate(fd, 0) == 0 && copyContent(from, fd, length) && fsync(fd) == 0;
}

// Gives the file back the old content from the backup that this save made.
bool restoreFromBackup(int fd, const std::string& backup, const struct stat& made, off_t length) {
    const int from = openRegularDescriptor(backup, O_RDONLY | O_NOFOLLOW);
    if (from < 0)
        return false;
    const bool restored = isMadeBackup(from, made) && restoreFrom(fd, from, length);
    ::close(from);
    return restored;
}

// What a file at the backup's name is: nothing there, no backup of this
// program's (or of a user who may not write the file), one of a file since
// replaced, or this file's backup, open for reading from its start, with the
// length of the old content it keeps.
struct LeftBackup {
    BackupKind kind = BackupKind::Foreign;
    int fd = -1;
    uint64_t length = 0;
};

LeftBackup openLeftBackup(int fd, const std::string& target, const std::string& backup) {
    LeftBackup left;
    struct stat there;
    struct stat file;
    if (lstat(backup.c_str(), &there) != 0 || fstat(fd, &file) != 0 || !leftBySave(there, file, target))
        return left;
    const int from = openRegularDescriptor(backup, O_RDONLY | O_NOFOLLOW);
    struct stat opened;
    if (from < 0 || fstat(from, &opened) != 0 || !sameInode(opened, there)) {
        if (from >= 0)
            ::close(from);
        return left;
    }
    left.kind = readBackupMark(from, fd, left.length);
    if (left.kind != BackupKind::Current) {
        ::close(from);
        return left;
    }
    // The mark's check looks for the backup's data, which moves its offset.
    lseek(from, 0, SEEK_SET);
    left.fd = from;
    return left;
}

// What a save or a load found at the backup's name, once it held the lock:
// nothing (or a backup rolled back and gone), a file that is no backup of
// this file's, one of a file since replaced, a backup rolled back that could
// not be removed, and one that could not be rolled back.
enum class Journal { Clear, Foreign, OutOfDate, Stays, Kept };

// With the file's lock held no save of it runs, so this file's backup beside
// it is one that a killed or failed save left, and the file may be part new:
// it takes the backup's whole content back, and then the backup goes. Kept
// when that cannot be written (a full or read-only disk): the backup stays the
// only whole copy of the old content. Stays when the backup cannot be removed
// (another user's, in a folder with the sticky bit): the file is whole, and a
// save by rename leaves the backup out of date.
Journal rollBack(int fd, const std::string& target, const std::string& backup) {
    struct stat there;
    if (lstat(backup.c_str(), &there) != 0)
        return errno == ENOENT ? Journal::Clear : Journal::Foreign;
    const LeftBackup left = openLeftBackup(fd, target, backup);
    if (left.kind != BackupKind::Current)
        return left.kind == BackupKind::OutOfDate ? Journal::OutOfDate : Journal::Foreign;
    const bool restored = restoreFrom(fd, left.fd, static_cast<off_t>(left.length));
    ::close(left.fd);
    if (!restored)
        return Journal::Kept;
    LOG_WARN("IO.rollBack: Przywrocono \"{}\" z kopii \"{}\", ktora zostawil przerwany zapis", target, backup);
    if (unlink(backup.c_str()) != 0)
        return Journal::Stays;
    syncFolder(target);
    return Journal::Clear;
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

// Before a save by replacement: this file's backup that an earlier save in
// place left (when the file had a second name) is rolled back first and goes,
// so that it cannot outlive this save; one that stays is out of date once the
// file is replaced. Anything else at its name is left as it is. StaleBackup,
// naming it, where the backup cannot be rolled back (a full or read-only disk).
WriteStatus settleBeforeReplace(const std::string& target, std::string* backupLeft) {
    const std::string backup = backupPathOf(target);
    struct stat there;
    if (lstat(backup.c_str(), &there) != 0)
        return WriteStatus::Ok;
    const int fd = openRegularDescriptor(target, O_RDWR);
    if (fd < 0)
        return WriteStatus::Ok;
    if (!lockFile(fd)) {
        ::close(fd);
        return WriteStatus::WriteFailed;
    }
    const Journal journal = rollBack(fd, target, backup);
    ::close(fd);
    if (journal != Journal::Kept)
        return WriteStatus::Ok;
    if (backupLeft)
        *backupLeft = backup;
    return WriteStatus::StaleBackup;
}

// The descriptor that a load reads when a file lies at the backup's name: the
// file's own, rolled back where it is this file's backup; the backup's, with
// the whole old content (its first length bytes), where the rollback cannot
// be written or a save of the file still runs after the wait. Anything else
// there (no backup of this program's, or one of a file since replaced) is
// never read or touched: the file is read as it is.
int settleBeforeRead(int fd, const std::string& target, const std::string& backup, int64_t& length) {
    length = -1;
    LeftBackup left = openLeftBackup(fd, target, backup);
    if (left.kind != BackupKind::Current)
        return fd;
    ::close(left.fd);
    // Only a descriptor open for writing can roll the file back.
    const int writer = openRegularDescriptor(target, O_RDWR);
    const int held = writer >= 0 ? writer : fd;
    const bool locked = lockFile(held);
    const Journal journal = locked ? rollBack(held, target, backup) : Journal::Kept;
    left = journal == Journal::Kept ? openLeftBackup(fd, target, backup) : LeftBackup();
    if (writer >= 0)
        ::close(writer);
    if (left.fd < 0)
        return fd;
    if (locked)
        LOG_WARN("IO.readRegularFile: Nie udalo sie przywrocic \"{}\" z kopii \"{}\"; wczytano kopie", target, backup);
    else
        LOG_WARN("IO.readRegularFile: \"{}\" jest wlasnie zapisywany; wczytano kopie \"{}\"", target, backup);
    ::close(fd);
    length = static_cast<int64_t>(left.length);
    return left.fd;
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
