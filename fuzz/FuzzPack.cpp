// Opens arbitrary bytes as a resource pack, then looks up, loads and streams
// every listed entry. Nothing may read or write outside what the pack holds.

#include "engine/debug/Log.h"
#include "engine/io/ResourceFile.h"
#include "scratch.h"

#include <SDL2/SDL_rwops.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using Engine::IO::ResourceFile;

namespace {

std::string writeTemp(const uint8_t* data, size_t size) {
    // One fixed scratch path, overwritten by each input.
    static std::string path = Fuzz::scratchFile("pack") + ".res";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return "";
    fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

// Seeks of any amount from any origin stop inside the entry.
void seekToTheLimits(SDL_RWops* rw, Sint64 size) {
    // Both extremes of Sint64 and their neighbours test the offset arithmetic for overflow; every
    // result must fall within 0 to the entry's size.
    const Sint64 amounts[] = { INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX - 1, INT64_MAX };
    const int origins[] = { RW_SEEK_SET, RW_SEEK_CUR, RW_SEEK_END };
    for (int whence : origins) {
        for (Sint64 amount : amounts) {
            Sint64 position = SDL_RWseek(rw, amount, whence);
            if (position < 0 || position > size)
                abort();
        }
    }
}

void readStream(SDL_RWops* rw) {
    if (!rw)
        return;
    char buffer[64];
    Sint64 size = SDL_RWsize(rw);
    seekToTheLimits(rw, size);
    // Reading from the middle to the end covers a partial read of the entry.
    SDL_RWseek(rw, size / 2, RW_SEEK_SET);
    while (SDL_RWread(rw, buffer, 1, sizeof(buffer)) > 0) {
    }
    // Seeking 3 bytes before the end and asking for 64 tests a read that runs past the entry's
    // last byte.
    SDL_RWseek(rw, -3, RW_SEEK_END);
    SDL_RWread(rw, buffer, 1, sizeof(buffer));
    // A write of 4 bytes into a stream opened for reading an entry.
    SDL_RWwrite(rw, buffer, 1, 4);
    SDL_RWclose(rw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        // The log goes to /dev/null once, for the whole run, so failing inputs do not flood the
        // output.
        Engine::Debug::Log::getInstance().setOutput(fopen("/dev/null", "w"), false);
        return true;
    }();
    (void)quiet;
    std::string path = writeTemp(data, size);
    ResourceFile pack;
    if (!pack.open(path))
        return 0;
    // At most 64 entries are visited; an empty name ends the listing.
    for (uint32_t i = 0; i < 64; ++i) {
        const std::string& name = pack.getFileName(i);
        if (name.empty())
            break;
        (void)pack.find(name);
        (void)pack.getSize(name);
        delete[] pack.load(name);
        readStream(pack.getRW(name));
    }
    // A name with a ".." component that the pack does not list.
    delete[] pack.load("a/b/../c");
    return 0;
}
