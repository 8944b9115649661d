// Loads: regular files opened for reading, read whole or by their tail, after
// a backup that a killed save left beside them is settled.

#include "engine/io/filesystem.h"

#include "engine/io/backupJournal.h"
#include "engine/io/backupMark.h"
#include "engine/io/fileHelpers.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

namespace Engine {
namespace IO {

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

// Opens the file that a load reads once a backup beside it is settled: the
// file's own descriptor (length -1), or the backup's, whose first length
// bytes are the old content, where that is read in the file's place.
int openSettled(const std::string& path, int64_t& length) {
    length = -1;
    std::string target;
    const int fd = openForLoad(path, target);
    if (fd < 0)
        return -1;
    // A backup beside the file is rare; looking for it is one call.
    const std::string backup = backupPathOf(target);
    struct stat there;
    if (lstat(backup.c_str(), &there) != 0)
        return fd;
    return settleBeforeRead(fd, target, backup, length);
}

} // namespace

std::FILE* openSavedFile(const std::string& path, int64_t& size) {
    int64_t length = -1;
    const int fd = openSettled(path, length);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    size = length >= 0 ? length : reportedSize(fd);
    return file;
}

ReadStatus readRegularFile(const std::string& path, std::string& text, uint64_t maxBytes) {
    text.clear();
    int64_t length = -1;
    const int fd = openSettled(path, length);
    if (fd < 0)
        return ReadStatus::Unopenable;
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

} // namespace IO
} // namespace Engine
