// The backup journal of a save in place: the backup made beside the file, found
// again by a later load or save, and the file rolled back from it.

#include "engine/io/backupJournal.h"

#include "engine/debug/Log.h"
#include "engine/io/backupMark.h"
#include "engine/io/fileHelpers.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Engine {
namespace IO {

namespace {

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

} // namespace

std::string backupPathOf(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string name = target.substr(folder.size());
    if (name.size() + 2 <= NAME_BYTES)
        return folder + "." + name + "~";
    char hash[18];
    std::snprintf(hash, sizeof hash, ".%016llx", static_cast<unsigned long long>(hashOf(name)));
    return folder + "." + name.substr(0, NAME_BYTES - 2 - std::strlen(hash)) + hash + "~";
}

namespace {

// How long a save or a load waits for another save of the same file to end,
// and how often it looks: a save of settings takes milliseconds.
constexpr int LOCK_WAIT_MS = 2000;
constexpr int LOCK_STEP_MS = 5;

} // namespace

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

namespace {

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

} // namespace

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

namespace {

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

} // namespace

bool isMadeBackup(int fd, const struct stat& made) {
    struct stat info;
    return fstat(fd, &info) == 0 && sameInode(info, made);
}

bool dropBackup(const std::string& target, const std::string& backup, const struct stat& made) {
    if (backup.empty())
        return true;
    struct stat there;
    if (lstat(backup.c_str(), &there) != 0 || !sameInode(there, made))
        return false;
    return unlink(backup.c_str()) == 0 && syncFolder(target);
}

bool restoreFrom(int fd, int from, off_t length) {
    return ftruncate(fd, 0) == 0 && copyContent(from, fd, length) && fsync(fd) == 0;
}

bool restoreFromBackup(int fd, const std::string& backup, const struct stat& made, off_t length) {
    const int from = openRegularDescriptor(backup, O_RDONLY | O_NOFOLLOW);
    if (from < 0)
        return false;
    const bool restored = isMadeBackup(from, made) && restoreFrom(fd, from, length);
    ::close(from);
    return restored;
}

namespace {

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
    if (lstat(backup.c_str(), &there) != 0 || fstat(fd, &file) != 0)
        return left;
    // A save killed while its backup had its temporary name too left it so;
    // once that name goes, the backup is judged as any other.
    if (removeBackupsTemporaryName(target, there) && lstat(backup.c_str(), &there) != 0)
        return left;
    if (!leftBySave(there, file, target))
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

} // namespace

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

} // namespace IO
} // namespace Engine
