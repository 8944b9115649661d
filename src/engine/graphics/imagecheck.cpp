#include "engine/graphics/imagecheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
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
    void skipToEnd() { pos_ = std::max(pos_, size_); }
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

std::string notSupported(const char* kind) {
    return fmt::format("Picture kind not supported: {}", kind);
}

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

// JPEG: the segments are walked in order as the decoder meets them, its
// Huffman tables noted as they are defined and each scan's use of them
// checked. Anything the decoder would refuse ends the walk: it stops there too.

bool isJpeg(Reader r) {
    if (r.get8() != 0xFF)
        return false;
    unsigned marker = 0xFF;
    while (marker == 0xFF)
        marker = r.get8();
    return marker == 0xD8;
}

// The next marker after padding or a scan's coded data: 0xFF (repeated or
// not) and a byte that is neither a stuffed zero nor a restart marker, which
// the decoder reads through. 0 at the end of the data.
unsigned nextJpegMarker(Reader& r) {
    while (!r.atEnd()) {
        if (r.get8() != 0xFF)
            continue;
        unsigned c = 0xFF;
        while (c == 0xFF && !r.atEnd())
            c = r.get8();
        if (c != 0xFF && c != 0 && (c < 0xD0 || c > 0xD7))
            return c;
    }
    return 0;
}

struct JpegTables {
    bool dc[4] = {};
    bool ac[4] = {};
};

// A Huffman table segment, read as the decoder reads it: it writes a table's
// code lengths into an array of 257 without counting them first. Empty, and
// defined set, when the segment is sound; "" with ok false when the decoder
// refuses it by itself.
std::string jpegHuffmanTables(Reader& r, JpegTables& tables, bool& ok) {
    int64_t left = static_cast<int64_t>(r.get16be()) - 2;
    while (left > 0) {
        const unsigned q = r.get8();
        const unsigned type = q >> 4;
        const unsigned slot = q & 15;
        if (type > 1 || slot > 3) {
            ok = false;
            return "";
        }
        unsigned codes = 0;
        for (int i = 0; i < 16; ++i)
            codes += r.get8();
        if (codes > 256)
            return DAMAGED;
        (type == 0 ? tables.dc : tables.ac)[slot] = true;
        r.skip(codes);
        left -= 17 + static_cast<int64_t>(codes);
    }
    ok = left == 0;
    return "";
}

// The frames of the JPEG kinds the decoder does not read: it takes their
// markers for unknown ones and calls the file corrupt.
const char* unreadJpegFrame(unsigned marker) {
    switch (marker) {
    case 0xC3:
        return "lossless JPEG";
    case 0xC5:
    case 0xC6:
    case 0xC7:
        return "hierarchical JPEG";
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCC: // arithmetic coding conditions, only in such files
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return "arithmetic-coded JPEG";
    default:
        return nullptr;
    }
}

// What a walk through a JPEG's segments found: why the decoder must not
// have it, and whether that is only the standard Huffman tables left out.
struct JpegWalk {
    std::string refusal;
    bool lacksStandardTables = false;
};

// A scan header: every table its decoding reads must have been defined. A
// progressive scan of the first coefficient reads only DC tables (none when
// refining), one of the others only AC tables; a sequential scan both. The
// standard defines tables for the first two slots of each class, which
// Motion-JPEG frames leave out.
JpegWalk jpegScanTables(Reader& r, const JpegTables& tables, bool progressive, bool& ok) {
    const unsigned length = r.get16be();
    const unsigned count = r.get8();
    ok = count >= 1 && count <= 4 && length == 6 + 2 * count;
    if (!ok)
        return {};
    unsigned dc[4];
    unsigned ac[4];
    for (unsigned i = 0; i < count; ++i) {
        r.get8(); // component id
        const unsigned q = r.get8();
        dc[i] = q >> 4;
        ac[i] = q & 15;
        if (dc[i] > 3 || ac[i] > 3) {
            ok = false;
            return {};
        }
    }
    const unsigned spectralStart = r.get8();
    r.get8(); // spectral end
    const unsigned approximationHigh = r.get8() >> 4;
    const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
    const bool usesAc = !progressive || spectralStart != 0;
    JpegWalk walk;
    bool standard = true;
    for (unsigned i = 0; i < count; ++i) {
        const bool dcMissing = usesDc && !tables.dc[dc[i]];
        const bool acMissing = usesAc && !tables.ac[ac[i]];
        if (dcMissing || acMissing)
            walk.refusal = DAMAGED;
        standard = standard && (!dcMissing || dc[i] < 2) && (!acMissing || ac[i] < 2);
    }
    walk.lacksStandardTables = !walk.refusal.empty() && standard;
    return walk;
}

