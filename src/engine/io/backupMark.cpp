#include "engine/io/backupMark.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Engine {
namespace IO {

namespace {

// Only this program writes these bytes; the version is the last. Version 1
// held the device number where version 2 holds the inode's generation: the
// device number changes when a disk is mounted again, so it names nothing.
constexpr char MAGIC[15] = {'V', 'E', 'X', 'M', 'O', 'R', 'A', '-', 'B', 'A', 'C', 'K', 'U', 'P', 0};
constexpr unsigned char VERSION_1 = 1;
constexpr unsigned char VERSION = 2;
constexpr uint32_t BIRTH_KNOWN = 1;
constexpr uint32_t GENERATION_KNOWN = 2;

// The mark's fields, little-endian at fixed places after the magic.
struct Mark {
    unsigned char version = VERSION;
    // Version 1: the device number, no longer compared.
    uint64_t generation = 0;
    uint64_t inode = 0;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
    uint32_t flags = 0;
    uint64_t length = 0;
    uint64_t check = 0;
};

void putWord(unsigned char* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t getWord(const unsigned char* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

void encode(const Mark& mark, unsigned char* bytes) {
    std::memcpy(bytes, MAGIC, sizeof MAGIC);
    bytes[15] = mark.version;
    putWord(bytes + 16, mark.generation, 8);
    putWord(bytes + 24, mark.inode, 8);
    putWord(bytes + 32, static_cast<uint64_t>(mark.birthSeconds), 8);
    putWord(bytes + 40, mark.birthNanoseconds, 4);
    putWord(bytes + 44, mark.flags, 4);
    putWord(bytes + 48, mark.length, 8);
    putWord(bytes + 56, mark.check, 8);
}

bool decode(const unsigned char* bytes, Mark& mark) {
    if (std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0 || (bytes[15] != VERSION_1 && bytes[15] != VERSION))
        return false;
    mark.version = bytes[15];
    mark.generation = getWord(bytes + 16, 8);
    mark.inode = getWord(bytes + 24, 8);
    mark.birthSeconds = static_cast<int64_t>(getWord(bytes + 32, 8));
    mark.birthNanoseconds = static_cast<uint32_t>(getWord(bytes + 40, 4));
    mark.flags = static_cast<uint32_t>(getWord(bytes + 44, 4));
    mark.length = getWord(bytes + 48, 8);
    mark.check = getWord(bytes + 56, 8);
    return true;
}

// The splitmix64 finaliser: every bit of the input reaches every bit of the output.
uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A word of zeros adds nothing, so a hole reads as the zeros it stands for
// without being read, and a sparse file's backup (sparse too, or a clone)
// sums alike; every other word adds a value of its own and its place.
uint64_t sumWords(const unsigned char* bytes, size_t size, uint64_t firstWord) {
    uint64_t sum = 0;
    for (size_t at = 0; at < size; at += 8) {
        unsigned char word[8] = {};
        std::memcpy(word, bytes + at, std::min<size_t>(8, size - at));
        const uint64_t value = getWord(word, 8);
        if (value != 0)
            sum += mix(value ^ mix(firstWord + at / 8));
    }
    return sum;
}

// Fills the buffer from the file's offset; false when the file ends sooner.
bool readFull(int fd, unsigned char* bytes, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

// Sums the bytes from start, a word boundary, to end in whole chunks, so that
// every word is summed at its own place.
bool sumRange(int fd, off_t start, off_t end, uint64_t& sum) {
    unsigned char chunk[65536];
    while (start < end) {
        const size_t want = static_cast<size_t>(std::min<off_t>(end - start, sizeof chunk));
        if (!readFull(fd, chunk, want, start))
            return false;
        sum += sumWords(chunk, want, static_cast<uint64_t>(start) / 8);
        start += static_cast<off_t>(want);
    }
    return true;
}

// The sum of the file's first length bytes, read only where it holds data.
bool sumContent(int fd, uint64_t length, uint64_t& sum) {
    sum = 0;
    const off_t size = static_cast<off_t>(length);
    for (off_t at = 0; at < size;) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            return true;
        const off_t hole = data < 0 ? -1 : lseek(fd, data, SEEK_HOLE);
        // Data starts at a block's boundary; the bytes before it in its word are zeros.
        const off_t start = std::max(at, data - data % 8);
        if (hole < 0 || !sumRange(fd, start, std::min(hole, size), sum))
            return false;
        at = hole;
    }
    return true;
}

// The check binds the fields and the content together: a mark copied onto
// other content, or content changed under its mark, does not hold.
uint64_t checkOf(const Mark& mark, uint64_t contentSum) {
    unsigned char bytes[BACKUP_MARK_BYTES];
    Mark fields = mark;
    fields.check = 0;
    encode(fields, bytes);
    return mix(sumWords(bytes, sizeof bytes, 0) ^ mix(contentSum + mark.length));
}

// The file as it is now, by what the file system keeps on its disk, so that
// it is the same after the disk is mounted again (another device number, a
// reboot): its inode; the inode's generation where the file system gives
// one (ext4, btrfs, XFS), drawn anew for each inode, and the birth time
// where it keeps one, each telling the file from a later one that took its
// freed inode number.
bool identify(int file, Mark& mark) {
    struct stat info;
    if (fstat(file, &info) != 0)
        return false;
    mark.inode = static_cast<uint64_t>(info.st_ino);
    // The file systems write an int there, but the request is sized for a
    // long, which a file system in user space (FUSE) may fill whole.
    unsigned char bytes[sizeof(long)] = {};
    if (ioctl(file, FS_IOC_GETVERSION, bytes) == 0) {
        unsigned int generation = 0;
        std::memcpy(&generation, bytes, sizeof generation);
        mark.generation = generation;
        mark.flags |= GENERATION_KNOWN;
    }
    struct statx birth;
    if (statx(file, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME)) {
        mark.birthSeconds = birth.stx_btime.tv_sec;
        mark.birthNanoseconds = birth.stx_btime.tv_nsec;
        mark.flags |= BIRTH_KNOWN;
    }
    return true;
}

// What both the mark and the file as it is now know of the file must agree.
bool sameFile(const Mark& written, const Mark& now) {
    if (written.inode != now.inode)
        return false;
    uint32_t known = written.flags & now.flags;
    if (written.version == VERSION_1)
        known &= BIRTH_KNOWN;
    if ((known & GENERATION_KNOWN) && written.generation != now.generation)
        return false;
    if ((known & BIRTH_KNOWN) &&
        (written.birthSeconds != now.birthSeconds || written.birthNanoseconds != now.birthNanoseconds))
        return false;
    return true;
}

bool writeFull(int fd, const unsigned char* bytes, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t put = pwrite(fd, bytes, size, at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<size_t>(put);
        at += put;
    }
    return true;
}

} // namespace

bool writeBackupMark(int backup, int file, uint64_t length) {
    Mark mark;
    uint64_t sum = 0;
    if (!identify(file, mark) || !sumContent(backup, length, sum))
        return false;
    mark.length = length;
    mark.check = checkOf(mark, sum);
    unsigned char bytes[BACKUP_MARK_BYTES];
    encode(mark, bytes);
    return writeFull(backup, bytes, sizeof bytes, static_cast<off_t>(length));
}

BackupKind readBackupMark(int backup, int file, uint64_t& length) {
    struct stat info;
    if (fstat(backup, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(BACKUP_MARK_BYTES))
        return BackupKind::Foreign;
    unsigned char bytes[BACKUP_MARK_BYTES];
    const off_t at = info.st_size - static_cast<off_t>(BACKUP_MARK_BYTES);
    Mark written;
    if (!readFull(backup, bytes, sizeof bytes, at) || !decode(bytes, written) ||
        written.length != static_cast<uint64_t>(at))
        return BackupKind::Foreign;
    uint64_t sum = 0;
    if (!sumContent(backup, written.length, sum) || checkOf(written, sum) != written.check)
        return BackupKind::Foreign;
    length = written.length;
    Mark now;
    if (!identify(file, now) || !sameFile(written, now))
        return BackupKind::OutOfDate;
    return BackupKind::Current;
}

} // namespace IO
} // namespace Engine
