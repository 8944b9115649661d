#include "engine/graphics/picturerewrite.h"

#include "engine/graphics/imagecheck.h"
#include "engine/graphics/picturebytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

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

// One Huffman table segment of the four tables the JPEG standard gives as
// typical: DC and AC for luminance in slot 0, for chrominance in slot 1.
// Each table: its class and slot, the count of codes of each length 1..16,
// the symbols.
const unsigned char STANDARD_HUFFMAN_TABLES[] = {
    0xFF, 0xC4, 0x01, 0xA2,
    // DC, luminance
    0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    // AC, luminance
    0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D,
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
    0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
    // DC, chrominance
    0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
    // AC, chrominance
    0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77,
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0,
    0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26,
    0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5,
    0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA,
};
static_assert(sizeof STANDARD_HUFFMAN_TABLES == 2 + 0x1A2, "the segment's length");

// The standard tables right after the start of the image, before all of
// the file's own: a table the file defines replaces them, as it does for
// the readers that supply them themselves.
std::vector<unsigned char> readableJpeg(const unsigned char* data, size_t size) {
    if (!lacksStandardHuffmanTables(data, size))
        return {};
    // Fill bytes may stand before the start marker's code.
    size_t start = 1;
    while (start < size && data[start] == 0xFF)
        ++start;
    ++start;
    std::vector<unsigned char> out;
    out.reserve(size + sizeof STANDARD_HUFFMAN_TABLES);
    out.insert(out.end(), data, data + start);
    out.insert(out.end(), std::begin(STANDARD_HUFFMAN_TABLES), std::end(STANDARD_HUFFMAN_TABLES));
    out.insert(out.end(), data + start, data + size);
    return out;
}

} // namespace

std::vector<unsigned char> readablePicture(const unsigned char* data, size_t size) {
    if (!data)
        return {};
    std::vector<unsigned char> bmp = readableBmp(data, size);
    if (!bmp.empty())
        return bmp;
    std::vector<unsigned char> jpeg = readableJpeg(data, size);
    return jpeg.empty() ? readablePng(data, size) : jpeg;
}

} // namespace Graphics
} // namespace Engine
