#include "engine/io/Resource.h"

#include "engine/debug/Log.h"
#include "engine/io/ResourceFile.h"
#include "engine/io/fallbackPath.h"
#include "engine/io/filesystem.h"
#include "engine/utils/Ini.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <new>

namespace Engine {
namespace IO {

uint32_t Resource::size = 0;
std::vector<ResourceFile*> Resource::resfiles;
std::map<std::string, ResourceFile*> Resource::mresfiles;
std::vector<ResourceFile*> Resource::vfs;

// Packs opened by name stay cached until clear(), which nothing may call before
// the end: delete them with the registries. Defined after them, so destroyed
// first; it writes no log line, as the logger may be gone by then.
struct ResourceExitRelease {
    ~ResourceExitRelease() {
        for (ResourceFile* pack : Resource::resfiles)
            delete pack;
        Resource::resfiles.clear();
        Resource::mresfiles.clear();
        Resource::vfs.clear();
    }
};
static ResourceExitRelease exitRelease;

namespace {

const char* const PACK_SUFFIX = "crs";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

ResourceFile* Resource::resolve(const std::string& name, std::string& itemPath) {
    size_t colon = name.find(':');
    if (colon == std::string::npos) {
        itemPath = name;
        for (ResourceFile* pack : vfs) {
            if (pack->find(name))
                return pack;
        }
        return nullptr;
    }
    std::string packName = name.substr(0, colon);
    itemPath = name.substr(colon + 1);
    // A pack named explicitly is opened and kept, but not added to the search list.
    if (!mresfiles.count(packName) && !open(packName))
        return nullptr;
    ResourceFile* pack = mresfiles[packName];
    return pack->find(itemPath) ? pack : nullptr;
}

char* Resource::load(const std::string& name, uint32_t maxBytes) {
    size = 0;
    std::string itemPath;
    ResourceFile* pack = resolve(name, itemPath);
    if (pack) {
        char* buffer = pack->load(itemPath);
        size = buffer ? pack->getLastSize() : 0;
        return buffer;
    }
    if (name.find(':') != std::string::npos)
        return nullptr;
    if (findRaw(name))
        return readRaw(name, maxBytes);
    // The fallback is tried only when the name itself is no existing file.
    const std::string fallback = fallbackPath(name);
    if (findRaw(fallback))
        return readRaw(fallback, maxBytes);
    return nullptr;
}

uint32_t Resource::getSize() {
    return size;
}

uint32_t Resource::getSize(const std::string&) {
    size = 0;
    return 0;
}

bool Resource::find(const std::string& name) {
    return findRes(name) || findRaw(name);
}

bool Resource::findRes(const std::string& name) {
    return findResourceFileWith(name) != nullptr;
}

bool Resource::findRaw(const std::string& name) {
    if (name.find(':') != std::string::npos)
        return false;
    return isRegularFile(name);
}

ResourceFile* Resource::findResourceFileWith(const std::string& name) {
    std::string itemPath;
    return resolve(name, itemPath);
}

char* Resource::readRaw(const std::string& path, uint32_t maxBytes) {
    std::FILE* file = openRegularFile(path);
    if (!file) {
        LOG_FAIL("Resource.readRaw: Nie udalo sie otworzyc pliku \"{}\"", path);
        return nullptr;
    }
    // The size comes from the descriptor: a sparse file is refused by its size
    // alone, before anything is read or allocated.
    const int64_t length = fileSize(file);
    if (length < 0 || static_cast<uint64_t>(length) > maxBytes) {
        LOG_FAIL("Resource.readRaw: Plik \"{}\" jest za duzy ({} B, limit {} B)", path, length, maxBytes);
        std::fclose(file);
        size = 0;
        return nullptr;
    }
    size = static_cast<uint32_t>(length);
    char* buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!buffer) {
        LOG_FAIL("Resource.readRaw: Nie udalo sie zajac miejsca na plik \"{}\"", path);
        std::fclose(file);
        return nullptr;
    }
    size_t read = std::fread(buffer, 1, static_cast<size_t>(length), file);
    std::fclose(file);
    if (read != static_cast<size_t>(length)) {
        LOG_FAIL("Resource.readRaw: Nie udalo sie wczytac pliku \"{}\"", path);
        delete[] buffer;
        size = 0;
        return nullptr;
    }
    buffer[length] = '\0';
    return buffer;
}

SDL_RWops* Resource::getRW(const std::string& name) {
    std::string itemPath;
    ResourceFile* pack = resolve(name, itemPath);
    if (pack) {
        LOG_DBG("Resource.getRW: Resfile");
        return pack->getRW(itemPath);
    }
    LOG_DBG("Resource.getRW: File");
    // Streams are read on demand (music from the mixer's thread), so no size bound;
    // but a FIFO would block the open and a device would stream without end.
    return openRegularFileStream(name, UINT64_MAX);
}

bool Resource::open(const std::string& path) {
    if (mresfiles.count(path))
        return true;
    ResourceFile* pack = new (std::nothrow) ResourceFile();
    if (!pack) {
        LOG_FAIL("Resource.include: Nie udalo zajac pamieci na resfile (\"{}\")", path);
        return false;
    }
    if (!pack->open(path)) {
        delete pack;
        return false;
    }
    resfiles.push_back(pack);
    mresfiles[path] = pack;
    return true;
}

bool Resource::include(const std::string& path) {
    if (!open(path))
        return false;
    vfs.push_back(mresfiles[path]);
    return true;
}

bool Resource::includeDir(const std::string& directory) {
    std::vector<std::string> names;
    if (listdir(directory, names) <= 0) {
        LOG_FAIL("Resource.includeDir: Nie znaleziono folderu \"{}\" lub jest on pusty", directory);
        return false;
    }
    for (const std::string& name : names) {
        // Linux lists "." and ".." wherever it likes, so they are skipped by name.
        if (name == "." || name == "..")
            continue;
        if (endsWith(name, PACK_SUFFIX))
            include(directory + "/" + name);
    }
    return true;
}

bool Resource::includeList(const std::string& listFile) {
    Utils::Ini list;
    if (!list.open(listFile, "list")) {
        LOG_FAIL("Resource.includeList: Nie udalo sie wczytac pliku listy \"{}\"", listFile);
        return false;
    }
    for (uint32_t i = 0;; ++i) {
        std::string path = list.get(fmt::format("{}", i));
        if (path.size() < 2) {
            LOG_INFO("Resource.includeList: Wczytano {} resfile", i);
            return true;
        }
        if (!include(path))
            return false;
    }
}

void Resource::symlinkAdd(const std::string& alias, const std::string& target) {
    if (mresfiles.count(alias))
        LOG_INFO("Resource.symlinkAdd: Zastepowanie \"{}\"", alias);
    if (!mresfiles.count(target) && !open(target)) {
        LOG_FAIL("Resource.symlinkAdd: Nie udalo sie wczytac \"{}\"", target);
        return;
    }
    mresfiles[alias] = mresfiles[target];
    LOG_DBG("Resource.symlinkAdd: {} -> {}", alias, target);
}

void Resource::symlinkDel(const std::string& name) {
    mresfiles.erase(name);
}

void Resource::clear() {
    LOG_INFO("Resource.clear: Czyszczenie, {} resfile", resfiles.size());
    for (ResourceFile* pack : resfiles)
        delete pack;
    resfiles.clear();
    mresfiles.clear();
    vfs.clear();
    LOG_OK("Resource.clear: Wyczyszczono");
}

} // namespace IO
} // namespace Engine
