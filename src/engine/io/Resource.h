#pragma once
// The one way the engine reads data files by name: an item of a registered pack
// ("pack:item"), an item of an included pack, or a file, retried under "../bin/".
// Static only; owns every pack it has opened until clear().

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SDL_RWops;

namespace Engine {
namespace IO {

class ResourceFile;

class Resource {
public:
    Resource() = delete;

    // The whole resource followed by one zero byte, as a new array the caller releases
    // with delete[]; getSize() then gives its length. Null, without a log line, when
    // the name is found nowhere.
    // A file is read only up to maxBytes (a pack's items keep the pack's own bound).
    static char* load(const std::string& name, uint32_t maxBytes = MAX_RAW_BYTES);
    static uint32_t getSize();
    static uint32_t getSize(const std::string& name);

    // No "../bin/" retry in the look-ups.
    static bool find(const std::string& name);
    static bool findRes(const std::string& name);
    // True when the path is a regular file (a name with ":" never is).
    static bool findRaw(const std::string& name);
    static ResourceFile* findResourceFileWith(const std::string& name);

    // Files read whole are pictures, shaders and sprite files: 64 MiB is far above
    // any shader or sprite file and keeps a huge (or sparse) file from taking
    // memory. Pictures pass a bound of their own, made from their pixel limit.
    static constexpr uint32_t MAX_RAW_BYTES = 64u << 20;

    // Reads a regular file of at most maxBytes whole, with one zero byte after
    // it; null with a FAIL line for anything else (a FIFO or device is never opened
    // for good, nor read).
    static char* readRaw(const std::string& path, uint32_t maxBytes = MAX_RAW_BYTES);
    // A byte stream over a pack item or the regular file of that name; the caller
    // closes it. Null, with SDL's error set, for anything else.
    static SDL_RWops* getRW(const std::string& name);

    static bool open(const std::string& path);
    static bool include(const std::string& path);
    static bool includeDir(const std::string& directory);
    static bool includeList(const std::string& listFile);
    static void symlinkAdd(const std::string& alias, const std::string& target);
    static void symlinkDel(const std::string& name);
    static void clear();

private:
    // Deletes the packs still open when the process ends.
    friend struct ResourceExitRelease;

    // The pack that holds the name and the item path inside it; null when none does.
    static ResourceFile* resolve(const std::string& name, std::string& itemPath);

    static uint32_t size;
    static std::vector<ResourceFile*> resfiles;
    static std::map<std::string, ResourceFile*> mresfiles;
    static std::vector<ResourceFile*> vfs;
};

} // namespace IO
} // namespace Engine
