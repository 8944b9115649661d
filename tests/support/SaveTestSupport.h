#pragma once
// Helpers for the tests of the saves: a full disk made by a file size limit,
// the umask, a file's mode, what a folder holds, extended attributes and
// access lists, a file bind-mounted onto another, a small btrfs disk, a disk
// in an image that is mounted again under another device number, a disk
// that cannot remove a name, an append-only folder, and the backups that a
// killed save in place leaves.

#include "engine/io/backupMark.h"
#include "support/KillTestSupport.h"
#include "support/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// Lowers the largest file this process may write for as long as it lives, with
// the signal that a write beyond it sends ignored, so that the write fails
// (EFBIG) as it would on a full disk. Everything is put back at the end, so the
// tests stay independent of each other and of their order.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit previous {};
    void (*previousHandler)(int);
};

// Sets the process's umask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : previous(umask(mask)) {}
    ~Umask() { umask(previous); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous;
};

// The permission bits of the file a path names (links followed); -1 when there is none.
inline int modeOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// The names a folder holds, "." and ".." left out, sorted: a save must leave
// no temporary file behind.
inline std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The value of a file's extended attribute (links followed); "-" when it has none.
inline std::string attributeOf(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("-") : std::string(value, static_cast<size_t>(size));
}

// The access list user::rw-, user:<uid>:rw-, group::r--, mask::rw-, other::---
// as the kernel keeps it in the attribute system.posix_acl_access (and a
// folder's default one in system.posix_acl_default): a version, then each
// entry's tag, permissions and user, in the order of their tags.
inline std::string accessListFor(uint32_t uid) {
    struct Entry {
        uint16_t tag;
        uint16_t permissions;
        uint32_t id;
    };
    constexpr uint32_t VERSION = 2;
    constexpr uint32_t NO_ID = ~0u;
    const Entry entries[] = {{0x01, 6, NO_ID}, {0x02, 6, uid}, {0x04, 4, NO_ID}, {0x10, 6, NO_ID}, {0x20, 0, NO_ID}};
    std::string bytes(reinterpret_cast<const char*>(&VERSION), sizeof VERSION);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

// Whether a file made in the folder takes a user attribute and an access list;
// on a file system that keeps neither their tests are skipped.
inline bool keepsAttributes(const std::string& folder) {
    const std::string probe = folder + "/attribute-probe";
    const std::string list = accessListFor(65534);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool kept = fsetxattr(fd, "user.probe", "1", 1, 0) == 0 &&
                      fsetxattr(fd, "system.posix_acl_access", list.data(), list.size(), 0) == 0;
    ::close(fd);
    unlink(probe.c_str());
    return kept;
}

// What withBindMount gives when the mount could not be made: not the superuser,
// or no mount namespace of its own permitted here.
constexpr int NOT_MOUNTED = 200;

// Runs the call in a child process once setUp has made the child what the
// test needs; the call's result is the child's exit status, NOT_MOUNTED when
// setUp fails, -1 when the child did not exit.
inline int inChild(const std::function<bool()>& setUp, const std::function<int()>& call) {
    const pid_t child = fork();
    if (child == 0)
        _exit(setUp() ? call() : NOT_MOUNTED);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A mount namespace of the process's own, whose mounts stay in it and go
// with it.
inline bool privateMounts() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs the call in a child process with a mount namespace of its own in which
// the file source is bind-mounted onto target, as a container or sandbox is
// handed one file (docker -v, bwrap --bind); the mount goes with the child.
// The call's result is the child's exit status.
inline int withBindMount(const std::string& source, const std::string& target, const std::function<int()>& call) {
    return inChild([&] { return privateMounts() && mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0; },
                   call);
}

// Runs the call in a child process in which every removal of a name fails
// with EIO, as on a disk that went bad or read-only between two calls; the
// call's result is the child's exit status, NOT_MOUNTED when the filter
// cannot be set.
inline int withRemovalsFailing(const std::function<int()>& call) {
    const auto failRemovals = [] {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#ifdef SYS_unlink
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unlink, 2, 0),
#else
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unlinkat, 2, 0),
#endif
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unlinkat, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        };
        return installSystemCallFilter(filter, sizeof filter / sizeof filter[0]);
    };
    return inChild(failRemovals, call);
}

