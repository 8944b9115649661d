// Pictures through the bitmap manager as the game loads them: damaged files
// that once overran a decoder are refused or decoded, never more; valid
// pictures of every format decode to what the older decoder gave, and every
// size the pixel limit admits loads.

#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/imagecheck.h"
#include "engine/graphics/picturedecode.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <SOIL/SOIL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using Engine::Graphics::BitmapManager;
using Engine::Graphics::BitmapPtr;
using TestSupport::be16;
using TestSupport::be32;
using TestSupport::le16;
using TestSupport::le32;
using TestSupport::LogCapture;
using TestSupport::TempDir;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// --- PNG ---

std::string chunk(const char* type, const std::string& body) {
    std::string out;
    out += be32(static_cast<uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    out += be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                              static_cast<uInt>(typed.size()))));
    return out;
}

std::string zlibStream(const std::string& raw, int level = 9) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

std::string pngHeader(uint32_t width, uint32_t height, int depth = 8, int colourType = 6) {
    std::string header;
    header += be32(width);
    header += be32(height);
    header += bytes({depth, colourType, 0, 0, 0});
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", header);
}

// An 8-bit RGBA PNG of width x height whose picture data are the given
// chunks' bodies, in order.
std::string pngWithData(uint32_t width, uint32_t height, const std::vector<std::string>& data) {
    std::string out = pngHeader(width, height);
    for (const std::string& body : data)
        out += chunk("IDAT", body);
    return out + chunk("IEND", "");
}

std::string rgbaRows(uint32_t width, uint32_t height) {
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (uint32_t i = 0; i < width * 4; ++i)
            raw.push_back(static_cast<char>((y * 131 + i * 29) & 0xFF));
    }
    return raw;
}

// --- JPEG ---