JpegWalk walkJpeg(Reader r) {
    JpegTables tables;
    bool framed = false;
    bool progressive = false;
    bool ok = true;
    nextJpegMarker(r); // the start of the image
    for (unsigned marker = nextJpegMarker(r); marker != 0 && marker != 0xD9; marker = nextJpegMarker(r)) {
        JpegWalk walk;
        if (marker == 0xC4) {
            walk.refusal = jpegHuffmanTables(r, tables, ok);
        } else if (marker == 0xDA) {
            if (!framed)
                return {};
            walk = jpegScanTables(r, tables, progressive, ok);
        } else if (const char* kind = unreadJpegFrame(marker)) {
            return {framed ? "" : notSupported(kind)};
        } else if (marker >= 0xC0 && marker <= 0xC2) {
            if (framed)
                return {};
            framed = true;
            progressive = marker == 0xC2;
            r.skip(static_cast<int64_t>(r.get16be()) - 2);
        } else if (marker == 0xDB || marker == 0xDD || marker == 0xDC || marker == 0xFE ||
                   (marker >= 0xE0 && marker <= 0xEF)) {
            const int64_t length = r.get16be();
            ok = length >= 2;
            r.skip(length - 2);
        } else {
            return {}; // a marker the decoder does not know: it stops there
        }
        if (!walk.refusal.empty() || !ok)
            return walk;
    }
    return {};
}

bool isPsd(Reader r) { return r.get32be() == 0x38425053; } // "8BPS"

// The decoder reads run-length data a byte a sample, so 16-bit samples never
// fill their rows and it calls the data bad. A section length of 2 GiB or
// more it takes as negative, which skips to the end.
std::string checkPsd(Reader r) {
    r.skip(4);
    const unsigned version = r.get16be();
    r.skip(6);
    const unsigned channels = r.get16be();
    r.skip(4 + 4); // height and width
    const unsigned depth = r.get16be();
    const unsigned mode = r.get16be();
    // What the decoder refuses by itself, it names.
    if (version != 1 || channels > 16 || depth != 16 || mode != 3)
        return "";
    for (int section = 0; section < 3; ++section) {
        const uint32_t length = r.get32be();
        if (length > INT32_MAX)
            r.skipToEnd();
        else
            r.skip(length);
    }
    const unsigned compression = r.get16be();
    return compression == 1 ? notSupported("16-bit run-length PSD") : "";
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
    for (const char* signature : {"#?RADIANCE\n", "#?RGBE\n"}) {
        Reader copy = r;
        const char* c = signature;
        while (*c && copy.get8() == static_cast<unsigned char>(*c))
            ++c;
        if (!*c)
            return true;
    }
    return false;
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

// The decoder reads a run-length row's counts until the row is full: at the
// end of the data every count reads as zero, and it never moves on. Plain
// pixels are copied four bytes at a time, and those past the end are left
// as the memory was.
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
            return ""; // the decoder refuses it
        for (int channel = 0; channel < 4; ++channel) {
            uint64_t filled = 0;
            while (filled < width) {
                if (r.atEnd())
                    return cutShort(r.size(), r.size() + 1);
                unsigned count = r.get8();
                if (count > 128) {
                    r.get8();
                    count -= 128;
                } else {
                    r.skip(count);
                }
                if (filled + count > width)
                    return ""; // the decoder refuses it
                filled += count;
            }
        }
    }
    return "";
}

// Only a header the decoder reads leads to its pixels; it refuses the rest,
// and sizes beyond the limit are refused by the size the decoder reports.
std::string checkHdr(Reader r) {
    hdrLine(r); // the signature, already seen
    bool valid = false;
    for (std::string line = hdrLine(r); !line.empty(); line = hdrLine(r))
        valid = valid || line == "FORMAT=32-bit_rle_rgbe";
    const std::string line = hdrLine(r);
    const char* token = line.c_str();
    if (!valid || std::strncmp(token, "-Y ", 3) != 0)
        return "";
    char* end = nullptr;
    // Kept in an int, as the decoder keeps them.
    const int height = static_cast<int>(std::strtol(token + 3, &end, 10));
    token = end;
    while (*token == ' ')
        ++token;
    if (std::strncmp(token, "+X ", 3) != 0)
        return "";
    const int width = static_cast<int>(std::strtol(token + 3, nullptr, 10));
    if (width <= 0 || height <= 0 || overLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return "";
    return checkHdrPixels(r, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
}

} // namespace

bool isDdsPicture(const unsigned char* data, size_t size) {
    return data && isDds(Reader(data, size));
}

std::string pictureSizeRefusal(uint64_t width, uint64_t height) {
    return sizeRefusal(width, height);
}

bool lacksStandardHuffmanTables(const unsigned char* data, size_t size) {
    const Reader r(data, size);
    return data && isJpeg(r) && walkJpeg(r).lacksStandardTables;
}

std::string pictureRefusal(const unsigned char* data, size_t size) {
    if (!data)
        return "";
    const Reader r(data, size);
    if (isDds(r))
        return checkDds(r);
    if (isJpeg(r))
        return walkJpeg(r).refusal;
    if (isPsd(r))
        return checkPsd(r);
    if (isHdr(r))
        return checkHdr(r);
    return "";
}

} // namespace Graphics
} // namespace Engine
