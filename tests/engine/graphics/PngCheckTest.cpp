// Damaged PNG files: refused before the image decoder, which would read a cut
// data chunk past the end of its buffer, and inflate picture data that do not
// end as if zeros followed them, for ever.

#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/pngcheck.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

using Engine::Graphics::isCorruptPng;

namespace {

// Writes the value as four bytes, most significant first, which is how PNG stores chunk lengths
// and header fields; for example, 7 becomes 00 00 00 07.
void putBigEndian32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Builds one PNG chunk: the body length, the first four characters of the type, the body, then a
// CRC-32 over type and body only, since the length field is outside the checksum.
std::string chunk(const char* type, const std::string& body) {
    std::string out;
    putBigEndian32(out, static_cast<uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    putBigEndian32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                      static_cast<uInt>(typed.size()))));
    return out;
}

// A picture's raw rows: a filter byte (none) before each row, then varied
// sample bytes, or, sparse, every other one zero.
std::string rawRows(uint32_t width, uint32_t height, uint32_t channels, bool sparse = false) {
    // Each row is one filter byte plus width × channels samples, so the default 7×5 RGBA picture
    // gives 5 × (1 + 28) = 145 bytes.
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (uint32_t i = 0; i < width * channels; ++i)
            raw.push_back(sparse && i % 2 ? '\0' : static_cast<char>((y * 131 + i * 29) & 0xFF));
    }
    return raw;
}

std::string zlibStream(const std::string& raw) {
    // compressBound gives the worst-case output size; compress2 at level 9 lowers size to the
    // bytes it wrote, and the string is then trimmed to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// By default the picture is 7×5 with 8-bit samples, colour type 6 (four samples per pixel by
// channelsOf) and no interlacing.
struct Picture {
    uint32_t width = 7;
    uint32_t height = 5;
    uint8_t depth = 8;
    uint8_t colourType = 6;
    uint8_t interlace = 0;
};

// Colour types 0 and 3 take one sample per pixel, 2 takes three and 4 takes two; every other
// value, including 6, falls to four.
uint32_t channelsOf(uint8_t colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    default:
        return 4;
    }
}

// A PNG of the picture whose one data chunk holds the given stream.
std::string png(const Picture& p, const std::string& stream) {
    // The 13-byte header body holds width, height, depth, colour type, two zero bytes, then the
    // interlace flag.
    std::string header;
    putBigEndian32(header, p.width);
    putBigEndian32(header, p.height);
    header += std::string{static_cast<char>(p.depth), static_cast<char>(p.colourType), 0, 0,
                          static_cast<char>(p.interlace)};
    std::string out = "\x89PNG\r\n\x1A\n";
    out += chunk("IHDR", header);
    // Palette pictures need a palette before the data chunk; this one has 256 three-byte entries,
    // all with the same value.
    if (p.colourType == 3)
        out += chunk("PLTE", std::string(256 * 3, '\x40'));
    out += chunk("IDAT", stream);
    // An empty-bodied end chunk is 12 bytes long, which the tests' offset arithmetic relies on.
    out += chunk("IEND", "");
    return out;
}

std::string png(const Picture& p) {
    // The stream is built from the header's own width, height and channel count, so its inflated
    // size matches what the header promises.
    return png(p, zlibStream(rawRows(p.width, p.height, channelsOf(p.colourType))));
}