// A baseline JPEG of one 8 x 8 grey component: its tables, frame and one scan
// whose table selectors are given, then a few bytes of coded data.
std::string jpeg(const std::string& tables, int scanTables, const std::string& coded = std::string(8, '\0'),
                 int frame = 0xC0, int spectral = 0) {
    std::string out = bytes({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00}) + std::string(64, '\x01');
    out += tables;
    out += bytes({0xFF, frame, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    out += bytes({0xFF, 0xDA, 0x00, 0x08, 1, 1, scanTables, spectral, spectral ? 63 : 63, 0});
    return out + coded + bytes({0xFF, 0xD9});
}

// A Huffman table segment of one table: its class (0 DC, 1 AC), slot, the
// count of codes of each length 1..16 and as many symbols.
std::string huffman(int type, int slot, const std::vector<int>& counts, int symbol = 0) {
    std::string body = bytes({type << 4 | slot});
    int codes = 0;
    for (int count : counts) {
        body.push_back(static_cast<char>(count));
        codes += count;
    }
    body.resize(17, '\0');
    body += std::string(static_cast<size_t>(codes), static_cast<char>(symbol));
    std::string out = bytes({0xFF, 0xC4});
    out += be16(static_cast<uint32_t>(body.size() + 2));
    return out + body;
}

// --- PSD, TGA, BMP, HDR, DDS ---

std::string psdHeader(uint32_t width, uint32_t height, int channels, int compression, uint32_t modeLength = 0,
                      uint32_t resourcesLength = 0) {
    std::string out = "8BPS";
    out += be16(1);
    out += std::string(6, '\0');
    out += be16(static_cast<uint32_t>(channels));
    out += be32(height);
    out += be32(width);
    out += be16(8);
    out += be16(3);
    out += be32(modeLength);
    out += be32(resourcesLength);
    out += be32(0);
    out += be16(static_cast<uint32_t>(compression));
    return out;
}

std::string tgaHeader(int type, uint32_t width, uint32_t height, int bits, int mapped = 0, uint32_t mapLength = 0,
                      int mapBits = 0, int descriptor = 0) {
    std::string out = bytes({0, mapped, type});
    out += le16(0);
    out += le16(mapLength);
    out.push_back(static_cast<char>(mapBits));
    out += le32(0);
    out += le16(width);
    out += le16(height);
    return out + bytes({bits, descriptor});
}

// A BMP with the 40-byte header, bits a pixel as given, no compression.
std::string bmpHeader(uint32_t width, int32_t height, int bits, uint32_t pixelBytes) {
    std::string out = "BM";
    out += le32(54 + pixelBytes);
    out += le32(0);
    out += le32(54);
    out += le32(40);
    out += le32(width);
    out += le32(static_cast<uint32_t>(height));
    out += le16(1);
    out += le16(static_cast<uint32_t>(bits));
    out += le32(0);
    out += le32(pixelBytes);
    return out + std::string(16, '\0');
}

std::string hdr(const std::string& size, const std::string& pixels) {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + size + "\n" + pixels;
}

// An uncompressed 32-bit DDS header.
std::string ddsHeader(uint32_t width, uint32_t height) {
    std::string out = "DDS ";
    out += le32(124);
    out += le32(0x1 | 0x2 | 0x4 | 0x1000);
    out += le32(height);
    out += le32(width);
    out += le32(width * 4);
    out += le32(0);
    out += le32(0);
    out += std::string(44, '\0');
    out += le32(32);
    out += le32(0x40 | 0x1);
    out += le32(0);
    out += le32(32);
    out += le32(0xFF0000);
    out += le32(0xFF00);
    out += le32(0xFF);
    out += le32(0xFF000000);
    out += le32(0x1000);
    return out + std::string(16, '\0');
}

// A JPEG of 8 blocks whose DC difference is the largest in each, with a
// quantizer of 65535: the decoder's sum of them times it passes an int.
std::string jpegDcSumPastAnInt() {
    std::string out = bytes({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x83, 0x10}) + std::string(128, '\xFF');
    out += huffman(0, 0, {1}, 15) + huffman(1, 0, {1}, 0);
    out += bytes({0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, 64, 1, 1, 0x11, 0});
    out += bytes({0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0});
    // Each block: the DC code 0, fifteen 1 bits (+32767), the AC code 0 (end of block).
    std::string bits;
    for (int block = 0; block < 8; ++block)
        bits += "0" + std::string(15, '1') + "0";
    bits.resize((bits.size() + 7) / 8 * 8, '1');
    for (size_t i = 0; i < bits.size(); i += 8) {
        const int byte = std::stoi(bits.substr(i, 8), nullptr, 2);
        out.push_back(static_cast<char>(byte));
        if (byte == 0xFF)
            out.push_back('\0');
    }
    return out + bytes({0xFF, 0xD9});
}

const char* const DAMAGED = "Picture data damaged";
// Not refused by the check: decoded, or refused by the decoder itself.
const char* const NOT_BY_CHECK = "";

struct Damaged {
    const char* name;
    std::string data;
    std::string refusal;
};

std::vector<Damaged> damagedPictures() {
    const std::string dc = huffman(0, 0, {1}, 0);
    const std::string ac = huffman(1, 0, {1}, 0);
    const std::string pngRaw = zlibStream(rgbaRows(3, 2));
    const std::string png = pngWithData(3, 2, {pngRaw});
    std::string tgaPixels;
    for (int i = 0; i < 8 * 8 * 4; ++i)
        tgaPixels.push_back(static_cast<char>(i * 37 + 11));
    const std::string tga = tgaHeader(2, 8, 8, 32) + tgaPixels;
    return {
        // What overran the older decoder.
        {"PSD 1 x 1 whose run-length data hold a literal run of 128",
         psdHeader(1, 1, 3, 1) + std::string(6, '\0') + bytes({0x7F}) + std::string(128, '\x55'), NOT_BY_CHECK},
        {"PSD colour-mode data of 0x80000000 bytes", psdHeader(1, 1, 3, 0, 0x80000000u) + std::string(3, '\x10'),
         NOT_BY_CHECK},
        {"PSD image resources of 0xFFFFFFC0 bytes", psdHeader(1, 1, 3, 0, 0, 0xFFFFFFC0u) + std::string(3, '\x10'),
         NOT_BY_CHECK},
        {"JPEG Huffman table of 16 x 255 codes", jpeg(huffman(0, 0, std::vector<int>(16, 255)) + ac, 0x00), DAMAGED},
        {"JPEG Huffman table of 257 codes", jpeg(huffman(1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 257 - 255, 255}) + dc, 0x00),
         DAMAGED},
        {"JPEG Huffman table of 256 codes", jpeg(huffman(1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 255}) + dc, 0x00),
         NOT_BY_CHECK},
        {"JPEG cut before the length of the segment after its frame",
         bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xFF, 0xC4}), NOT_BY_CHECK},
        {"JPEG DC category 20", jpeg(huffman(0, 0, {1}, 20) + ac, 0x00), NOT_BY_CHECK},
        // Cut short: the decoder fills only the pixels the file holds.
        {"TGA 8 x 8 of 32 bits, uncompressed, cut to 184 bytes", tga.substr(0, 184), NOT_BY_CHECK},
        {"TGA 8 x 8 of 32 bits, uncompressed, top row first, cut to 100 bytes",
         tgaHeader(2, 8, 8, 32, 0, 0, 0, 0x28) + tgaPixels.substr(0, 82), NOT_BY_CHECK},
        {"TGA 8 x 8 of 24 bits, uncompressed, cut to 120 bytes", tgaHeader(2, 8, 8, 24) + tgaPixels.substr(0, 102),
         NOT_BY_CHECK},
        {"TGA 8 x 8 grey, uncompressed, cut to 40 bytes", tgaHeader(3, 8, 8, 8) + tgaPixels.substr(0, 22),
         NOT_BY_CHECK},
        {"TGA 8 x 8 of 32 bits, run-length coded, cut after one run",
         tgaHeader(10, 8, 8, 32) + bytes({0x83, 1, 2, 3, 4}), NOT_BY_CHECK},
        {"BMP 8 x 8 of 32 bits cut to half its pixels", bmpHeader(8, 8, 32, 256) + tgaPixels.substr(0, 128),
         NOT_BY_CHECK},
        {"PSD 8 x 8 of 4 channels, raw, cut in its second channel", psdHeader(8, 8, 4, 0) + tgaPixels.substr(0, 100),
         NOT_BY_CHECK},
        {"TGA colour map of 0 entries", tgaHeader(1, 2, 2, 8, 1, 0, 24) + std::string(4, '\0'), NOT_BY_CHECK},
        {"TGA colour map of one 15-bit entry", tgaHeader(1, 2, 2, 8, 1, 1, 15) + std::string(2 + 4, '\x01'),
         NOT_BY_CHECK},
        // What the decoder in use mishandles.
        {"JPEG whose DC sum times its quantizer passes an int", jpegDcSumPastAnInt(), NOT_BY_CHECK},
        // The standard gives tables for slots 0 and 1 alone.
        {"JPEG scan of an AC table of slot 3 never defined", jpeg(dc, 0x03), DAMAGED},
        {"JPEG scan of a DC table of slot 2 never defined", jpeg(ac + dc, 0x20), DAMAGED},
        {"JPEG scan of a standard AC table never defined", jpeg(dc, 0x01), NOT_BY_CHECK},
        {"JPEG scan of a standard DC table never defined", jpeg(ac, 0x10), NOT_BY_CHECK},
        {"JPEG scan of no Huffman table defined at all", jpeg("", 0x11), NOT_BY_CHECK},
        {"JPEG Huffman tables before the frame, the scan's defined", jpeg(dc + ac, 0x00), NOT_BY_CHECK},
        {"JPEG Huffman table after the scan that needs it",
         jpeg(huffman(0, 2, {1}), 0x22, huffman(1, 2, {1}) + std::string(8, '\0')), DAMAGED},
        {"JPEG Huffman table after the scan that needs the standard one",
         jpeg(dc, 0x00, huffman(1, 0, {1}) + std::string(8, '\0')), NOT_BY_CHECK},
        {"JPEG progressive first DC scan, no AC table at all", jpeg(dc, 0x03, std::string(8, '\0'), 0xC2), NOT_BY_CHECK},
        {"JPEG progressive AC scan of a table never defined", jpeg(dc, 0x03, std::string(8, '\0'), 0xC2, 1), DAMAGED},
        {"JPEG progressive AC scan of a standard table never defined", jpeg(dc, 0x00, std::string(8, '\0'), 0xC2, 1),
         NOT_BY_CHECK},
        {"PNG whose every data chunk is empty", pngWithData(3, 2, {"", ""}), NOT_BY_CHECK},
        {"PNG cut in the checksum of an empty first data chunk",
         pngHeader(3, 2) + chunk("IDAT", "").substr(0, 11), NOT_BY_CHECK},
        {"PNG with an empty data chunk after the first", pngWithData(3, 2, {pngRaw, ""}), NOT_BY_CHECK},
        {"PNG cut inside its data chunk", png.substr(0, png.size() - 20), NOT_BY_CHECK},
        {"PNG cut inside its header chunk", png.substr(0, 8 + 12), NOT_BY_CHECK},
        {"PNG chunk claiming 2 GB", png.substr(0, 33) + bytes({0x7F, 0, 0, 0}) + "IDAT" + std::string(64, '\0'),
         NOT_BY_CHECK},
        {"PNG ancillary chunk of 3 GB cut in its header", png.substr(0, png.size() - 12) + bytes({0xC0, 0, 0, 0}) + "ab",
         NOT_BY_CHECK},
        {"PNG data inflating to more than its rows", pngWithData(3, 2, {zlibStream(rgbaRows(3, 200))}), NOT_BY_CHECK},
        {"PNG data that never end their stream", pngWithData(3, 2, {pngRaw.substr(0, pngRaw.size() - 6)}),
         NOT_BY_CHECK},
        {"HDR run-length row whose data end", hdr("-Y 2 +X 16", bytes({2, 2, 0, 16, 0x90, 1, 0x88})),
         "Picture data cut short: 53 bytes, 54 needed"},
        {"HDR zero count at the end", hdr("-Y 1 +X 16", bytes({2, 2, 0, 16, 0})),
         "Picture data cut short: 51 bytes, 52 needed"},
        {"HDR zero counts inside a row", hdr("-Y 1 +X 8", bytes({2, 2, 0, 8, 0, 0, 0x88, 1, 0x88, 2, 0x88, 3, 0x88, 4})),
         NOT_BY_CHECK},
        {"HDR plain pixels cut short", hdr("-Y 4 +X 4", std::string(20, 'A')),
         "Picture data cut short: 65 bytes, 109 needed"},
        {"HDR 0 x 5", hdr("-Y 5 +X 0", ""), "Picture has no pixels: 0x5 px"},
        {"BMP of 905969666 x 0 px", bmpHeader(905969666, 0, 24, 0), "Picture has no pixels: 905969666x0 px"},
        {"PSD 0 x 3", psdHeader(0, 3, 3, 0), "Picture has no pixels: 0x3 px"},
        {"DDS 0 x 4", ddsHeader(0, 4) + std::string(64, '\0'), "Picture has no pixels: 0x4 px"},
    };
}

