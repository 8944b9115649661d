#pragma once
// Reading a sound file's own fields: the sample loader, the Ogg page reader
// and the measure of the mixer's copies all read at offsets of one stream.

#include <SDL2/SDL_rwops.h>

#include <cstddef>
#include <cstdint>

namespace Engine {
namespace Sound {

inline uint32_t readLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly `size` bytes at `offset`; false past the end.
inline bool readAt(SDL_RWops* stream, Sint64 offset, void* buffer, size_t size) {
    return SDL_RWseek(stream, offset, RW_SEEK_SET) == offset && SDL_RWread(stream, buffer, 1, size) == size;
}

} // namespace Sound
} // namespace Engine
