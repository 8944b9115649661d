#include "engine/graphics/picturerewrite.h"

#include "engine/graphics/picturebytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Engine {
namespace Graphics {

namespace {

void putLe32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

constexpr size_t BMP_FILE_HEADER = 14;
constexpr uint32_t BMP_V3_HEADER = 56;
constexpr uint32_t BMP_V4_HEADER = 108;

// The 56-byte header is the first 56 bytes of the 108-byte one: the colour
// space fields after them (which the decoder skips) are added as zeros, and
// the pixels follow at once. Pixels that start inside the headers are left
// for the decoder to refuse.
std::vector<unsigned char> readableBmp(const unsigned char* data, size_t size) {
    constexpr size_t headers = BMP_FILE_HEADER + BMP_V3_HEADER;
    if (size < headers || data[0] != 'B' || data[1] != 'M' || readLe32(data + 14) != BMP_V3_HEADER)
        return {};
    const unsigned bits = data[28] | data[29] << 8;
    const uint32_t compression = readLe32(data + 30);
    const uint32_t pixels = readLe32(data + 10);
    if (compression != 3 || (bits != 16 && bits != 32) || pixels < headers || pixels > size)
        return {};
    constexpr size_t newHeaders = BMP_FILE_HEADER + BMP_V4_HEADER;
    std::vector<unsigned char> out(newHeaders + (size - pixels), 0);
    std::memcpy(out.data(), data, headers);
    std::memcpy(out.data() + newHeaders, data + pixels, size - pixels);
    putLe32(out.data() + 2, static_cast<uint32_t>(out.size()));
    putLe32(out.data() + 10, static_cast<uint32_t>(newHeaders));
    putLe32(out.data() + 14, BMP_V4_HEADER);
    return out;
}

// Walks the chunks as the decoder does, up to the first picture data chunk
// that holds anything; the empty ones before it are dropped.
std::vector<unsigned char> readablePng(const unsigned char* data, size_t size) {
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr uint32_t IDAT = 0x49444154;
    constexpr uint32_t IEND = 0x49454E44;
    if (size < sizeof SIGNATURE || std::memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0)
        return {};
    std::vector<size_t> empty;
    size_t pos = sizeof SIGNATURE;
    // A chunk's length and type are enough for the decoder to act on it.
    while (size - pos >= 8) {
        const uint32_t length = readBe32(data + pos);
        const uint32_t type = readBe32(data + pos + 4);
        if ((type == IDAT && length > 0) || type == IEND)
            break;
        if (type == IDAT)
            empty.push_back(pos);
        if (length > size - pos - 8)
            break;
        pos += std::min(size_t(12) + length, size - pos);
    }
    if (empty.empty())
        return {};
    std::vector<unsigned char> out;
    out.reserve(size);
    size_t from = 0;
    for (size_t chunk : empty) {
        out.insert(out.end(), data + from, data + chunk);
        // Its checksum may be cut off.
        from = std::min(chunk + 12, size);
    }
    out.insert(out.end(), data + from, data + size);
    return out;
}

} // namespace

std::vector<unsigned char> readablePicture(const unsigned char* data, size_t size) {
    if (!data)
        return {};
    std::vector<unsigned char> bmp = readableBmp(data, size);
    return bmp.empty() ? readablePng(data, size) : bmp;
}

} // namespace Graphics
} // namespace Engine