// Leaves free blocks of every size up to 1 KiB full of the byte: glibc
// keeps seven of each such size and hands them out again as they are, so
// the small blocks a decoder takes next hold it (the pixels of an 8 x 8
// picture take 256 bytes).
void leaveFreeBlocksHolding(unsigned char byte) {
    // Through a volatile pointer: stores into memory freed at once are
    // otherwise dropped.
    static void* (*volatile fill)(void*, int, size_t) = std::memset;
    std::vector<void*> blocks;
    for (size_t size = 16; size <= 1024; size += 16)
        for (int copy = 0; copy < 7; ++copy)
            blocks.push_back(fill(std::malloc(size), byte, size));
    for (void* block : blocks)
        std::free(block);
}

// The decoder's reason, or the size and pixels it decoded.
std::string decoded(const std::string& data) {
    Engine::Graphics::DecodedPicture picture =
        Engine::Graphics::decodePicture(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (!picture.pixels)
        return picture.failure;
    std::string out = fmt::format("{}x{}:", picture.width, picture.height);
    out.append(reinterpret_cast<const char*>(picture.pixels), size_t(picture.width) * size_t(picture.height) * 4);
    Engine::Graphics::freePicturePixels(picture.pixels);
    return out;
}

// The same after the heap's small free blocks were left full of the byte.
std::string decodedOverHeapOf(unsigned char byte, const std::string& data) {
    leaveFreeBlocksHolding(byte);
    return decoded(data);
}

class PictureDecodeTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(BitmapManager::getInstance().getItems().empty()); }

    // Loads the data as the game loads a picture file.
    BitmapPtr load(const std::string& data) {
        dir.write("picture.png", data);
        return BitmapPtr(dir.file("picture.png"));
    }

    TempDir dir;
};

TEST_F(PictureDecodeTest, DamagedPicturesAreRefusedOrDecodedWithoutHarm) {
    const long before = TestSupport::peakMiB();
    for (const Damaged& c : damagedPictures()) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        BitmapPtr bitmap = load(c.data);
        const std::string failure =
            fmt::format("FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki \"{}\"\n\terr: ",
                        dir.file("picture.png"));
        if (!c.refusal.empty()) {
            EXPECT_EQ(bitmap.get(), nullptr);
            EXPECT_TRUE(log.contains(failure + c.refusal + "\n")) << log.text();
        } else if (bitmap.get()) {
            EXPECT_GT(bitmap->getW() * bitmap->getH(), 0);
        } else {
            EXPECT_TRUE(log.contains(failure)) << log.text();
            EXPECT_FALSE(log.contains(failure + "Picture")) << log.text();
        }
        // What the file lacks is never what the heap held before.
        EXPECT_EQ(decodedOverHeapOf(0xAA, c.data), decodedOverHeapOf(0x55, c.data));
    }
    // A decode writes what it works out into its pixels, so the peak bounds
    // its work; a decoder that loops without end hangs the test until its
    // runner's timeout.
    EXPECT_LT(TestSupport::peakMiB() - before, 64);
}

