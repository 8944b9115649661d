#pragma once
// Directory listing and file times of the file system.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Engine {
namespace IO {

// Appends every entry name of the directory, "." and ".." included, in the order the
// system reads them; gives how many were appended, 0 when the directory cannot be opened.
int32_t listdir(const std::string& directory, std::vector<std::string>& names);
// Seconds since the epoch; 0 when the file cannot be examined.
int64_t filemtime(const std::string& path);
int64_t filectime(const std::string& path);

// Only regular files are data files: a directory opens on Linux and reports a huge size.
bool isRegularFile(const std::string& path);
// Opens a regular file for binary reading; null for anything else. The caller closes it.
std::FILE* openRegularFile(const std::string& path);

} // namespace IO
} // namespace Engine
