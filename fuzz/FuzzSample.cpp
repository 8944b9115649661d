// Loads arbitrary bytes as a sound sample, as the player loads one: the view
// of the file the decoders read, the measure of the copies the mixer makes
// unchecked, and the decode held to its bound, with the mixer opened at the
// game's rate on the dummy audio driver. The load must neither crash, loop,
// read or write outside its buffers nor leak; a file the mixer's decoders
// fault on must be refused before they reach it.
// libogg drops a page whose checksum fails, so three mutations in four have
// the checksums of an Ogg file's pages made anew: what a mutation changes in
// a page then reaches the decoders, which are not instrumented.

#include "engine/debug/Log.h"
#include "engine/io/filesystem.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/sound/sampleCost.h"
#include "scratch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// libogg's CRC-32: polynomial 0x04C11DB7, unreflected, from 0.
uint32_t oggCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Makes anew the checksum of each whole Ogg page that starts with its
// capture pattern.
void fixOggChecksums(uint8_t* data, size_t size) {
    for (size_t at = 0; at + 27 <= size;) {
        if (std::memcmp(data + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t header = 27 + data[at + 26];
        size_t length = header;
        for (size_t i = at + 27; i < at + header && i < size; ++i)
            length += data[i];
        if (at + length > size)
            return;
        std::memset(data + at + 22, 0, 4);
        const uint32_t crc = oggCrc(data + at, length);
        for (int i = 0; i < 4; ++i)
            data[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += length;
    }
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 != 0)
        fixOggChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = [] {
        Engine::Debug::Log::getInstance().setOutput(fopen("/dev/null", "w"), false);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        return SDL_Init(SDL_INIT_AUDIO) == 0 && Engine::Sound::getInstance()->init(32, 44100);
    }();
    if (!opened)
        std::abort(); // a harness that loads nothing would find nothing
    static const std::string path = Fuzz::scratchFile("sample");
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    SDL_RWops* stream = Engine::IO::openRegularFileStream(path, UINT64_MAX);
    if (!stream)
        return 0;
    Mix_Chunk* sample = Engine::Sound::decodeWithinBound(stream, path);
    SDL_RWclose(stream);
    Mix_FreeChunk(sample);
    return 0;
}