TEST_F(PictureDecodeTest, PartlyTransparentPsdDecodes) {
    // The decoder lifts the white matte off these pixels through a float that
    // may fall outside a byte: no refusal for it, and defined bytes.
    std::string planes;
    for (int channel = 0; channel < 4; ++channel)
        planes += channel == 3 ? bytes({0x20, 0x80, 0xFF, 0x00}) : bytes({0x00, 0x40, 0xC0, 0xFF});
    LogCapture log;
    BitmapPtr bitmap = load(psdHeader(4, 1, 4, 0) + planes);
    ASSERT_NE(bitmap.get(), nullptr) << log.text();
    EXPECT_EQ(bitmap->getW(), 4);
    const unsigned char* pixels = static_cast<const unsigned char*>(bitmap->getPixels());
    EXPECT_EQ(pixels[3], 0x20);
    EXPECT_EQ(pixels[15], 0x00);
}

// A 1-row PSD of the given channel planes, stored raw or run-length coded
// (one literal run a row).
std::string psdRow(const std::vector<std::string>& planes, bool runLength) {
    const uint32_t width = static_cast<uint32_t>(planes[0].size());
    std::string out = psdHeader(width, 1, static_cast<int>(planes.size()), runLength ? 1 : 0);
    if (runLength) {
        for (size_t channel = 0; channel < planes.size(); ++channel)
            out += be16(width + 1);
        for (const std::string& plane : planes)
            out += static_cast<char>(width - 1) + plane;
        return out;
    }
    for (const std::string& plane : planes)
        out += plane;
    return out;
}

TEST_F(PictureDecodeTest, PartlyTransparentPsdColoursComeOffTheWhiteMatteHeldToAByte) {
    // Pixel 0: stored plainly, dark and partly transparent, as other writers
    // store it; lifted off white it falls below 0, and the decoder's cast
    // wrapped it into 150,207,150. Pixel 1: 200,100,0 at alpha 128 matted on
    // white, as Photoshop stores it. Pixels 2 and 3: opaque and clear, kept.
    const std::vector<std::string> planes = {
        bytes({100, 227, 10, 40}), bytes({50, 177, 20, 50}), bytes({100, 127, 30, 60}), bytes({64, 128, 255, 0})};
    const unsigned char expected[4][4] = {{0, 0, 0, 64}, {200, 100, 0, 128}, {10, 20, 30, 255}, {40, 50, 60, 0}};
    std::vector<std::string> fiveChannels = planes;
    fiveChannels.push_back(bytes({1, 2, 3, 4}));
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"raw", psdRow(planes, false)},
        {"run-length", psdRow(planes, true)},
        {"run-length, a fifth channel", psdRow(fiveChannels, true)},
        {"raw, a fifth channel", psdRow(fiveChannels, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        BitmapPtr bitmap = load(c.data);
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        ASSERT_EQ(bitmap->getW(), 4);
        const unsigned char* pixels = static_cast<const unsigned char*>(bitmap->getPixels());
        for (int i = 0; i < 4; ++i)
            for (int channel = 0; channel < 4; ++channel)
                // The matted colours were rounded once when stored.
                EXPECT_NEAR(pixels[i * 4 + channel], expected[i][channel], 1) << i << " " << channel;
    }
}

TEST_F(PictureDecodeTest, DataInflatingFarPastThePictureAreRefusedWithinBoundedMemory) {
    // A 1 x 1 PNG whose data inflate to 576 MiB of zeros: the decoder grows
    // its buffer for them, now only up to its bound.
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 1), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string packed;
    std::vector<unsigned char> out(1 << 16);
    constexpr int BLOCKS = 576;
    for (int block = 0; block < BLOCKS; ++block) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, block == BLOCKS - 1 ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const long before = TestSupport::peakMiB();
    LogCapture log;
    BitmapPtr bitmap = load(pngWithData(1, 1, {packed}));
    EXPECT_EQ(bitmap.get(), nullptr);
    EXPECT_TRUE(log.contains("err: Out of memory")) << log.text();
    // The bound is 512 MiB, and growing to it briefly holds the half before.
    EXPECT_LT(TestSupport::peakMiB() - before, 800);
}

// --- valid pictures ---

constexpr int SOURCE_W = 37;
constexpr int SOURCE_H = 23;

// Varied colours, and an alpha that runs from opaque to clear across rows.
std::vector<TestSupport::Rgba> sourcePixels() {
    std::vector<TestSupport::Rgba> pixels;
    for (int y = 0; y < SOURCE_H; ++y)
        for (int x = 0; x < SOURCE_W; ++x) {
            const uint32_t r = (x * 7 + y * 3) & 0xFF;
            const uint32_t g = (x * y * 5 + 40) & 0xFF;
            const uint32_t b = (255 - x * 6) & 0xFF;
            const uint32_t a = 255 - static_cast<uint32_t>(y * 255 / (SOURCE_H - 1));
            pixels.push_back(r << 24 | g << 16 | b << 8 | a);
        }
    return pixels;
}

std::string shell(const std::string& command) {
    return command + " >/dev/null 2>&1";
}

struct Variant {
    const char* file;
    const char* options; // convert's, between the source and the output
    // COLOURS: the same but for alpha, which the older decoder left 0 in
    // uncompressed PSDs without it.
    enum Compare { SAME, WITHIN_ONE, COLOURS, ANY } compare;
    bool exactToSource; // the source's pixels, alpha included
};

