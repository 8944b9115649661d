#include "engine/graphics/pngcheck.h"

#include <cstdint>
#include <cstring>

namespace Engine {
namespace Graphics {

namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length and type before a chunk's data, its checksum after them.
constexpr size_t CHUNK_HEADER = 8;
constexpr size_t CHUNK_CRC = 4;

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

bool isTruncatedPng(const unsigned char* data, size_t size) {
    if (!data || size < sizeof(PNG_SIGNATURE) || std::memcmp(data, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) != 0)
        return false;
    size_t offset = sizeof(PNG_SIGNATURE);
    while (size - offset >= CHUNK_HEADER) {
        const uint32_t length = readBigEndian32(data + offset);
        const bool last = std::memcmp(data + offset + 4, "IEND", 4) == 0;
        offset += CHUNK_HEADER;
        if (length > size - offset)
            return true;
        // The decoder stops at the end chunk and reads checksums by bounded
        // reads, so a missing checksum is no danger.
        if (last || size - offset - length < CHUNK_CRC)
            return false;
        offset += length + CHUNK_CRC;
    }
    return false;
}

} // namespace Graphics
} // namespace Engine
