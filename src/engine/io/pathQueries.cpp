// What the file system tells of a path without opening it: a folder's names,
// whether a file is a regular one, and its times.

#include "engine/io/filesystem.h"

#include <dirent.h>
#include <sys/stat.h>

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