const Variant VARIANTS[] = {
    {"rgba8.png", "-depth 8", Variant::SAME, true},
    {"rgb8.png", "-alpha off -depth 8", Variant::SAME, false},
    {"grey8.png", "-colorspace gray -alpha off -depth 8", Variant::SAME, false},
    {"greyalpha8.png", "-colorspace gray -depth 8 -define png:color-type=4", Variant::SAME, false},
    {"palette8.png", "-alpha off -colors 200 PNG8:", Variant::SAME, false},
    {"rgba16.png", "-depth 16", Variant::SAME, true},
    {"rgb16.png", "-alpha off -depth 16", Variant::SAME, false},
    {"grey1.png", "-alpha off -colorspace gray -depth 1 -define png:bit-depth=1 -define png:color-type=0",
     Variant::SAME, false},
    {"grey2.png", "-alpha off -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0",
     Variant::SAME, false},
    {"grey4.png", "-alpha off -colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0",
     Variant::SAME, false},
    {"palette4.png", "-alpha off -colors 16 -define png:bit-depth=4 PNG8:", Variant::SAME, false},
    {"interlaced-rgba8.png", "-interlace PNG -depth 8", Variant::SAME, true},
    {"interlaced-rgba16.png", "-interlace PNG -depth 16", Variant::SAME, true},
    {"q75.jpg", "-alpha off -quality 75", Variant::WITHIN_ONE, false},
    {"q100.jpg", "-alpha off -quality 100", Variant::WITHIN_ONE, false},
    {"420.jpg", "-alpha off -sampling-factor 2x2", Variant::WITHIN_ONE, false},
    {"422.jpg", "-alpha off -sampling-factor 2x1", Variant::WITHIN_ONE, false},
    {"restart.jpg", "-alpha off -define jpeg:restart-interval=1", Variant::WITHIN_ONE, false},
    {"grey.jpg", "-alpha off -colorspace gray", Variant::WITHIN_ONE, false},
    {"progressive.jpg", "-alpha off -interlace JPEG", Variant::WITHIN_ONE, false},
    {"cmyk.jpg", "-alpha off -colorspace CMYK", Variant::ANY, false},
    {"24.bmp", "-alpha off BMP3:", Variant::SAME, false},
    {"palette4.bmp", "-alpha off -colors 16 -type palette BMP3:", Variant::SAME, false},
    {"1bit.bmp", "-alpha off -monochrome BMP3:", Variant::SAME, false},
    {"32v3.bmp", "BMP3:", Variant::ANY, false},
    {"32v5.bmp", "", Variant::ANY, true},
    {"565.bmp", "-alpha off -define bmp:subtype=RGB565", Variant::ANY, false},
    {"rgb.psd", "-alpha off -depth 8", Variant::SAME, false},
    {"rgb-raw.psd", "-alpha off -depth 8 -compress none", Variant::COLOURS, false},
    {"rgba.psd", "-depth 8", Variant::ANY, false},
    {"rgba16-raw.psd", "-depth 16 -compress none", Variant::ANY, false},
    // The merged picture first, the layers after it.
    {"layered-rgb.psd", "-alpha off -depth 8 \\( +clone -flip \\) \\( +clone -flop \\)", Variant::SAME, false},
    {"layered-rgb-raw.psd", "-alpha off -depth 8 -compress none \\( +clone -flip \\) \\( +clone -flop \\)",
     Variant::COLOURS, false},
    {"layered-rgba.psd", "-depth 8 \\( +clone -flip \\) \\( +clone -flop \\)", Variant::ANY, false},
    {"24.tga", "-alpha off -compress none", Variant::SAME, false},
    {"32.tga", "-compress none", Variant::SAME, false},
    {"24-rle.tga", "-alpha off -compress RLE", Variant::SAME, false},
    {"32-rle.tga", "-compress RLE", Variant::SAME, false},
    {"palette.tga", "-alpha off -colors 200 -type palette", Variant::SAME, false},
    {"palette-rle.tga", "-alpha off -colors 200 -type palette -compress RLE", Variant::SAME, false},
    {"grey.tga", "-alpha off -colorspace gray -compress none", Variant::SAME, false},
    {"grey-rle.tga", "-alpha off -colorspace gray -compress RLE", Variant::SAME, false},
    {"rle.hdr", "-alpha off", Variant::SAME, false},
    {"flat.hdr", "-alpha off -resize 6x5!", Variant::SAME, false},
    {"none.dds", "-define dds:compression=none -define dds:mipmaps=0", Variant::SAME, true},
    {"rgb.dds", "-alpha off -define dds:compression=none -define dds:mipmaps=0", Variant::SAME, false},
    {"dxt1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0", Variant::SAME, false},
    {"dxt3.dds", "-define dds:compression=dxt3 -define dds:mipmaps=0", Variant::SAME, false},
    {"dxt5-mipmaps.dds", "-define dds:compression=dxt5", Variant::SAME, false},
};

// The older decoder's reading of the file, for comparison; null when it refuses it.
unsigned char* olderDecoding(const std::string& data, int& width, int& height) {
    int channels = 0;
    return SOIL_load_image_from_memory(reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()), &width, &height, &channels, SOIL_LOAD_RGBA);
}

