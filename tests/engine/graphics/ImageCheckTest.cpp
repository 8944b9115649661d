// Pictures of every format the image decoder recognises by content: a header
// claiming a size beyond the pixel limit, or data the decoder would copy past
// the end of or loop on for ever, are refused before it runs; the rest decode
// as before.

#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/imagecheck.h"
#include "engine/graphics/picturedecode.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Engine::Graphics::BitmapManager;
using Engine::Graphics::BitmapPtr;
using Engine::Graphics::decodePicture;
using Engine::Graphics::DecodedPicture;
using Engine::Graphics::freePicturePixels;
using Engine::Graphics::pictureRefusal;
using TestSupport::be16;
using TestSupport::be32;
using TestSupport::le16;
using TestSupport::le32;
using TestSupport::LogCapture;
using TestSupport::TempDir;

namespace {

// 18-byte TGA header; the pixels (or runs) follow.
std::string tga(unsigned type, uint32_t width, uint32_t height, unsigned bits, const std::string& body = "",
                unsigned indexed = 0, uint32_t paletteLength = 0, unsigned paletteBits = 0,
                uint32_t paletteStart = 0) {
    // Fields in order: id length 0, colour-map type, image type, colour-map start, length and
    // entry size, x and y origin 0, width, height, bits a pixel and descriptor 0, for 18 bytes in
    // all.
    std::string out;
    out.push_back(0);
    out.push_back(static_cast<char>(indexed));
    out.push_back(static_cast<char>(type));
    out += le16(paletteStart);
    out += le16(paletteLength);
    out.push_back(static_cast<char>(paletteBits));
    out += le16(0);
    out += le16(0);
    out += le16(width);
    out += le16(height);
    out.push_back(static_cast<char>(bits));
    out.push_back(0);
    return out + body;
}

// Runs of one RGBA pixel, 128 pixels a packet.
std::string tgaRuns(int packets) {
    std::string out;
    // Each packet is 5 bytes, so 8 packets carry 1024 pixels, far fewer than the headers that use
    // them claim.
    for (int i = 0; i < packets; ++i)
        out += std::string("\xFF\x10\x20\x30\x40", 5);
    return out;
}

// A 24-bit BMP with the 40-byte header (12-byte header: 16-bit sizes); its
// pixels start right after the headers unless another offset is given.
std::string bmp(uint32_t headerSize, uint32_t width, int32_t height, const std::string& body = "",
                int64_t offset = -1) {
    std::string out = "BM";
    // File header: "BM", total length 14 + headerSize + body, four reserved bytes, then the pixel
    // offset, which by default falls just past both headers: 14 + 40 = 54.
    out += le32(static_cast<uint32_t>(14 + headerSize + body.size()));
    out += le32(0);
    out += le32(offset < 0 ? 14 + headerSize : static_cast<uint32_t>(offset));
    out += le32(headerSize);
    // The 12-byte header is 4 + 2 + 2 + 2 + 2 bytes. The others spend 4 + 4 + 4 + 2 + 2 = 16 and
    // are padded with zeros to their size: 24 bytes for 40 and 92 for 108.
    if (headerSize == 12) {
        out += le16(width);
        out += le16(static_cast<uint32_t>(height));
    } else {
        out += le32(width);
        out += le32(static_cast<uint32_t>(height));
    }
    out += le16(1);
    out += le16(24);
    if (headerSize != 12)
        out += std::string(headerSize - 16, '\0');
    return out + body;
}

// An RGB PSD, raw planes.
std::string psd(uint32_t width, uint32_t height, const std::string& planes = "") {
    // Big-endian fields: signature, version 1, six reserved bytes, 3 channels, height, width, 8
    // bits a channel, colour mode 3, empty colour-mode, resource and layer sections, and
    // compression 0, so raw planes follow at byte 40.
    std::string out = "8BPS";
    out += be16(1);
    out += std::string(6, '\0');
    out += be16(3);
    out += be32(height);
    out += be32(width);
    out += be16(8);
    out += be16(3);
    out += be32(0);
    out += be32(0);
    out += be32(0);
    out += be16(0);
    return out + planes;
}

// A DDS header: uncompressed RGB(A), or DXT1-5 by its digit.
std::string dds(uint32_t width, uint32_t height, char dxt = 0, bool alpha = false, bool cube = false,
                uint32_t mipmaps = 0) {
    // Magic, then a 124-byte header: flags, height, width, pitch, depth, mipmap count, 44 reserved
    // bytes, a 32-byte pixel format (size, flags, four-character code, bit count, four masks),
    // then the caps fields and 12 bytes. That is 128 bytes in all, as the header-alone case's
    // message says.
    std::string out = "DDS ";
    out += le32(124);
    out += le32(0x1 | 0x2 | 0x4 | 0x1000 | (mipmaps ? 0x20000 : 0));
    out += le32(height);
    out += le32(width);
    out += le32(0);
    out += le32(0);
    out += le32(mipmaps);
    out += std::string(44, '\0');
    out += le32(32);
    out += le32((dxt ? 0x4 : 0x40) | (alpha ? 0x1 : 0));
    // DXT1 blocks hold 8 bytes and DXT5 blocks 16, one block per 4 x 4 pixels. A 16 x 16 picture
    // needs 16 blocks, 128 or 256 bytes after the 128-byte header, hence 256 needed when only 192
    // are given.
    out += dxt ? std::string("DXT") + dxt : std::string(4, '\0');
    // Uncompressed pixels take 24 or 32 bits, so 16 RGB pixels take 48 bytes, as in the 4 x 4
    // cases.
    out += le32(dxt ? 0 : (alpha ? 32 : 24));
    out += le32(0xFF0000);
    out += le32(0xFF00);
    out += le32(0xFF);
    out += le32(alpha ? 0xFF000000 : 0);
    out += le32(0x1000 | (mipmaps ? 0x400000 | 0x8 : 0) | (cube ? 0x8 : 0));
    out += le32(cube ? 0x200 | 0xFC00 : 0);
    out += std::string(12, '\0');
    return out;
}

// Signature line, format line, a blank line, then the size line with the height first. With "-Y 4
// +X 4" the header is 45 bytes, and 4 * 4 pixels of 4 bytes need 64 more, 109 in all.
std::string hdr(const std::string& size, const std::string& pixels = "") {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + size + "\n" + pixels;
}

// One run-length coded HDR row of the given width: each channel one run.
std::string hdrRow(unsigned width) {
    // Begins with 2, 2 and the width in 16 bits. Each channel follows as run packets of 128 +
    // count and one value, at most 127 pixels each, so width 16 takes 4 + 4 * 2 = 12 bytes and
    // width 200 takes two packets a channel.
    std::string out = "\x02\x02";
    out += be16(width);
    for (int channel = 0; channel < 4; ++channel) {
        unsigned left = width;
        while (left > 0) {
            const unsigned count = left > 127 ? 127 : left;
            out.push_back(static_cast<char>(128 + count));
            out.push_back(static_cast<char>(channel == 3 ? 128 : 64));
            left -= count;
        }
    }
    return out;
}

// SOI marker, any segments before the frame, then the frame marker (baseline by default) and its
// length 11 = 2 + 1 + 2 + 2 + 1 + 3: precision 8, height, width, one component with id 1, sampling
// 1 by 1 and table 0.
std::string jpeg(uint32_t width, uint32_t height, const std::string& beforeFrame = "", unsigned frame = 0xC0) {
    std::string out = "\xFF\xD8" + beforeFrame;
    out.push_back('\xFF');
    out.push_back(static_cast<char>(frame));
    out += be16(11);
    out.push_back(8);
    out += be16(height);
    out += be16(width);
    out += std::string("\x01\x01\x11\x00", 4);
    return out;
}

// The check's own message; 16777216 = 4096 * 4096.
std::string tooLarge(uint64_t width, uint64_t height) {
    return fmt::format("Picture too large: {}x{} px, limit 16777216 px", width, height);
}

// Refused by the decoder itself, with its own reason.
const std::string BY_DECODER = "<decoder>";

// An empty refusal lets a case either decode or fail in the decoder's words. BY_DECODER requires a
// failure in the decoder's words. Any other text must equal the failure exactly.
struct Case {
    const char* name;
    std::string data;
    std::string refusal; // empty: decoded, or refused by the decoder itself
};

// Headers the decoder would believe, each format in turn.
std::vector<Case> refusedCases() {
    // Worked limits: 65535 * 257 = 16842495 is over, while 65535 * 256 = 16776960, among the left
    // cases, is under. A cube map stacks its six faces, so faces of 2048 report 2048 x 12288. The
    // smallest BMP height is reported by its magnitude, 2147483648.
    return {
        {"TGA RLE 40000 x 40000 (6.4 GB)", tga(10, 40000, 40000, 32, tgaRuns(8)), tooLarge(40000, 40000)},
        {"TGA 65535 x 65535 (size overflows)", tga(10, 65535, 65535, 32, tgaRuns(8)), tooLarge(65535, 65535)},
        {"TGA plain 4097 x 4096", tga(2, 4097, 4096, 24), tooLarge(4097, 4096)},
        {"TGA grey 65535 x 257", tga(3, 65535, 257, 8), tooLarge(65535, 257)},
        {"TGA with a palette cut short", tga(1, 4, 4, 8, std::string(16, '\0'), 1, 256, 24), BY_DECODER},
        {"TGA with palette entries of 33 bits", tga(1, 4, 4, 8, std::string(36, '\x01'), 1, 4, 33), BY_DECODER},
        {"TGA with a palette starting past the end", tga(1, 2, 2, 8, std::string(16, '\0'), 1, 4, 24, 256), BY_DECODER},
        {"BMP 40000 x 40000", bmp(40, 40000, 40000), tooLarge(40000, 40000)},
        {"BMP top first, 40000 x -40000", bmp(40, 40000, -40000), tooLarge(40000, 40000)},
        {"BMP of the smallest height", bmp(40, 1, INT32_MIN), tooLarge(1, 2147483648u)},
        {"BMP 12-byte header 65535 x 65535", bmp(12, 65535, 65535), tooLarge(65535, 65535)},
        {"BMP 108-byte header 5000 x 5000", bmp(108, 5000, 5000), tooLarge(5000, 5000)},
        {"BMP whose pixels start 16 MB before the data", bmp(40, 2, 2, std::string(16, '\x22'), 0xFF000036u), BY_DECODER},
        {"BMP whose pixels start before the end of its headers", bmp(40, 2, 2, std::string(16, '\x22'), 0), BY_DECODER},
        {"PSD 40000 x 40000", psd(40000, 40000), tooLarge(40000, 40000)},
        {"JPEG 65535 x 65535", jpeg(65535, 65535), tooLarge(65535, 65535)},
        {"JPEG after comments, an application segment and padding",
         jpeg(8000, 8000, std::string("\xFF\xFE\x00\x04xy\xFF\xE0\x00\x02\x00\x00\x17", 13)), tooLarge(8000, 8000)},
        // The decoder went back by the length's shortfall and read the same bytes for ever.
        {"JPEG a segment's length 0 at the end", std::string("\xFF\xD8\xFF\xFF\xEF", 5), BY_DECODER},
        {"JPEG a segment's length 1", jpeg(16, 16, std::string("\xFF\xE1\x00\x01", 4)), BY_DECODER},
        {"JPEG progressive 65535 x 65535", jpeg(65535, 65535, "", 0xC2), tooLarge(65535, 65535)},
        {"JPEG of extended frame 5000 x 4000", jpeg(5000, 4000, "", 0xC1), tooLarge(5000, 4000)},
        {"PNG 65536 x 65536", [] {
             std::string png = TestSupport::makePng(1, 1, {0x11223344});
             // Width and height become 65536 each; the expected failure is the decoder's own, not
             // the check's size message.
             png.replace(16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));
             return png;
         }(), BY_DECODER},
        {"DDS 40000 x 40000", dds(40000, 40000), tooLarge(40000, 40000)},
        {"DDS DXT5 65535 x 65535", dds(65535, 65535, '5'), tooLarge(65535, 65535)},
        {"DDS cube map of 2048 x 2048 faces", dds(2048, 2048, '1', false, true), tooLarge(2048, 12288)},
        {"DDS header alone", dds(4, 4), "Picture data cut short: 128 bytes, 176 needed"},
        {"DDS magic alone", std::string("DDS |\x00\x00\x00", 8), "Picture data cut short: 8 bytes, 128 needed"},
        {"DDS DXT1 blocks cut", dds(16, 16, '1') + std::string(64, '\0'), "Picture data cut short: 192 bytes, 256 needed"},
        {"DDS cube map's mipmaps between faces", dds(4, 4, 0, true, true, 3) + std::string(6 * 64, '\0'),
         "Picture data cut short: 512 bytes, 612 needed"},
        {"DDS four billion mipmaps", dds(1, 1, 0, true, false, 0xFFFFFFFF) + std::string(4, '\0'),
         "Picture data damaged"},
        {"HDR 40000 x 40000", hdr("-Y 40000 +X 40000"), tooLarge(40000, 40000)},
        // No pixel passed the limit, and the row pitch overflowed an int after decoding.
        {"BMP 905969666 x 0", bmp(40, 905969666, 0, std::string(4, '\0')), "Picture has no pixels: 905969666x0 px"},
        {"BMP 0 x 2", bmp(40, 0, 2), "Picture has no pixels: 0x2 px"},
        {"PSD 0 x 2147483647", psd(0, 2147483647), "Picture has no pixels: 0x2147483647 px"},
        {"PNG 0 x 1", [] {
             std::string png = TestSupport::makePng(1, 1, {0x11223344});
             // Width 0 with the height of 1 kept; the decoder refuses this in its own words.
             png.replace(16, 4, std::string(4, '\0'));
             return png;
         }(), BY_DECODER},
        {"JPEG 16 x 0", jpeg(16, 0), BY_DECODER},
        {"DDS 0 x 4", dds(0, 4) + std::string(48, '\0'), "Picture has no pixels: 0x4 px"},
        {"HDR 0 x 2147483647", hdr("-Y 2147483647 +X 0"), "Picture has no pixels: 0x2147483647 px"},
        // The decoder's own failure with these crashed it.
        {"HDR without the format line", "#?RADIANCE\n\n-Y 2 +X 2\n" + std::string(16, 'A'), BY_DECODER},
        {"HDR without the size line", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n", BY_DECODER},
        {"HDR sizes the other way round", hdr("+X 2 -Y 2", std::string(16, 'A')), BY_DECODER},
        {"HDR a coded row of another width", hdr("-Y 1 +X 16", hdrRow(17)), BY_DECODER},
        // Kept in an int, the height is 1, and its one row is missing.
        {"HDR size beyond an int", hdr("-Y 4294967297 +X 16"), "Picture data cut short: 55 bytes, 115 needed"},
        {"HDR negative size", hdr("-Y -5 +X 16"), BY_DECODER},
        {"HDR plain pixels cut short", hdr("-Y 4 +X 4", std::string(20, 'A')),
         "Picture data cut short: 65 bytes, 109 needed"},
        // The next row reads as zeros: no coded row, so plain pixels for the rest.
        {"HDR coded rows, data ending", hdr("-Y 4 +X 16", hdrRow(16)), "Picture data cut short: 58 bytes, 310 needed"},
        {"HDR a zero count, then the end", hdr("-Y 1 +X 16", std::string("\x02\x02\x00\x10\x00", 5)), "Picture data cut short: 51 bytes, 52 needed"},
        {"HDR a run past the row", hdr("-Y 1 +X 16", std::string("\x02\x02\x00\x10\x91\x01", 6)), BY_DECODER},
        {"HDR a coded row, then plain pixels cut short", hdr("-Y 2 +X 16", hdrRow(16) + std::string("\x01\x01\x01\x01", 4)),
         "Picture data cut short: 62 bytes, 186 needed"},
    };
}

// Headers within the limit, or that the decoder refuses by itself.
std::vector<Case> leftCases() {
    // A bad bit depth, an unknown header size or a pixel offset past the end is left for the
    // decoder to decode or refuse; 4096 x 4096 and 65535 x 256 are within the limit.
    return {
        {"TGA 4096 x 4096", tga(2, 4096, 4096, 32), ""},
        {"TGA 65535 x 256", tga(2, 65535, 256, 32), ""},
        {"TGA of an unknown bit depth (no TGA)", tga(2, 40000, 40000, 7), ""},
        {"BMP 4096 x -4096", bmp(40, 4096, -4096), ""},
        {"BMP of an unknown header size", bmp(20, 40000, 40000), ""},
        {"BMP whose pixels start past the end of the data", bmp(40, 2, 2, "", 0x10000), ""},
        {"PSD 4096 x 4096", psd(4096, 4096), ""},
        {"JPEG 4096 x 4096", jpeg(4096, 4096), ""},
        
        {"JPEG a frame after an unknown segment", jpeg(65535, 65535, std::string("\xFF\xC8\x00\x02", 4)), ""},
        {"DDS RGB 4 x 4 whole", dds(4, 4) + std::string(48, '\x40'), ""},
        {"DDS not a texture", dds(40000, 40000).replace(108, 4, std::string(4, '\0')), ""},
        {"DDS DXT5 16 x 16 whole", dds(16, 16, '5') + std::string(256, '\0'), ""},
        {"HDR plain 4 x 4 whole", hdr("-Y 4 +X 4", std::string(64, 'A')), ""},
        {"HDR coded 2 rows of 16", hdr("-Y 2 +X 16", hdrRow(16) + hdrRow(16)), ""},
        {"text", "this is not a picture", ""},
        {"empty", "", ""},
    };
}

// The decoder's own reasons are short words; the check's begin with "Picture".
bool refusedByDecoder(const std::string& failure) {
    // rfind from position 0 matches only a prefix; an empty failure means there was no refusal.
    return !failure.empty() && failure.rfind("Picture", 0) != 0;
}

TEST(PictureRefusalTest, EveryFormatsHeaderIsReadAsTheDecoderReadsIt) {
    // Both tables go through the in-memory decoder, without the bitmap manager; each case's pixels
    // are freed before the next.
    for (const auto& table : {refusedCases(), leftCases()})
        for (const Case& c : table) {
            SCOPED_TRACE(c.name);
            DecodedPicture picture =
                decodePicture(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
            if (c.refusal == BY_DECODER)
                EXPECT_TRUE(refusedByDecoder(picture.failure)) << picture.failure;
            else if (c.refusal.empty())
                EXPECT_TRUE(picture.pixels || refusedByDecoder(picture.failure)) << picture.failure;
            else
                EXPECT_EQ(picture.failure, c.refusal);
            freePicturePixels(picture.pixels);
        }
}

// A PSD header of the given depth, colour mode, layer section length and
// compression.
std::string psdOf(unsigned depth, unsigned mode, uint32_t layers, unsigned compression) {
    // Offsets follow psd(): depth at 22, colour mode at 24, layer section length at 34 and
    // compression at 38, each big-endian.
    std::string out = psd(2, 2);
    out.replace(22, 2, be16(depth));
    out.replace(24, 2, be16(mode));
    out.replace(34, 4, be32(layers));
    out.replace(38, 2, be16(compression));
    return out;
}

TEST(PictureRefusalTest, ValidKindsTheDecoderDoesNotReadAreNamed) {
    const std::string arithmetic = "Picture kind not supported: arithmetic-coded JPEG";
    const std::string psd16 = "Picture kind not supported: 16-bit run-length PSD";
    // With a layer length of 4, inserting 4 bytes moves the compression to byte 42, and the check
    // still finds it there. Mode 4 with the same depth and compression is left to the decoder.
    const Case cases[] = {
        {"JPEG arithmetic-coded, sequential", jpeg(16, 16, "", 0xC9), arithmetic},
        {"JPEG arithmetic-coded, progressive", jpeg(16, 16, "", 0xCA), arithmetic},
        {"JPEG arithmetic-coded, lossless", jpeg(16, 16, "", 0xCB), arithmetic},
        {"JPEG arithmetic conditioning before the frame",
         jpeg(16, 16, std::string("\xFF\xCC\x00\x04\x00\x10", 6), 0xC9), arithmetic},
        {"JPEG lossless", jpeg(16, 16, "", 0xC3), "Picture kind not supported: lossless JPEG"},
        {"JPEG hierarchical", jpeg(16, 16, "", 0xC5), "Picture kind not supported: hierarchical JPEG"},
        // The decoder stops at the first frame; what follows it it calls corrupt.
        {"JPEG baseline, then an arithmetic-coded frame", jpeg(16, 16, "", 0xC0) + jpeg(16, 16, "", 0xC9).substr(2), ""},
        {"PSD 16-bit run-length", psdOf(16, 3, 0, 1), psd16},
        {"PSD 16-bit run-length behind layers", psdOf(16, 3, 4, 1).insert(38, 4, '\0'), psd16},
        {"PSD 16-bit uncompressed", psdOf(16, 3, 0, 0), ""},
        {"PSD 8-bit run-length", psdOf(8, 3, 0, 1), ""},
        // Named by the decoder itself.
        {"PSD 16-bit run-length CMYK", psdOf(16, 4, 0, 1), ""},
        // A length of 2 GiB or more the decoder skips to the end, where the
        // compression reads as none.
        {"PSD 16-bit run-length behind layers of 2 GiB", psdOf(16, 3, 0x80000000u, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // pictureRefusal gives only the check's message, without decoding; it is empty when the
        // check lets the data through.
        EXPECT_EQ(pictureRefusal(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()), c.refusal);
    }
}

class PictureLimitTest : public ::testing::Test {
protected:
    // Every refused or decoded bitmap must be gone from the manager once the test ends.
    void TearDown() override { EXPECT_TRUE(BitmapManager::getInstance().getItems().empty()); }
    TempDir dir;
};

TEST_F(PictureLimitTest, RefusedPicturesFailQuicklyWithoutLargeAllocations) {
    // Decoded, the first two cases alone took 19 s and 6.4 GB, or crashed.
    const long before = TestSupport::peakMiB();
    for (const Case& c : refusedCases()) {
        SCOPED_TRACE(c.name);
        dir.write("hostile.png", c.data);
        LogCapture log;
        // Each file is named .png whatever its format, and small files of every format below
        // decode under the same name, so the name plays no part in choosing the decoder.
        BitmapPtr bitmap(dir.file("hostile.png"));
        EXPECT_EQ(bitmap.get(), nullptr);
        const std::string failure = fmt::format("FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki "
                                                "\"{}\"\n\terr: ",
                                                dir.file("hostile.png"));
        // For a decoder refusal only the prefix up to "err: " is fixed; otherwise the check's
        // reason must follow it and end the line.
        EXPECT_TRUE(log.contains(c.refusal == BY_DECODER ? failure : failure + c.refusal + "\n")) << log.text();
    }
    // A decode writes what it works out into its pixels, so the peak bounds
    // its work; a decoder that loops without end hangs the test until its
    // runner's timeout.
    EXPECT_LT(TestSupport::peakMiB() - before, 64);
}

TEST_F(PictureLimitTest, SmallPicturesOfEveryFormatStillDecode) {
    struct Decoded {
        const char* name;
        std::string data;
        int width;
        int height;
    };
    // Body sizes follow the headers: 3 * 2 * 3 = 18 bytes of TGA pixels, two BMP rows of 6 bytes
    // padded to 8, three PSD planes of 4 bytes, 4 * 4 * 3 = 48 bytes of DDS RGB, and four DXT1
    // blocks of 8 bytes for 8 x 8. A cube map's six 4 x 4 faces are stacked to 24 rows.
    const Decoded cases[] = {
        {"TGA RLE", tga(10, 16, 16, 32, tgaRuns(2)), 16, 16},
        {"TGA plain", tga(2, 3, 2, 24, std::string(18, '\x55')), 3, 2},
        {"TGA with a palette from entry 4", tga(1, 2, 2, 8, std::string(4 + 12, '\x07') + "\x01\x02\x03\x00", 1, 4, 24, 4),
         2, 2},
        {"BMP", bmp(40, 2, 2, std::string(16, '\x22')), 2, 2},
        {"BMP top first", bmp(40, 2, -2, std::string(16, '\x22')), 2, 2},
        {"PSD", psd(2, 2, std::string(12, '\x33')), 2, 2},
        {"DDS RGB", dds(4, 4) + std::string(48, '\x40'), 4, 4},
        {"DDS DXT1", dds(8, 8, '1') + std::string(32, '\x0F'), 8, 8},
        {"DDS cube map with mipmaps", dds(4, 4, 0, true, true, 3) + std::string(6 * 64 + 5 * 20, '\x40'), 4, 24},
        {"HDR plain", hdr("-Y 2 +X 3", std::string(24, '\x80')), 3, 2},
        {"HDR coded", hdr("-Y 2 +X 16", hdrRow(16) + hdrRow(16)), 16, 2},
    };
    for (const Decoded& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("small.png", c.data);
        LogCapture log;
        BitmapPtr bitmap(dir.file("small.png"));
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        EXPECT_EQ(bitmap->getW(), c.width);
        EXPECT_EQ(bitmap->getH(), c.height);
        EXPECT_TRUE(log.contains("OK  : BitmapManager.get: Wczytano")) << log.text();
    }
}

TEST_F(PictureLimitTest, TheGamesPicturesAllDecode) {
    int pictures = 0;
    // The path is relative to the working directory; requiring at least one .png keeps an empty
    // directory from passing.
    for (const auto& entry : std::filesystem::directory_iterator("data/image")) {
        if (entry.path().extension() != ".png")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++pictures;
        LogCapture log;
        BitmapPtr bitmap(entry.path().string());
        EXPECT_NE(bitmap.get(), nullptr) << log.text();
    }
    EXPECT_GT(pictures, 0);
}

} // namespace
