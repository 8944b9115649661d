#include "engine/graphics/pngcheck.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace Engine {
namespace Graphics {

namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length and type before a chunk's data, its checksum after them.
constexpr size_t CHUNK_HEADER = 8;
constexpr size_t CHUNK_CRC = 4;
constexpr size_t IHDR_SIZE = 13;
// The picture data start with a two-byte zlib header before the deflate stream.
constexpr size_t ZLIB_HEADER = 2;

struct PngParts {
    bool chunkCut = false;
    std::string header;
    std::string pictureData;
};

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool isType(const unsigned char* chunk, const char* type) {
    return std::memcmp(chunk + 4, type, 4) == 0;
}

// The header and the picture data, up to the end chunk; the decoder stops
// there and reads checksums by bounded reads, so a missing one is no danger.
PngParts splitChunks(const unsigned char* data, size_t size) {
    PngParts parts;
    size_t offset = sizeof(PNG_SIGNATURE);
    while (size - offset >= CHUNK_HEADER) {
        const unsigned char* chunk = data + offset;
        const uint32_t length = readBigEndian32(chunk);
        offset += CHUNK_HEADER;
        if (length > size - offset) {
            parts.chunkCut = true;
            return parts;
        }
        const char* body = reinterpret_cast<const char*>(data + offset);
        if (isType(chunk, "IHDR") && parts.header.empty())
            parts.header.assign(body, length);
        if (isType(chunk, "IDAT"))
            parts.pictureData.append(body, length);
        if (isType(chunk, "IEND") || size - offset - length < CHUNK_CRC)
            return parts;
        offset += length + CHUNK_CRC;
    }
    // A chunk header cut inside its type reads as if zeros followed. The
    // decoder refuses such a critical chunk, but skips an ancillary one by its
    // length as an int: 2 GB or more sends it back before the buffer.
    if (size - offset > 4 && (data[offset + 4] & 0x20) && readBigEndian32(data + offset) >= 0x80000000u)
        parts.chunkCut = true;
    return parts;
}

// Bytes of filtered rows (a filter byte before each row) that the picture of
// this header inflates to; 0 for a header the decoder refuses by itself: a
// depth other than 8 bits, an unknown colour type, interlacing.
uint64_t expectedRawSize(const std::string& header) {
    if (header.size() != IHDR_SIZE)
        return 0;
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    const uint64_t width = readBigEndian32(h);
    const uint64_t height = readBigEndian32(h + 4);
    const unsigned depth = h[8];
    const unsigned colourType = h[9];
    const unsigned interlace = h[12];
    // Channels by colour type: grey, -, RGB, palette index, grey and alpha, -, RGBA.
    static const unsigned CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4};
    if (depth != 8 || colourType > 6 || CHANNELS[colourType] == 0 || interlace != 0)
        return 0;
    return height * (1 + width * CHANNELS[colourType]);
}

// True when the deflate stream ends within the data and inflates to no more
// than the limit. The output is counted, not kept.
bool inflatesWithin(const std::string& compressed, uint64_t limit) {
    if (compressed.size() <= ZLIB_HEADER)
        return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // Raw deflate after the zlib header: the decoder does not look at the
    // trailing checksum either.
    // Without an inflater there is no telling: the decoder judges alone.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return true;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + ZLIB_HEADER));
    stream.avail_in = static_cast<uInt>(compressed.size() - ZLIB_HEADER);
    unsigned char scratch[16384];
    uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK && produced <= limit) {
        stream.next_out = scratch;
        stream.avail_out = sizeof(scratch);
        result = inflate(&stream, Z_NO_FLUSH);
        produced += sizeof(scratch) - stream.avail_out;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced <= limit;
}

} // namespace

bool isCorruptPng(const unsigned char* data, size_t size) {
    if (!data || size < sizeof(PNG_SIGNATURE) || std::memcmp(data, PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) != 0)
        return false;
    const PngParts parts = splitChunks(data, size);
    if (parts.chunkCut)
        return true;
    const uint64_t expected = expectedRawSize(parts.header);
    if (expected == 0 || parts.pictureData.empty())
        return false;
    return !inflatesWithin(parts.pictureData, expected);
}

} // namespace Graphics
} // namespace Engine