int largestDifference(const unsigned char* a, const unsigned char* b, size_t count, bool withAlpha = true) {
    int largest = 0;
    for (size_t i = 0; i < count; ++i)
        if (withAlpha || i % 4 != 3)
            largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST_F(PictureDecodeTest, ValidPicturesOfEveryFormatDecodeAsTheOlderDecoderDid) {
    ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick's convert is needed";
    const std::vector<unsigned char> source = TestSupport::rgbaBytes(sourcePixels());
    dir.write("source.png", TestSupport::makePng(SOURCE_W, SOURCE_H, sourcePixels()));
    for (const Variant& v : VARIANTS) {
        SCOPED_TRACE(v.file);
        const std::string options = v.options;
        // A trailing "FORMAT:" names the output's format.
        const bool prefixed = !options.empty() && options.back() == ':';
        const size_t split = prefixed ? options.find_last_of(' ') + 1 : options.size();
        const std::string command = fmt::format("convert '{}' {} '{}{}'", dir.file("source.png"),
                                                options.substr(0, split), options.substr(split), dir.file(v.file));
        ASSERT_EQ(std::system(shell(command).c_str()), 0) << command;
        const std::string data = TestSupport::readFile(dir.file(v.file));
        LogCapture log;
        BitmapPtr bitmap(dir.file(v.file));
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        const unsigned char* pixels = static_cast<const unsigned char*>(bitmap->getPixels());
        const size_t count = static_cast<size_t>(bitmap->getW()) * bitmap->getH() * 4;
        if (v.exactToSource) {
            ASSERT_EQ(count, source.size());
            EXPECT_EQ(std::memcmp(pixels, source.data(), count), 0);
        }
        int width = 0;
        int height = 0;
        unsigned char* older = olderDecoding(data, width, height);
        if (older) {
            EXPECT_EQ(bitmap->getW(), width);
            EXPECT_EQ(bitmap->getH(), height);
            if (v.compare != Variant::ANY && bitmap->getW() == width && bitmap->getH() == height) {
                EXPECT_LE(largestDifference(pixels, older, count, v.compare != Variant::COLOURS),
                          v.compare == Variant::WITHIN_ONE ? 1 : 0);
            }
            SOIL_free_image_data(older);
        }
    }
}

// A BMP of the source with the 56-byte header and the given bit-field masks
// (red, green, blue, alpha), bottom row first unless topFirst.
std::string bmpV3(int bits, const uint32_t (&masks)[4], bool topFirst = false) {
    const std::vector<TestSupport::Rgba> source = sourcePixels();
    std::string pixels;
    for (int row = 0; row < SOURCE_H; ++row) {
        const int y = topFirst ? row : SOURCE_H - 1 - row;
        for (int x = 0; x < SOURCE_W; ++x) {
            const uint32_t rgba = source[static_cast<size_t>(y * SOURCE_W + x)];
            uint32_t value = 0;
            for (int channel = 0; channel < 4; ++channel) {
                const uint32_t mask = masks[channel];
                if (!mask)
                    continue;
                const int low = __builtin_ctz(mask);
                const int width = __builtin_popcount(mask);
                const uint32_t sample = (rgba >> (24 - 8 * channel)) & 0xFF;
                value |= ((sample >> (8 - width)) << low) & mask;
            }
            pixels += bits == 32 ? le32(value) : le16(value);
        }
        pixels.resize((pixels.size() + 3) / 4 * 4, '\0');
    }
    std::string out = "BM";
    out += le32(static_cast<uint32_t>(70 + pixels.size()));
    out += le32(0);
    out += le32(70);
    out += le32(56);
    out += le32(SOURCE_W);
    out += le32(static_cast<uint32_t>(topFirst ? -SOURCE_H : SOURCE_H));
    out += le16(1);
    out += le16(static_cast<uint32_t>(bits));
    out += le32(3); // bit fields
    out += le32(static_cast<uint32_t>(pixels.size()));
    out += le32(2835) + le32(2835) + le32(0) + le32(0);
    for (uint32_t mask : masks)
        out += le32(mask);
    return out + pixels;
}

// The source as 8-bit RGBA rows of a PNG, each behind its filter byte.
std::string sourceRows() {
    std::string raw;
    const std::vector<unsigned char> source = TestSupport::rgbaBytes(sourcePixels());
    for (int y = 0; y < SOURCE_H; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(source.data()) + y * SOURCE_W * 4, SOURCE_W * 4);
    }
    return raw;
}

TEST_F(PictureDecodeTest, ValidPicturesTheDecoderMisreadsLoadAsTheyAre) {
    const std::vector<unsigned char> source = TestSupport::rgbaBytes(sourcePixels());
    const std::string packed = zlibStream(sourceRows());
    struct Valid {
        const char* name;
        std::string data;
        bool opaque; // the source's colours with alpha 255
        int precision; // bits a channel
    };
    const Valid cases[] = {
        {"BMP 56-byte header, 32-bit BGRA masks", bmpV3(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), false, 8},
        {"BMP 56-byte header, 32-bit RGBA masks", bmpV3(32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}), false, 8},
        {"BMP 56-byte header, 32-bit, top row first", bmpV3(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true), false,
         8},
        {"BMP 56-byte header, 32-bit without alpha", bmpV3(32, {0xFF0000, 0xFF00, 0xFF, 0}), true, 8},
        {"BMP 56-byte header, 16-bit 5-5-5 and 1 alpha bit", bmpV3(16, {0x7C00, 0x3E0, 0x1F, 0x8000}), false, 5},
        {"PNG whose first data chunk is empty", pngWithData(SOURCE_W, SOURCE_H, {"", packed}), false, 8},
        {"PNG of two empty data chunks before the data, which span two",
         pngWithData(SOURCE_W, SOURCE_H, {"", "", packed.substr(0, 10), packed.substr(10)}), false, 8},
    };
    for (const Valid& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        BitmapPtr bitmap = load(c.data);
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        ASSERT_EQ(bitmap->getW(), SOURCE_W);
        ASSERT_EQ(bitmap->getH(), SOURCE_H);
        const unsigned char* pixels = static_cast<const unsigned char*>(bitmap->getPixels());
        // Fewer bits are widened by repeating their top bits.
        const int tolerance = (1 << (8 - c.precision)) - 1;
        int largest = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            const bool alpha = i % 4 == 3;
            if (alpha && c.precision < 8)
                EXPECT_EQ(pixels[i], source[i] >= 128 ? 255 : 0) << i;
            else
                largest = std::max(largest, std::abs(pixels[i] - ((alpha && c.opaque) ? 255 : source[i])));
        }
        EXPECT_LE(largest, tolerance);
        // The older decoder took these files too, at the same size.
        int width = 0;
        int height = 0;
        unsigned char* older = olderDecoding(c.data, width, height);
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(width, SOURCE_W);
        EXPECT_EQ(height, SOURCE_H);
        SOIL_free_image_data(older);
    }
}

// The JPEG without its Huffman table segments, as a Motion-JPEG frame.
std::string withoutHuffmanTables(const std::string& jpeg) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(jpeg[i]); };
    std::string out = jpeg.substr(0, 2);
    size_t pos = 2;
    // Segments up to the first scan: the marker, then a 16-bit length.
    while (pos + 4 <= jpeg.size() && byte(pos + 1) != 0xDA) {
        const size_t length = 2 + (byte(pos + 2) << 8 | byte(pos + 3));
        if (byte(pos + 1) != 0xC4)
            out += jpeg.substr(pos, length);
        pos += length;
    }
    return out + jpeg.substr(pos);
}

