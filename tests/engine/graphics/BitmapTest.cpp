// Bitmaps live in main memory: no GL context is needed.
#include "engine/graphics/Bitmap.h"
#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

using Engine::Graphics::BitmapManager;
using Engine::Graphics::BitmapPtr;
using TestSupport::LogCapture;
using TestSupport::TempDir;

// A bitmap's surface is freed with the object: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Engine::Graphics::Bitmap> && !std::is_copy_assignable_v<Engine::Graphics::Bitmap>);

namespace {

// BitmapManager is one instance shared by all tests, so TearDown checks that every bitmap and name
// entry a test made was released when its handles ended; this way no test leaves a cached bitmap
// to the next.
class BitmapTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(manager().getItems().empty()) << "a bitmap outlived its handles";
        EXPECT_TRUE(manager().getNamed().empty());
    }
    static BitmapManager& manager() { return BitmapManager::getInstance(); }
    TempDir dir;
};

TEST_F(BitmapTest, PngIsDecodedToRgbaRowsTopFirst) {
    // Six pixels of a 2 by 3 picture. The surface has 2 * 4 = 8 bytes a row with no padding, so
    // its bytes equal rgbaBytes row by row from the top.
    const std::vector<TestSupport::Rgba> pixels = {0xFF000001, 0x00FF0002, 0x0000FF03,
                                                   0x10203004, 0x50607005, 0x90A0B006};
    const std::string png = TestSupport::makePng(2, 3, pixels);
    dir.write("small.png", png);
    LogCapture log;
    BitmapPtr bitmap(dir.file("small.png"));
    ASSERT_NE(static_cast<Engine::Graphics::Bitmap*>(bitmap), nullptr);
    EXPECT_EQ(bitmap->getW(), 2);
    EXPECT_EQ(bitmap->getH(), 3);
    EXPECT_EQ(bitmap->getSurface()->pitch, 8);
    EXPECT_EQ(bitmap->getSurface()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ABGR8888));
    const std::vector<unsigned char> expected = TestSupport::rgbaBytes(pixels);
    EXPECT_EQ(std::memcmp((*bitmap).getPixels(), expected.data(), expected.size()), 0);
    EXPECT_EQ(bitmap->getName(), dir.file("small.png"));
    EXPECT_TRUE(log.contains("INFO: BitmapManager.get: Wczytywanie \"" + dir.file("small.png") + "\""));
    // Both sizes are in kB to four places: the file's length divided by 1024, and the decoded
    // pixels, 2 * 3 * 4 = 24 bytes, 24 / 1024 = 0.0234 kB.
    EXPECT_TRUE(log.contains(fmt::format("DBG : BitmapManager.get: Wczytano dane obrazka [{:.4f} kB]",
                                         png.size() / 1024.0f)));
    EXPECT_TRUE(log.contains("DBG : BitmapManager.get: Odkodowano piksele [0.0234 kB]"));
    EXPECT_TRUE(log.contains("OK  : BitmapManager.get: Wczytano \"" + dir.file("small.png") + "\""));
}

TEST_F(BitmapTest, SecondLoadOfAPathSharesTheBitmapSilently) {
    dir.write("a.png", TestSupport::makePng(1, 1, {0x11223344}));
    BitmapPtr first(dir.file("a.png"));
    // The capture starts after the first load, so an empty log shows that the second handle took
    // the cached bitmap without reading the file; refs counts both handles.
    LogCapture log;
    BitmapPtr second(dir.file("a.png"));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->refs(), 2);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(manager().getItems().size(), 1u);
}

TEST_F(BitmapTest, FailedLoadsCacheNothing) {
    struct Case {
        const char* name;
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"not an image", "text.png", "FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki \"{}\"\n\terr: "},
        {"no file", "absent.png", "FAIL: BitmapManager.get: Nie udalo sie wczytac grafiki \"{}\""},
    };
    dir.write("text.png", "this is not a picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        BitmapPtr bitmap(dir.file(c.file));
        EXPECT_EQ(bitmap.get(), nullptr);
        EXPECT_TRUE(log.contains(fmt::format(fmt::runtime(c.line), dir.file(c.file)))) << log.text();
        EXPECT_TRUE(manager().getItems().empty());
    }
    // The decoder's reason stands on the second line.
    LogCapture log;
    BitmapPtr bitmap(dir.file("text.png"));
    const std::string text = log.text();
    const size_t reason = text.find("\n\terr: ");
    ASSERT_NE(reason, std::string::npos);
    // Newline, tab and "err: " make 7 characters, so this is the first character of the reason,
    // which must not be an empty line.
    EXPECT_NE(text[reason + 7], '\n');
}

