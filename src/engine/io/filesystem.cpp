#include "engine/io/filesystem.h"

#include <SDL2/SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// O_NONBLOCK keeps the open of a FIFO from waiting for its other end; the kind
// is then checked on the descriptor itself, so a file swapped in between is seen.
std::FILE* openRegular(const std::string& path, int flags, const char* mode) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Regular files never block; the flag is dropped so that nothing else sees it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, mode);
    if (!file)
        ::close(fd);
    return file;
}

} // namespace

std::FILE* openRegularFile(const std::string& path) {
    return openRegular(path, O_RDONLY, "rb");
}

std::FILE* openRegularFileForAppend(const std::string& path) {
    return openRegular(path, O_WRONLY | O_APPEND | O_CREAT, "ab");
}

std::FILE* openRegularFileForWrite(const std::string& path) {
    return openRegular(path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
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

bool writeRegularFile(const std::string& path, const char* data, size_t size, bool append) {
    std::FILE* file = append ? openRegularFileForAppend(path) : openRegularFileForWrite(path);
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

ReadStatus readRegularFile(const std::string& path, std::string& text, uint64_t maxBytes) {
    text.clear();
    std::FILE* file = openRegularFile(path);
    if (!file)
        return ReadStatus::Unopenable;
    int64_t size = fileSize(file);
    ReadStatus status = ReadStatus::Ok;
    if (size < 0 || static_cast<uint64_t>(size) > maxBytes)
        status = size < 0 ? ReadStatus::ReadFailed : ReadStatus::TooLarge;
    try {
        if (status == ReadStatus::Ok)
            text.reserve(static_cast<size_t>(size));
        char chunk[65536];
        while (status == ReadStatus::Ok) {
            size_t got = std::fread(chunk, 1, sizeof chunk, file);
            if (got > maxBytes - text.size())
                status = ReadStatus::TooLarge;
            else
                text.append(chunk, got);
            if (got < sizeof chunk)
                break;
        }
    } catch (const std::bad_alloc&) {
        status = ReadStatus::NoMemory;
    }
    if (status == ReadStatus::Ok && std::ferror(file))
        status = ReadStatus::ReadFailed;
    std::fclose(file);
    if (status != ReadStatus::Ok)
        std::string().swap(text);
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