TEST_F(PictureDecodeTest, MotionJpegFramesLoadWithTheStandardHuffmanTables) {
    ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick's convert is needed";
    dir.write("source.png", TestSupport::makePng(SOURCE_W, SOURCE_H, sourcePixels()));
    // Baseline JPEGs that libjpeg codes with the standard Huffman tables.
    const auto made = [&](const char* options) {
        const std::string command =
            fmt::format("convert '{}' -alpha off -define jpeg:optimize-coding=false {} '{}'", dir.file("source.png"),
                        options, dir.file("original.jpg"));
        EXPECT_EQ(std::system(shell(command).c_str()), 0) << command;
        return TestSupport::readFile(dir.file("original.jpg"));
    };
    const struct {
        const char* name;
        const char* options;
        const char* beforeFrame; // fill bytes before the start marker
    } cases[] = {
        {"colours subsampled", "-sampling-factor 2x2 -quality 75", ""},
        {"colours in full", "-sampling-factor 1x1 -quality 95", ""},
        {"grey", "-colorspace gray", ""},
        {"restart markers", "-define jpeg:restart-interval=1", ""},
        {"a fill byte before the start marker", "", "\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = made(c.options);
        const std::string frame = c.beforeFrame + withoutHuffmanTables(original);
        ASSERT_LT(frame.size(), original.size() - std::strlen(c.beforeFrame));
        LogCapture log;
        BitmapPtr bitmap = load(frame);
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        const std::string pixels(static_cast<const char*>(bitmap->getPixels()),
                                 size_t(bitmap->getW()) * size_t(bitmap->getH()) * 4);
        EXPECT_EQ(fmt::format("{}x{}:", bitmap->getW(), bitmap->getH()) + pixels, decoded(original));
    }
}

// --- the largest pictures ---

constexpr uint32_t SIDE = 4096;

// Pixel i of a 16 Mpx picture: bytes that vary from pixel to pixel.
unsigned char sample(uint64_t i, int channel) {
    return static_cast<unsigned char>((i * 2654435761u >> (8 * channel)) & 0xFF);
}

// Every pixel as blue, green, red and alpha bytes, after the header.
std::string withBgraPixels(std::string header) {
    const uint64_t pixels = uint64_t(SIDE) * SIDE;
    const size_t start = header.size();
    header.resize(start + pixels * 4);
    char* out = &header[start];
    for (uint64_t i = 0; i < pixels; ++i) {
        *out++ = static_cast<char>(sample(i, 2));
        *out++ = static_cast<char>(sample(i, 1));
        *out++ = static_cast<char>(sample(i, 0));
        *out++ = static_cast<char>(sample(i, 3));
    }
    return header;
}

std::string bigTga() {
    return withBgraPixels(tgaHeader(2, SIDE, SIDE, 32, 0, 0, 0, 0x28));
}

std::string bigBmp() {
    return withBgraPixels(bmpHeader(SIDE, -static_cast<int32_t>(SIDE), 32, SIDE * SIDE * 4));
}

std::string bigPsd() {
    std::string out = psdHeader(SIDE, SIDE, 4, 0);
    out.reserve(out.size() + uint64_t(SIDE) * SIDE * 4);
    for (int channel = 0; channel < 4; ++channel)
        for (uint64_t i = 0; i < uint64_t(SIDE) * SIDE; ++i)
            out.push_back(static_cast<char>(channel == 3 ? 0xFF : sample(i, channel)));
    return out;
}

std::string bigDds() {
    return withBgraPixels(ddsHeader(SIDE, SIDE));
}

// Plain pixels: the first is no run-length row's start, so all are read as plain.
std::string bigHdr() {
    std::string out = hdr(fmt::format("-Y {} +X {}", SIDE, SIDE), "");
    out.reserve(out.size() + uint64_t(SIDE) * SIDE * 4);
    for (uint64_t i = 0; i < uint64_t(SIDE) * SIDE; ++i) {
        out.push_back(static_cast<char>(0x80 | sample(i, 0)));
        out.push_back(static_cast<char>(sample(i, 1)));
        out.push_back(static_cast<char>(sample(i, 2)));
        out.push_back('\x80');
    }
    return out;
}

// 16-bit RGBA stored without compression: the largest file of them all.
std::string bigPng() {
    std::string raw;
    raw.reserve(uint64_t(SIDE) * (1 + SIDE * 8));
    for (uint64_t y = 0; y < SIDE; ++y) {
        raw.push_back('\0');
        for (uint64_t x = 0; x < SIDE; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                const unsigned char value = sample(y * SIDE + x, channel);
                raw.push_back(static_cast<char>(value));
                raw.push_back(static_cast<char>(value ^ 0x5A));
            }
    }
    std::string out = pngHeader(SIDE, SIDE, 16, 6) + chunk("IDAT", zlibStream(raw, 0)) + chunk("IEND", "");
    return out;
}

TEST_F(PictureDecodeTest, PicturesOfSixteenMegapixelsLoadInEveryFormat) {
    ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick's convert is needed";
    struct Big {
        const char* file;
        std::string (*make)();
        bool pixelsKnown; // the picture's own bytes come back as sample()
    } const cases[] = {
        {"big.tga", bigTga, true},   {"big.bmp", bigBmp, true},   {"big.psd", bigPsd, false},
        {"big.dds", bigDds, true},   {"big.hdr", bigHdr, false},  {"big.png", bigPng, true},
        {"big.jpg", nullptr, false},
    };
    for (const Big& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.make) {
            dir.write(c.file, c.make());
        } else {
            const std::string command =
                fmt::format("convert -size {}x{} -seed 5 plasma:fractal -quality 95 '{}'", SIDE, SIDE, dir.file(c.file));
            ASSERT_EQ(std::system(shell(command).c_str()), 0) << command;
        }
        LogCapture log;
        BitmapPtr bitmap(dir.file(c.file));
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        EXPECT_EQ(bitmap->getW(), static_cast<int>(SIDE));
        EXPECT_EQ(bitmap->getH(), static_cast<int>(SIDE));
        if (!c.pixelsKnown)
            continue;
        const unsigned char* pixels = static_cast<const unsigned char*>(bitmap->getPixels());
        for (uint64_t i : {uint64_t(0), uint64_t(SIDE) * SIDE / 2 + 17, uint64_t(SIDE) * SIDE - 1})
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(pixels[i * 4 + channel], sample(i, channel)) << i << " " << channel;
    }
}