TEST_F(BitmapTest, PicturesOfMoreThan16MegapixelsAreNotDecoded) {
    // A PNG of zero rows compresses about a thousand times: 1 MB of file decoded
    // to 2 GB in over a minute. The header's size is read before the decoder runs.
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        std::string reason; // empty: within the bound
    } cases[] = {
        {"4096 x 4096, the bound", 4096, 4096, ""},
        {"one row more", 4096, 4097, "Picture too large: 4096x4097 px, limit 16777216 px"},
        {"16000 x 16000", 16000, 16000, "Picture too large: 16000x16000 px, limit 16777216 px"},
        // Beyond the decoder's own bound on a side: it refuses the header itself.
        {"the largest header", 0xFFFFFFFF, 0xFFFFFFFF, "Very large image (corrupt?)"},
    };
    // 4096 * 4096 = 16777216 pixels is allowed, and one more row adds 4096 pixels over it. For
    // sides of 0xFFFFFFFF the decoder's own refusal comes first, with its own message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 1 x 1 picture whose header claims the case's size: data far too
        // short for it, which the decoder itself would refuse only after
        // allocating the whole picture.
        std::string png = TestSupport::makePng(1, 1, {0x11223344});
        for (int i = 0; i < 4; ++i) {
            // Bytes 16 to 23 of a PNG hold the header's width and height, big-endian. Shifting by
            // 24 - 8 * i puts the high byte first, so 4097 is written as 00 00 10 01.
            png[16 + i] = static_cast<char>(c.width >> (24 - 8 * i));
            png[20 + i] = static_cast<char>(c.height >> (24 - 8 * i));
        }
        dir.write("big.png", png);
        LogCapture log;
        BitmapPtr bitmap(dir.file("big.png"));
        EXPECT_EQ(bitmap.get(), nullptr);
        // At the bound the size check passes, but the data is still far too short to decode, so
        // the load fails anyway; only the absence of the size reason is checked.
        if (!c.reason.empty())
            EXPECT_TRUE(log.contains(fmt::format("FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki "
                                                 "\"{}\"\n\terr: {}\n",
                                                 dir.file("big.png"), c.reason)))
                << log.text();
        else
            EXPECT_FALSE(log.contains("err: Picture too large")) << log.text();
    }
}

TEST_F(BitmapTest, BlankBitmapIsNamedAfterItsSize) {
    BitmapPtr bitmap = manager().get(64, 32);
    ASSERT_NE(bitmap.get(), nullptr);
    EXPECT_EQ(bitmap->getName(), "<bitmap 64,32px>");
    EXPECT_EQ(bitmap->getW(), 64);
    EXPECT_EQ(bitmap->getH(), 32);
    // 64 * 4 = 256 bytes a row. The bitmap has no path, so it is counted among the items but has
    // no name entry.
    EXPECT_EQ(bitmap->getSurface()->pitch, 256);
    EXPECT_EQ(manager().getItems().size(), 1u);
    EXPECT_TRUE(manager().getNamed().empty());
}

TEST_F(BitmapTest, AdoptedSurfaceIsFreedWithTheLastHandle) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 5, 7, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    // One reference of our own shows that the bitmap freed its own.
    ++surface->refcount;
    {
        BitmapPtr bitmap = manager().get(surface);
        ASSERT_NE(bitmap.get(), nullptr);
        EXPECT_EQ(bitmap->getName(), "<surface 5,7px>");
        EXPECT_EQ(bitmap->getSurface(), surface);
        EXPECT_TRUE(manager().getNamed().empty());
    }
    // The surface started at 1 and was raised to 2 above. Being back at 1 shows the bitmap
    // released its reference exactly once, and this call releases the test's own.
    EXPECT_EQ(surface->refcount, 1);
    SDL_FreeSurface(surface);
}

TEST_F(BitmapTest, TypedOverloadMakesNothingAndSaysNothing) {
    LogCapture log;
    // The overload taking a name, size and format returns null without logging anything.
    BitmapPtr bitmap = manager().get("pixels", 4, 4, BitmapManager::RGBA);
    EXPECT_EQ(bitmap.get(), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST_F(BitmapTest, LastHandleFreesTheBitmapAndTheNextGetDecodesAgain) {
    dir.write("a.png", TestSupport::makePng(1, 1, {0x11223344}));
    {
        BitmapPtr bitmap(dir.file("a.png"));
        LogCapture log;
        // With a handle still alive, free only logs the reference count and leaves the name entry.
        // The entry goes when the handle leaves scope, so the next load reads and decodes the file
        // again.
        manager().free(bitmap, true);
        EXPECT_TRUE(log.contains("DBG : BitmapManager.free: Rysunek \"" + dir.file("a.png") +
                                 "\" ma 1 referencji, nie jest kasowany"));
        EXPECT_EQ(manager().getNamed().size(), 1u);
    }
    EXPECT_TRUE(manager().getNamed().empty());
    LogCapture log;
    BitmapPtr again(dir.file("a.png"));
    EXPECT_TRUE(log.contains("INFO: BitmapManager.get: Wczytywanie"));
}

TEST_F(BitmapTest, FreeingLogsTheBitmapsName) {
    LogCapture log;
    { BitmapPtr bitmap = manager().get(2, 2); }
    // The last handle ends with the inner block, and the deletion is logged under the name made
    // from the size.
    EXPECT_TRUE(log.contains("DBG : BitmapManager.free: Kasowanie bitmapy \"<bitmap 2,2px>\""));
}

} // namespace
