// Cut-off PNG files: refused before the image decoder, which would read a
// data chunk past the end of the buffer by the length the chunk declares.

#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/pngcheck.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Engine::Graphics::isTruncatedPng;

namespace {

// A 32 x 32 PNG with varied pixels, so that its data chunk is of some size.
std::string picture() {
    std::vector<TestSupport::Rgba> pixels;
    for (uint32_t i = 0; i < 32 * 32; ++i)
        pixels.push_back(i * 2654435761u | 0xFF);
    return TestSupport::makePng(32, 32, pixels);
}

// Offsets of the chunks of a PNG, by type, in file order.
struct Chunk {
    std::string type;
    size_t offset;
    size_t length;
};

std::vector<Chunk> chunks(const std::string& png) {
    std::vector<Chunk> found;
    size_t offset = 8;
    while (offset + 8 <= png.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + offset);
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        found.push_back({png.substr(offset + 4, 4), offset, length});
        offset += 12 + length;
    }
    return found;
}

const Chunk& chunk(const std::vector<Chunk>& all, const std::string& type) {
    for (const Chunk& c : all)
        if (c.type == type)
            return c;
    throw std::runtime_error("no chunk " + type);
}

bool truncated(const std::string& data) {
    return isTruncatedPng(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

} // namespace

TEST(PngCheck, OnlyAChunkCutInsideItsDataCounts) {
    const std::string png = picture();
    const std::vector<Chunk> all = chunks(png);
    const Chunk& header = chunk(all, "IHDR");
    const Chunk& data = chunk(all, "IDAT");
    const Chunk& end = chunk(all, "IEND");
    ASSERT_GT(data.length, 100u);
    std::string huge = png.substr(0, data.offset + 8) + std::string(64, '\0');
    huge[data.offset] = '\x7F';
    struct Case {
        const char* name;
        std::string data;
        bool truncated;
    } cases[] = {
        {"a whole PNG", png, false},
        {"without the end chunk's checksum", png.substr(0, png.size() - 4), false},
        {"without the end chunk", png.substr(0, end.offset), false},
        {"cut between the signature and the first chunk", png.substr(0, 8), false},
        {"cut inside a chunk's header", png.substr(0, data.offset + 5), false},
        {"cut inside the header chunk's data", png.substr(0, header.offset + 12), true},
        {"cut inside the data chunk", png.substr(0, data.offset + 8 + data.length / 2), true},
        {"cut just before the data chunk's checksum", png.substr(0, data.offset + 7 + data.length), true},
        {"a data chunk that claims two gigabytes", huge, true},
        {"empty", "", false},
        {"text", "not a picture, just a line of text", false},
        {"a signature with one byte wrong", "\x89PNG\r\n\x1A\x0B" + png.substr(8, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.truncated, truncated(c.data));
    }
    EXPECT_FALSE(isTruncatedPng(nullptr, 0));
}

// Under the address sanitizer the decoder's read past the buffer shows here.
TEST(PngCheck, CutOffFileFailsToDecodeWithAReason) {
    TestSupport::TempDir dir;
    const std::string png = picture();
    const std::vector<Chunk> all = chunks(png);
    const Chunk& data = chunk(all, "IDAT");
    const size_t cuts[] = {data.offset + 9, data.offset + 8 + data.length / 2, data.offset + 7 + data.length};
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        dir.write("cut.png", png.substr(0, cut));
        TestSupport::LogCapture log;
        Engine::Graphics::BitmapPtr bitmap(dir.file("cut.png"));
        EXPECT_EQ(static_cast<Engine::Graphics::Bitmap*>(bitmap), nullptr);
        EXPECT_TRUE(log.contains("FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki \"" +
                                 dir.file("cut.png") + "\"\n\terr: Corrupt PNG"))
            << log.text();
    }
    dir.write("whole.png", png);
    Engine::Graphics::BitmapPtr whole(dir.file("whole.png"));
    ASSERT_NE(static_cast<Engine::Graphics::Bitmap*>(whole), nullptr);
    EXPECT_EQ(whole->getW(), 32);
}