// A file of the head, a hole of gap bytes that takes no room on the disk,
// and the tail (not empty: a hole at the end is not written).
void writeSparse(const std::string& path, const std::string& head, uint64_t gap, const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(head.size() + gap));
    out << tail;
}

TEST_F(PictureDecodeTest, PsdLayersBeyondWhatThePictureNeedsAreSkippedUnread) {
    // A 3 x 2 RGB merged picture behind layers that take the file past the
    // bound, as a 2048 x 2048 PSD of 10 layers does (139.5 MB).
    const uint32_t layers = Engine::Graphics::MAX_PICTURE_FILE_BYTES;
    std::string head = psdHeader(3, 2, 3, 0);
    head.resize(head.size() - 6); // the layers' length and the compression
    head += be32(layers);
    const std::string planes = bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180});
    writeSparse(dir.file("layered.psd"), head, layers, be16(0) + planes);
    // And a merged picture that alone passes the bound.
    const uint64_t tooMuch = Engine::Graphics::MAX_PICTURE_FILE_BYTES;
    writeSparse(dir.file("huge.psd"), psdHeader(4096, 4096, 4, 0), tooMuch, "\x01");
    const long before = TestSupport::peakMiB();
    {
        LogCapture log;
        BitmapPtr bitmap(dir.file("layered.psd"));
        ASSERT_NE(bitmap.get(), nullptr) << log.text();
        EXPECT_EQ(bitmap->getW(), 3);
        EXPECT_EQ(bitmap->getH(), 2);
        const unsigned char* pixels = static_cast<const unsigned char*>(bitmap->getPixels());
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(pixels[i * 4 + channel], static_cast<unsigned char>(planes[static_cast<size_t>(channel * 6 + i)]));
            EXPECT_EQ(pixels[i * 4 + 3], 255);
        }
    }
    {
        LogCapture log;
        BitmapPtr bitmap(dir.file("huge.psd"));
        EXPECT_EQ(bitmap.get(), nullptr);
        EXPECT_TRUE(log.contains("jest za duzy")) << log.text();
        EXPECT_TRUE(log.contains("Nie udalo sie wczytac grafiki")) << log.text();
    }
    // Neither file's skipped or refused part was read.
    EXPECT_LT(TestSupport::peakMiB() - before, 64);
}

// An 8 x 16 RGB JPEG coded with arithmetic coding (libjpeg's arith_code).
std::string arithmeticJpeg() {
    const char* const hex =
        "ffd8ffdb0043000302020302020303030304030304050805050404050a070706080c0a0c0c0b0a0b0b0d0e12100d0e11"
        "0e0b0b1016101113141515150c0f171816141812141514ffdb00430103040405040509050509140d0b0d141414141414"
        "1414141414141414141414141414141414141414141414141414141414141414141414141414141414141414ffc90011"
        "080008001003012200021101031101ffcc000a0010100501101105ffda000c03010002110311003f00ff00bb0fa9046f"
        "077921823d63a0c33f33fe97222e496bf9e2b29d471a67dfe023121a25e89fa71701c0ffd9";
    std::string out;
    for (const char* c = hex; c[0] && c[1]; c += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(c, 2), nullptr, 16)));
    return out;
}

std::string decodingFailure(const std::string& data) {
    Engine::Graphics::DecodedPicture picture =
        Engine::Graphics::decodePicture(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    Engine::Graphics::freePicturePixels(picture.pixels);
    return picture.failure;
}

TEST_F(PictureDecodeTest, TheReasonNamesTheFault) {
    ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick's convert is needed";
    dir.write("source.png", TestSupport::makePng(SOURCE_W, SOURCE_H, sourcePixels()));
    const auto made = [&](const char* file, const char* options) {
        const std::string command = fmt::format("convert '{}' {} '{}'", dir.file("source.png"), options, dir.file(file));
        EXPECT_EQ(std::system(shell(command).c_str()), 0) << command;
        return TestSupport::readFile(dir.file(file));
    };
    // Valid files of kinds the decoder does not read: it called them corrupt.
    EXPECT_EQ(decodingFailure(arithmeticJpeg()), "Picture kind not supported: arithmetic-coded JPEG");
    EXPECT_EQ(decodingFailure(made("rle16.psd", "-depth 16 -compress RLE")),
              "Picture kind not supported: 16-bit run-length PSD");
    // Cut JPEGs at every length: the reason is never another format's.
    for (const char* options : {"-quality 75", "-interlace JPEG"}) {
        const std::string jpeg = made("cut.jpg", options);
        for (size_t length = 2; length < jpeg.size(); length += 3) {
            SCOPED_TRACE(fmt::format("{} cut to {} bytes", options, length));
            const std::string failure = decodingFailure(jpeg.substr(0, length));
            EXPECT_EQ(failure.find("PNG"), std::string::npos) << failure;
        }
    }
}

TEST_F(PictureDecodeTest, PictureFilesBeyondWhatTheLimitNeedsAreNotRead) {
    // Sparse: a file one byte over the bound is refused by its size alone.
    const std::string path = dir.file("huge.png");
    dir.write("huge.png", "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(Engine::Graphics::MAX_PICTURE_FILE_BYTES) + 1), 0);
    LogCapture log;
    BitmapPtr bitmap(path);
    EXPECT_EQ(bitmap.get(), nullptr);
    EXPECT_TRUE(log.contains("jest za duzy")) << log.text();
    EXPECT_TRUE(log.contains("Nie udalo sie wczytac grafiki")) << log.text();
}

} // namespace
