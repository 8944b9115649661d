// The calls that reading, both saves and the backup journal share: descriptors,
// whole writes, folders and links, temporary files, owners and attribute names.

#include "engine/io/fileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Engine {
namespace IO {

int openRegularDescriptor(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool writePieces(int fd, std::initializer_list<Bytes> content) {
    for (const Bytes& piece : content)
        if (!writeAll(fd, static_cast<const char*>(piece.data), piece.size))
            return false;
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool followLinks(const std::string& path, std::string& target, struct stat& info, bool& exists) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        exists = lstat(target.c_str(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode))
            return true;
        std::vector<char> name(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        ssize_t length = readlink(target.c_str(), name.data(), name.size());
        if (length < 0 || static_cast<size_t>(length) >= name.size())
            return false;
        std::string next(name.data(), static_cast<size_t>(length));
        target = !next.empty() && next[0] == '/' ? next : folderOf(target) + next;
    }
    return false;
}

namespace {

// How the hidden names of a save's temporary files beside the target start,
// before the process's id: the file's name cut short enough that the whole
// name stays within the system's 255 bytes.
std::string temporaryPrefix(const std::string& target) {
    const std::string folder = folderOf(target);
    return "." + target.substr(folder.size()).substr(0, 200) + ".";
}

} // namespace

int createBeside(const std::string& target, std::string& temporary, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    const std::string start = folderOf(target) + temporaryPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = start + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
        int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void mayFail(int) {}

bool keepOwner(int fd, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        return false;
    return now.st_uid == old.st_uid || fchown(fd, old.st_uid, static_cast<gid_t>(-1)) == 0;
}

namespace {

// The extended attributes' names of the open file, or of the path when no
// descriptor is given.
ssize_t listNames(const std::string& path, int fd, char* names, size_t size) {
    return fd < 0 ? listxattr(path.c_str(), names, size) : flistxattr(fd, names, size);
}

} // namespace

bool attributeNames(const std::string& path, int fd, std::vector<char>& names) {
    // Room for the few most files have, so that a save takes one call here.
    names.resize(256);
    ssize_t size = listNames(path, fd, names.data(), names.size());
    // The list may grow between the call that sizes it and the one that reads it.
    for (int attempt = 0; size < 0 && errno == ERANGE && attempt < 8; ++attempt) {
        size = listNames(path, fd, nullptr, 0);
        if (size < 0)
            break;
        names.resize(static_cast<size_t>(size));
        size = listNames(path, fd, names.data(), names.size());
    }
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
        size = 0;
    if (size < 0)
        return false;
    names.resize(static_cast<size_t>(size));
    return true;
}

bool hasName(const std::vector<char>& names, const char* name) {
    for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1)
        if (std::strcmp(&names[at], name) == 0)
            return true;
    return false;
}

bool syncFolder(const std::string& target) {
    const std::string folder = folderOf(target);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
}

namespace {

// The id of the process whose save named a temporary file so (the prefix,
// the id, "-", a count, ".tmp"); 0 for any other name.
pid_t temporaryOwner(const char* entry, const std::string& prefix) {
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0 ||
        !std::isdigit(static_cast<unsigned char>(entry[prefix.size()])))
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(entry + prefix.size(), &end, 10);
    if (*end != '-' || !std::isdigit(static_cast<unsigned char>(end[1])))
        return 0;
    std::strtoul(end + 1, &end, 10);
    return std::strcmp(end, ".tmp") == 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Whether the folder's entry is named as a temporary file of the target's
// whose save is over: no process of its id is left, so none writes it.
bool namedByDeadSave(const char* entry, const std::string& prefix) {
    const pid_t pid = temporaryOwner(entry, prefix);
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether the folder's entry is a temporary file that a save killed before it
// ended left: its process is gone, and it is a regular file of one name that
// is this user's.
bool leftByDeadSave(int folder, const char* entry, const std::string& prefix) {
    if (!namedByDeadSave(entry, prefix))
        return false;
    struct stat info;
    return fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           info.st_nlink == 1 && info.st_uid == geteuid();
}

// Whether the folder's entry is the temporary name of a dead save that the
// backup took as its second name: the same regular file, of these two names
// alone.
bool secondNameOfBackup(int folder, const char* entry, const std::string& prefix, const struct stat& backup) {
    if (!namedByDeadSave(entry, prefix))
        return false;
    struct stat info;
    return fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           info.st_nlink == 2 && info.st_ino == backup.st_ino && info.st_dev == backup.st_dev;
}

// The target's folder, open for a read of its names; null when it cannot be.
DIR* openFolderOf(const std::string& target) {
    const std::string folder = folderOf(target);
    const char* name = folder.empty() ? "." : folder.c_str();
    // A read of the folder would stamp its access time, an inode write that
    // the save's flush then waits for; only the folder's owner may skip it.
    int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir && fd >= 0)
        ::close(fd);
    return dir;
}

} // namespace

void removeDeadTemporaries(const std::string& target) {
    DIR* dir = openFolderOf(target);
    if (!dir)
        return;
    const std::string prefix = temporaryPrefix(target);
    while (struct dirent* entry = readdir(dir))
        if (leftByDeadSave(dirfd(dir), entry->d_name, prefix))
            mayFail(unlinkat(dirfd(dir), entry->d_name, 0));
    closedir(dir);
}

bool removeBackupsTemporaryName(const std::string& target, const struct stat& backup) {
    if (!S_ISREG(backup.st_mode) || backup.st_nlink != 2)
        return false;
    DIR* dir = openFolderOf(target);
    if (!dir)
        return false;
    const std::string prefix = temporaryPrefix(target);
    bool removed = false;
    // The backup's two names are its own and this one: there is no other.
    while (struct dirent* entry = readdir(dir))
        if (secondNameOfBackup(dirfd(dir), entry->d_name, prefix, backup)) {
            removed = unlinkat(dirfd(dir), entry->d_name, 0) == 0;
            break;
        }
    closedir(dir);
    return removed;
}

bool folderKeepsEveryName(const std::string& target) {
    const std::string folder = folderOf(target);
    const char* name = folder.empty() ? "." : folder.c_str();
    struct statx info;
    if (statx(AT_FDCWD, name, 0, 0, &info) == 0 && (info.stx_attributes_mask & STATX_ATTR_APPEND))
        return (info.stx_attributes & STATX_ATTR_APPEND) != 0;
    // A file system that does not tell it through statx may through its flags.
    const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return appendOnly;
}

} // namespace IO
} // namespace Engine
