#include "engine/graphics/imagecheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Engine {
namespace Graphics {

namespace {

// Reads the way the decoder does: at the end a byte reads as zero without
// moving on, and a skip may go past the end (or, by a negative length, back).
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    unsigned get8() { return pos_ < size_ ? data_[pos_++] : 0u; }
    uint32_t get16be() { return (get8() << 8) | get8(); }
    uint32_t get16le() { return get8() | (get8() << 8); }
    uint32_t get32be() { return (get16be() << 16) | get16be(); }
    uint32_t get32le() { return get16le() | (get16le() << 16); }
    void skip(int64_t n) { pos_ = static_cast<size_t>(static_cast<int64_t>(pos_) + n); }
    bool atEnd() const { return pos_ >= size_; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    uint64_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::string tooLarge(uint64_t width, uint64_t height) {
    return fmt::format("Picture too large: {}x{} px, limit {} px", width, height, MAX_PICTURE_PIXELS);
}

std::string cutShort(uint64_t size, uint64_t needed) {
    return fmt::format("Picture data cut short: {} bytes, {} needed", size, needed);
}

const char* const DAMAGED = "Picture data damaged";

bool overLimit(uint64_t width, uint64_t height) {
    // Both below 2^32: the product cannot overflow.
    return width * height > MAX_PICTURE_PIXELS;
}

// A picture of no pixel is nothing to show, and some decoders take seconds
// over a zero-height picture billions of pixels wide.
std::string sizeRefusal(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0)
        return fmt::format("Picture has no pixels: {}x{} px", width, height);
    return overLimit(width, height) ? tooLarge(width, height) : "";
}

// Each reader below first asks what the decoder's own test for its format
// asks (false: the data go on to the next format), then reads the header as
// the decoder's loader does.

bool isJpeg(Reader r) {
    if (r.get8() != 0xFF)
        return false;
    unsigned marker = 0xFF;
    while (marker == 0xFF)
        marker = r.get8();
    return marker == 0xD8;
}

// The next marker: 0xFF when the byte is no marker's start.
unsigned jpegMarker(Reader& r) {
    unsigned x = r.get8();
    if (x != 0xFF)
        return 0xFF;
    while (x == 0xFF)
        x = r.get8();
    return x;
}

// The segments before the frame header are passed by their length, as the
// decoder's reading of each ends where its length says or fails; padding
// between segments is scanned over as the decoder does.
std::string checkJpeg(Reader r) {
    jpegMarker(r);
    unsigned marker = jpegMarker(r);
    while (marker != 0xC0 && marker != 0xC1) {
        const bool table = marker == 0xC4 || marker == 0xDB || marker == 0xDD;
        const bool skipped = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!table && !skipped)
            return ""; // no frame the decoder reads: it fails by itself
        // A length below its own two bytes moves the decoder back; at the end
        // of the data, where reading no longer moves on, for ever.
        const int64_t length = r.get16be();
        if (length < 2)
            return DAMAGED;
        r.skip(length - 2);
        marker = jpegMarker(r);
        while (marker == 0xFF) {
            if (r.atEnd())
                return "";
            marker = jpegMarker(r);
        }
    }
    r.get16be(); // segment length
    r.get8();    // sample precision
    const uint64_t height = r.get16be();
    const uint64_t width = r.get16be();
    return sizeRefusal(width, height);
}

bool isPng(Reader r) {
    static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (unsigned char expected : SIGNATURE)
        if (r.get8() != expected)
            return false;
    return true;
}

std::string checkPng(Reader r) {
    r.skip(8);
    if (r.get32be() != 13 || r.get32be() != 0x49484452) // "IHDR" first, or the decoder refuses
        return "";
    const uint64_t width = r.get32be();
    const uint64_t height = r.get32be();
    return sizeRefusal(width, height);
}

bool isBmp(Reader r) {
    if (r.get8() != 'B' || r.get8() != 'M')
        return false;
    r.skip(12);
    const uint32_t headerSize = r.get32le();
    return headerSize == 12 || headerSize == 40 || headerSize == 56 || headerSize == 108;
}

std::string checkBmp(Reader r) {
    r.skip(10);
    // The decoder skips from the end of the headers to the pixels by this
    // offset, read as a signed int: one before that end steps back, and by a
    // negative one out of the data altogether.
    const int64_t pixelOffset = static_cast<int32_t>(r.get32le());
    const uint32_t headerSize = r.get32le();
    uint64_t width = 0;
    uint64_t height = 0;
    if (headerSize == 12) {
        width = r.get16le();
        height = r.get16le();
    } else {
        width = r.get32le();
        // Negative for rows stored top first.
        height = static_cast<uint64_t>(std::llabs(static_cast<int32_t>(r.get32le())));
    }
    const std::string sized = sizeRefusal(width, height);
    if (!sized.empty())
        return sized;
    return pixelOffset < 14 + int64_t(headerSize) ? DAMAGED : "";
}

bool isPsd(Reader r) { return r.get32be() == 0x38425053; } // "8BPS"

std::string checkPsd(Reader r) {
    r.skip(4 + 2 + 6 + 2); // signature, version, reserved, channels
    const uint64_t height = r.get32be();
    const uint64_t width = r.get32be();
    return sizeRefusal(width, height);
}

bool isDds(Reader r) { return r.get32le() == 0x20534444 && r.get32le() == 124; } // "DDS "

// Bytes of one face and of its mipmaps after it, as the decoder counts
// them: blocks of 4 x 4 pixels (levels' sizes shifted by two more) when
// compressed, else pixels of 3 or 4 bytes.
void ddsFaceBytes(uint64_t width, uint64_t height, uint64_t blockBytes, uint64_t channels, uint32_t levelCount,
                  uint64_t& face, uint64_t& levels) {
    const unsigned shift = blockBytes ? 2 : 0;
    const uint64_t unit = blockBytes ? blockBytes : channels;
    face = blockBytes ? ((width + 3) / 4) * ((height + 3) / 4) * blockBytes : width * height * channels;
    levels = 0;
    for (uint32_t i = 1; i < levelCount; ++i)
        levels += std::max<uint64_t>(1, width >> (i + shift)) * std::max<uint64_t>(1, height >> (i + shift)) * unit;
}

// The decoder copies the 128-byte header, each face's pixels or blocks and
// skips each face's mipmaps by plain pointer moves, with no end in sight.
std::string checkDds(Reader r) {
    constexpr size_t HEADER = 128;
    if (r.size() < HEADER)
        return cutShort(r.size(), HEADER);
    r.skip(8);
    const uint32_t flags = r.get32le();
    const uint64_t height = r.get32le();
    const uint64_t width = r.get32le();
    r.get32le(); // pitch or linear size
    r.get32le(); // depth
    const uint32_t mipmapCount = r.get32le();
    r.skip(11 * 4);
    const uint32_t formatSize = r.get32le();
    const uint32_t formatFlags = r.get32le();
    const uint32_t fourCC = r.get32le();
    r.skip(5 * 4);
    const uint32_t caps1 = r.get32le();
    const uint32_t caps2 = r.get32le();
    // Caps, height, width, pixel format; a four-character code or RGB; a texture.
    const uint32_t required = 0x1 | 0x2 | 0x4 | 0x1000;
    if ((flags & required) != required || formatSize != 32 || (formatFlags & (0x4 | 0x40)) == 0 ||
        (caps1 & 0x1000) == 0)
        return "";
    const bool compressed = (formatFlags & 0x4) != 0;
    const int family = 1 + static_cast<int>(fourCC >> 24) - '1';
    if (compressed && (family < 1 || family > 5))
        return "";
    // A cube map's six square faces are decoded one under the other.
    const uint64_t faces = ((caps2 & 0x200) && width == height) ? 6 : 1;
    const std::string sized = sizeRefusal(width, height * faces);
    if (!sized.empty())
        return sized;
    const bool mipmaps = (caps1 & 0x400000) && mipmapCount > 1;
    // A picture within the limit halves to one pixel in at most 25 levels;
    // with billions the decoder would count through them all, and past 30 it
    // shifts its sizes out of range.
    if (mipmaps && mipmapCount > 30)
        return DAMAGED;
    uint64_t face = 0;
    uint64_t levels = 0;
    ddsFaceBytes(width, height, compressed ? (family == 1 ? 8 : 16) : 0, (formatFlags & 0x1) ? 4 : 3,
                 mipmaps ? mipmapCount : 1, face, levels);
    // The last face's mipmaps are skipped, not read.
    const uint64_t needed = HEADER + faces * face + (faces - 1) * levels;
    return r.size() < needed ? cutShort(r.size(), needed) : "";
}

bool isHdr(Reader r) {
    for (const char* c = "#?RADIANCE\n"; *c; ++c)
        if (r.get8() != static_cast<unsigned char>(*c))
            return false;
    return true;
}

// One header line as the decoder reads it: up to 1023 characters, the rest
// of a longer line dropped; a last character without a newline is lost.
std::string hdrLine(Reader& r) {
    std::string line;
    char c = static_cast<char>(r.get8());
    while (!r.atEnd() && c != '\n') {
        line.push_back(c);
        if (line.size() == 1023) {
            while (!r.atEnd() && r.get8() != '\n') {
            }
            break;
        }
        c = static_cast<char>(r.get8());
    }
    // The decoder compares the line as a C string: it ends at a zero byte.
    return line.substr(0, line.find('\0'));
}

// The pixels are copied four bytes at a time without looking at the end of
// the data, and a run-length row is filled by counts that are believed: a
// zero count never moves on, a long one writes past the row.
std::string checkHdrPixels(Reader& r, uint64_t width, uint64_t height) {
    const uint64_t pixels = width * height;
    if (width < 8 || width >= 32768)
        return r.left() < pixels * 4 ? cutShort(r.size(), r.pos() + pixels * 4) : "";
    for (uint64_t row = 0; row < height; ++row) {
        const unsigned c1 = r.get8();
        const unsigned c2 = r.get8();
        unsigned length = r.get8();
        if (c1 != 2 || c2 != 2 || (length & 0x80)) {
            // Not run-length coded: this pixel and all the rest are plain.
            r.get8();
            const uint64_t rest = (pixels - 1) * 4;
            return r.left() < rest ? cutShort(r.size(), r.pos() + rest) : "";
        }
        length = (length << 8) | r.get8();
        if (length != width)
            return DAMAGED; // the decoder fails, and crashes on its own failure
        for (int channel = 0; channel < 4; ++channel) {
            uint64_t filled = 0;
            while (filled < width) {
                unsigned count = r.get8();
                if (count > 128) {
                    r.get8();
                    count -= 128;
                } else {
                    r.skip(count);
                }
                if (count == 0 || filled + count > width)
                    return DAMAGED;
                filled += count;
            }
        }
    }
    return "";
}

// The decoder's loader, once the data begin as HDR, fails on a header it
// cannot read, and hands its null result on to a conversion that reads it:
// a crash. So here every such header is damaged, not left to the decoder.
std::string checkHdr(Reader r) {
    hdrLine(r); // the signature, already seen
    bool valid = false;
    for (std::string line = hdrLine(r); !line.empty(); line = hdrLine(r))
        valid = valid || line == "FORMAT=32-bit_rle_rgbe";
    const std::string line = hdrLine(r);
    const char* token = line.c_str();
    if (!valid || std::strncmp(token, "-Y ", 3) != 0)
        return DAMAGED;
    char* end = nullptr;
    const long height = std::strtol(token + 3, &end, 10);
    token = end;
    while (*token == ' ')
        ++token;
    if (std::strncmp(token, "+X ", 3) != 0)
        return DAMAGED;
    const long width = std::strtol(token + 3, nullptr, 10);
    // The decoder keeps both in an int; outside it, or negative, there is no
    // size to allocate by.
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
        return DAMAGED;
    const std::string sized = sizeRefusal(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    if (!sized.empty())
        return sized;
    return checkHdrPixels(r, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

// The decoder's test for TGA, tried last, reads the sizes big-endian: it only
// asks that neither is zero.
bool isTga(Reader r) {
    r.get8();
    if (r.get8() > 1)
        return false;
    const unsigned type = r.get8();
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return false;
    r.skip(9);
    if (r.get16be() < 1 || r.get16be() < 1)
        return false;
    const unsigned bits = r.get8();
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::string checkTga(Reader r) {
    const unsigned idLength = r.get8();
    const bool indexed = r.get8() != 0;
    r.get8();
    const uint64_t paletteStart = r.get16le();
    const uint64_t paletteLength = r.get16le();
    const uint64_t paletteBits = r.get8();
    r.skip(4);
    const uint64_t width = r.get16le();
    const uint64_t height = r.get16le();
    const std::string sized = sizeRefusal(width, height);
    if (!sized.empty())
        return sized;
    // An entry is copied into a pixel of at most four bytes on the stack.
    if (indexed && paletteBits > 32)
        return DAMAGED;
    // The palette is copied whole after the header, the image's name and as
    // many bytes as its first entry's number.
    const uint64_t needed = 18 + idLength + paletteStart + paletteLength * paletteBits / 8;
    return indexed && r.size() < needed ? cutShort(r.size(), needed) : "";
}

} // namespace

std::string pictureRefusal(const unsigned char* data, size_t size) {
    if (!data)
        return "";
    const Reader r(data, size);
    if (isJpeg(r))
        return checkJpeg(r);
    if (isPng(r))
        return checkPng(r);
    if (isBmp(r))
        return checkBmp(r);
    if (isPsd(r))
        return checkPsd(r);
    if (isDds(r))
        return checkDds(r);
    if (isHdr(r))
        return checkHdr(r);
    if (isTga(r))
        return checkTga(r);
    return "";
}

} // namespace Graphics
} // namespace Engine
