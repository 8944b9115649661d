#pragma once
// Directory listing and file times of the file system.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct SDL_RWops;

namespace Engine {
namespace IO {

// Appends every entry name of the directory, "." and ".." included, in the order the
// system reads them; gives how many were appended, 0 when the directory cannot be opened.
int32_t listdir(const std::string& directory, std::vector<std::string>& names);
// Seconds since the epoch; 0 when the file cannot be examined.
int64_t filemtime(const std::string& path);
int64_t filectime(const std::string& path);

// Only regular files are data files: a directory opens on Linux and reports a huge
// size, a FIFO blocks the open until a writer comes, a device never ends.
bool isRegularFile(const std::string& path);
// Opens a regular file for binary reading; null for anything else. The open never
// blocks and nothing is read before the kind of file is known. The caller closes it.
std::FILE* openRegularFile(const std::string& path);
// Opens a regular file for appending, creating it (mode 0644) when it is missing;
// null for anything else, with the same guarantees. The caller closes it.
std::FILE* openRegularFileForAppend(const std::string& path);
// Opens a regular file for writing, creating it (mode 0644) or emptying it; null
// for anything else, with the same guarantees (a FIFO without a reader would block
// the open for ever). The caller closes it.
std::FILE* openRegularFileForWrite(const std::string& path);
// Size in bytes of an open file as the system reports it; -1 when it cannot be told.
int64_t fileSize(std::FILE* file);
// An SDL stream over a regular file of at most maxBytes, which it closes; null
// for anything else, with the reason as SDL's error.
SDL_RWops* openRegularFileStream(const std::string& path, uint64_t maxBytes);
// Writes the bytes as the whole regular file (emptied first) or at its end;
// false when it is no regular file or the write or the close failed (a full
// disk shows only in the close).
bool writeRegularFile(const std::string& path, const char* data, size_t size, bool append);

enum class ReadStatus { Ok, Unopenable, TooLarge, NoMemory, ReadFailed };
// Reads a whole regular file into text when it holds at most maxBytes. Anything
// else leaves text empty: a FIFO, device or folder is Unopenable, a larger file
// (a sparse one too) TooLarge before anything is allocated, and an allocation
// failure NoMemory. Files whose reported size is wrong (/proc) are read to their end.
ReadStatus readRegularFile(const std::string& path, std::string& text, uint64_t maxBytes);

} // namespace IO
} // namespace Engine