// Makes a folder append-only (chattr +a) while it lives: names may be added
// to it but none removed or renamed. made() is false where that takes more
// than this user may do (the superuser) or the file system keeps no such flag.
class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(const std::string& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            return;
        previous = flags;
        flags |= FS_APPEND_FL;
        set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~AppendOnlyFolder() {
        if (set)
            ioctl(fd, FS_IOC_SETFLAGS, &previous);
        if (fd >= 0)
            ::close(fd);
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;
    bool made() const { return set; }

private:
    int fd;
    int previous = 0;
    bool set = false;
};

// The old content that a save's backup keeps: the bytes before its mark;
// "no mark" for a file that ends in none.
inline std::string backupContent(const std::string& path) {
    const std::string bytes = readFile(path);
    const size_t mark = Engine::IO::BACKUP_MARK_BYTES;
    if (bytes.size() < mark || bytes.compare(bytes.size() - mark, 14, "VEXMORA-BACKUP") != 0)
        return "no mark";
    return bytes.substr(0, bytes.size() - mark);
}

// Leaves at the backup's name what a save in place of the file killed part-way
// leaves there: the file's old content followed by the mark of the file as it
// is now. False when it cannot be made.
inline bool plantBackup(const std::string& file, const std::string& backup, const std::string& content) {
    const int of = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int fd = ::open(backup.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool made = of >= 0 && fd >= 0 && write(fd, content.data(), content.size()) == ssize_t(content.size()) &&
                      Engine::IO::writeBackupMark(fd, of, content.size());
    if (of >= 0)
        ::close(of);
    if (fd >= 0)
        ::close(fd);
    return made;
}

// Mounts a new, empty file system of a kind that needs no disk (tmpfs; ramfs,
// which keeps no extended attributes) on the folder while it lives, in a
// mount namespace of this process's own, so that no other process sees it
// and it goes with the process on every path. made() is false where that
// takes more than this user may do (the superuser).
class ScratchMount {
public:
    ScratchMount(const std::string& folder, const char* kind) : folder(folder) {
        mounted = privateMounts() && mount(kind, folder.c_str(), kind, 0, nullptr) == 0;
    }
    ~ScratchMount() {
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    bool made() const { return mounted; }

private:
    std::string folder;
    bool mounted = false;
};

// The device number of the file system that holds the path; 0 when there is none.
inline dev_t deviceOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// A file system of one kind (ext4, btrfs, xfs) in an image file in the folder,
// mounted on the folder's "disk" through a loop device of its own, in a mount
// namespace of this process's own, as a USB or loop disk is. The loop device
// goes when the disk is unmounted, and the mount with the process, on every
// path. made() is false where that takes more than this user may do (the
// superuser, a loop device) or the kind's mkfs is missing.
class LoopDisk {
public:
    // make is the command that makes the file system in the image named after it.
    LoopDisk(const std::string& folder, const char* kind, const std::string& make, const std::string& size)
        : kind(kind), image(folder + "/disk.img"), disk(folder + "/disk"), holders(folder + "/holder") {
        const std::string command = "truncate -s " + size + " '" + image + "' && " + make + " '" + image +
                                    "' >/dev/null 2>&1 && mkdir '" + disk + "' '" + holders + "'";
        mounted = privateMounts() && std::system(command.c_str()) == 0 && mountOnNewLoop();
    }
    ~LoopDisk() {
        if (mounted)
            umount2(disk.c_str(), MNT_DETACH);
        if (loop >= 0)
            ::close(loop);
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    bool made() const { return mounted; }
    const std::string& path() const { return disk; }
    std::string file(const std::string& name) const { return disk + "/" + name; }

    // Unmounts the disk and mounts it again under another device number, as
    // after a reboot: on a new loop device, while the old one is still held
    // open so that it cannot be picked again, and, for btrfs, which hands each
    // mount an anonymous number instead, after a scratch tmpfs has taken the
    // number it had. False when the disk could not be mounted again or kept
    // its number.
    bool remountUnderAnotherDevice() {
        const dev_t before = deviceOf(disk);
        const int held = loop;
        loop = -1;
        mounted = umount2(disk.c_str(), 0) == 0;
        bool moved = false;
        int taken = 0;
        for (; mounted && !moved && taken < 8; ++taken) {
            const std::string holder = holders + "/" + std::to_string(taken);
            mounted = mkdir(holder.c_str(), 0700) == 0 && mount("tmpfs", holder.c_str(), "tmpfs", 0, nullptr) == 0 &&
                      mountOnNewLoop();
            moved = mounted && deviceOf(disk) != before;
            if (mounted && !moved)
                mounted = umount2(disk.c_str(), 0) == 0;
        }
        for (int at = 0; at < taken; ++at)
            umount2((holders + "/" + std::to_string(at)).c_str(), MNT_DETACH);
        if (held >= 0)
            ::close(held);
        for (int at = 0; at < taken; ++at)
            rmdir((holders + "/" + std::to_string(at)).c_str());
        return moved;
    }

    // Removes every file at the disk's top, so that one disk serves many rounds.
    void empty() const {
        for (const std::string& name : entriesOf(disk))
            if (name != "lost+found")
                unlink(file(name).c_str());
    }

private:
    // Attaches the image to a free loop device, which goes by itself once
    // unmounted and no longer held open, and mounts it. The loop's descriptor
    // is kept open until the next remount, so that it is not free then.
    bool mountOnNewLoop() {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        bool attached = false;
        for (int attempt = 0; control >= 0 && backing >= 0 && !attached && attempt < 16; ++attempt) {
            const int number = ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0)
                break;
            loop = ::open(("/dev/loop" + std::to_string(number)).c_str(), O_RDWR | O_CLOEXEC);
            struct loop_config config {};
            config.fd = static_cast<uint32_t>(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            attached = loop >= 0 && ioctl(loop, LOOP_CONFIGURE, &config) == 0;
            const int error = errno;
            if (!attached && loop >= 0) {
                ::close(loop);
                loop = -1;
            }
            // Another process took the free device meanwhile: the next one.
            if (!attached && error != EBUSY)
                break;
            if (attached && mount(("/dev/loop" + std::to_string(number)).c_str(), disk.c_str(), kind, 0, nullptr) != 0) {
                ::close(loop);
                loop = -1;
                break;
            }
        }
        if (control >= 0)
            ::close(control);
        if (backing >= 0)
            ::close(backing);
        return attached && loop >= 0;
    }

    const char* kind;
    std::string image;
    std::string disk;
    std::string holders;
    int loop = -1;
    bool mounted = false;
};

// Runs the call in a child process with a mount namespace of its own in which
// a fresh btrfs file system of the given size, kept in an image file in the
// folder, is mounted on the folder's "disk" (a LoopDisk); the call gets that
// mount point. Leaving the namespace unmounts it on every path, and the loop
// device goes with the mount. The call's result is the child's exit status;
// NOT_MOUNTED when no such disk can be made (not the superuser, no loop
// device or btrfs, no mkfs.btrfs from btrfs-progs).
inline int withBtrfs(const std::string& folder, const std::string& size,
                     const std::function<int(const std::string&)>& call) {
    std::optional<LoopDisk> disk;
    return inChild([&] { return disk.emplace(folder, "btrfs", "mkfs.btrfs -q -f", size).made(); },
                   [&] {
                       const int result = call(disk->path());
                       disk.reset();
                       return result;
                   });
}

} // namespace TestSupport