bool corrupt(const std::string& data) {
    return isCorruptPng(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// Where the one data chunk of a PNG made by png() starts, and its length.
size_t dataChunkOffset(const std::string& file) {
    // Steps back over the 4-byte length field in front of the type; this assumes the first "IDAT"
    // in the file is that chunk's type.
    return file.find("IDAT") - 4;
}

} // namespace

TEST(PngCheck, ChunksCutInsideTheirDataAreCorrupt) {
    const std::string whole = png(Picture());
    const size_t data = dataChunkOffset(whole);
    // The data chunk's body length is what remains after taking off its own 12 bytes of length,
    // type and CRC and the 12-byte end chunk.
    const size_t dataLength = whole.size() - data - 12 - 12;
    const size_t end = whole.size() - 12;
    // Keeps the data chunk's length and type, then gives only 64 zero bytes of body.
    std::string huge = whole.substr(0, data + 8) + std::string(64, '\0');
    // Setting the top length byte to 0x7F makes the chunk claim at least 0x7F000000 bytes (over
    // two billion), far beyond the 64 that follow.
    huge[data] = '\x7F';
    // By these verdicts, stopping between chunks or inside an 8-byte chunk header is not corrupt,
    // except when a lowercase (ancillary) type declares 0xC0000000 bytes; a body that runs past
    // the end is corrupt.
    struct Case {
        const char* name;
        std::string data;
        bool corrupt;
    } cases[] = {
        {"a whole PNG", whole, false},
        {"without the end chunk's checksum", whole.substr(0, whole.size() - 4), false},
        {"without the end chunk", whole.substr(0, end), false},
        {"cut between the signature and the first chunk", whole.substr(0, 8), false},
        {"cut inside a chunk's header", whole.substr(0, data + 5), false},
        {"cut inside an ancillary chunk's header of 3 GB", whole.substr(0, end) + std::string("\xC0\0\0\0ab", 6), true},
        {"cut inside a critical chunk's header of 3 GB", whole.substr(0, end) + std::string("\xC0\0\0\0AB", 6), false},
        {"cut inside an ancillary chunk's header of 64 bytes", whole.substr(0, end) + std::string("\0\0\0@ab", 6),
         false},
        {"cut inside the header chunk's data", whole.substr(0, 8 + 12), true},
        {"cut inside the data chunk", whole.substr(0, data + 8 + dataLength / 2), true},
        {"cut just before the data chunk's checksum", whole.substr(0, data + 7 + dataLength), true},
        {"a data chunk that claims two gigabytes", huge, true},
        {"empty", "", false},
        {"text", "not a picture, just a line of text", false},
        {"a signature with one byte wrong", "\x89PNG\r\n\x1A\x0B" + whole.substr(8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.corrupt, corrupt(c.data));
    }
    // A null buffer with zero length counts as not corrupt.
    EXPECT_FALSE(isCorruptPng(nullptr, 0));
}

TEST(PngCheck, PictureDataMustBeOneWholeStreamOfTheHeadersSize) {
    Picture grey;
    grey.colourType = 0;
    Picture rgb;
    rgb.colourType = 2;
    Picture palette;
    palette.colourType = 3;
    Picture greyAlpha;
    greyAlpha.colourType = 4;
    Picture wide;
    // Each row of this 300-pixel RGBA picture is 1 + 1200 bytes.
    wide.width = 300;
    wide.height = 2;
    Picture deep;
    deep.depth = 16;
    Picture interlaced;
    interlaced.interlace = 1;
    const Picture rgba;
    // The default RGBA picture's rows, compressed; the damaged streams below are all derived from
    // it.
    const std::string stream = zlibStream(rawRows(rgba.width, rgba.height, 4));
    std::string flipped = stream;
    // Inverts every third byte from index 4 on, leaving the two-byte zlib header intact so the
    // damage shows up only once inflation starts.
    for (size_t i = 4; i < flipped.size(); i += 3)
        flipped[i] = static_cast<char>(~flipped[i]);
    // These verdicts count a stream as corrupt when it inflates to more than the header's size,
    // stops partway or fails to inflate; an empty stream, or one that ends cleanly a row short,
    // passes.
    struct Case {
        const char* name;
        std::string data;
        bool corrupt;
    } cases[] = {
        {"RGBA", png(rgba), false},
        {"grey", png(grey), false},
        {"RGB", png(rgb), false},
        {"palette", png(palette), false},
        {"grey and alpha", png(greyAlpha), false},
        {"wider than the inflater's scratch buffer", png(wide), false},
        {"a stream cut short", png(rgba, stream.substr(0, stream.size() / 2)), true},
        {"a stream with bytes flipped", png(rgba, flipped), true},
        {"a stream of one row too many", png(rgba, zlibStream(rawRows(7, 6, 4))), true},
        // Too little is safe: the decoder counts the rows it got.
        {"a stream of one row too few", png(rgba, zlibStream(rawRows(7, 4, 4))), false},
        {"only a zlib header", png(rgba, stream.substr(0, 2)), true},
        {"no stream at all", png(rgba, ""), false},
        // The decoder refuses these by their header, before any data.
        {"16-bit samples with a broken stream", png(deep, "broken"), false},
        {"interlaced with a broken stream", png(interlaced, "broken"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.corrupt, corrupt(c.data));
    }
}

// Under the address sanitizer the decoder's read past the buffer would show
// here; and the cut stream of a mostly dark picture would keep the decoder
// inflating for ever, as the zeros it reads past the end make it write zeros.
TEST(PngCheck, DamagedFilesFailToDecodeWithAReason) {
    TestSupport::TempDir dir;
    Picture picture;
    // At 32×32 RGBA, each row is 1 + 128 bytes.
    picture.width = 32;
    picture.height = 32;
    const std::string whole = png(picture);
    const size_t data = dataChunkOffset(whole);
    // Sparse rows are mostly zero, so with the last 40 bytes cut off the stream's end falls inside
    // long runs of zeros.
    const std::string stream = zlibStream(rawRows(32, 32, 4, true));
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"cut inside the data chunk", whole.substr(0, data + 9)},
        {"one byte short of the data chunk's end", whole.substr(0, whole.size() - 12 - 4 - 1)},
        {"a stream cut short", png(picture, stream.substr(0, stream.size() - 40))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same file name, so each load sees only that case's bytes.
        dir.write("damaged.png", c.data);
        // The capture starts before the load, so it holds the failure message this load writes.
        TestSupport::LogCapture log;
        Engine::Graphics::BitmapPtr bitmap(dir.file("damaged.png"));
        EXPECT_EQ(static_cast<Engine::Graphics::Bitmap*>(bitmap), nullptr);
        // The message must name the file's path and give "Corrupt PNG" as the reason; on failure
        // the whole log is printed.
        EXPECT_TRUE(log.contains("FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki \"" +
                                 dir.file("damaged.png") + "\"\n\terr: Corrupt PNG"))
            << log.text();
    }
    // The undamaged file must still load with its header's 32×32 size, so the check does not
    // refuse a valid picture.
    dir.write("whole.png", whole);
    Engine::Graphics::BitmapPtr bitmap(dir.file("whole.png"));
    ASSERT_NE(static_cast<Engine::Graphics::Bitmap*>(bitmap), nullptr);
    EXPECT_EQ(bitmap->getW(), 32);
    EXPECT_EQ(bitmap->getH(), 32);
}
