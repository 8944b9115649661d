/*
 * Checks how ImageManager hands out images over one 4 by 2 PNG written to a temporary folder for
 * each test. Whole-file images share the file's texture, and named regions are cached by name
 * alone. Unnamed regions and bitmap images are never shared, and empty or missing sources give
 * empty handles. Several tests capture the log and match the managers' lines, so that exact text
 * is part of what is checked. TearDown requires both the image and texture managers to be empty,
 * so every test must let all of its handles go out of scope before it ends.
 */
#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/render/TexturePtr.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

using Engine::Graphics::BitmapManager;
using Engine::Graphics::BitmapPtr;
using Engine::Graphics::ImageManager;
using Engine::Graphics::ImagePtr;
using Engine::Render::TextureManager;
using Engine::Render::TexturePtr;
using TestSupport::LogCapture;
using TestSupport::TempDir;

namespace {

class ImageTest : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Eight pixels of one colour make the 4 x 2 sheet that every test loads; its size is what
        // the width and height checks compare with.
        dir.write("sheet.png", TestSupport::makePng(4, 2, std::vector<TestSupport::Rgba>(8, 0x336699FF)));
    }
    void TearDown() override {
        // Runs after the test body's locals are destroyed, so a leftover item here means a release
        // path kept an image or texture alive.
        EXPECT_TRUE(images().getItems().empty()) << "an image outlived its handles";
        EXPECT_TRUE(TextureManager::getInstance().getItems().empty()) << "a texture outlived its images";
        GLTest::TearDown();
    }
    static ImageManager& images() { return ImageManager::getInstance(); }
    TempDir dir;
};

TEST_F(ImageTest, ImageOfAFileIsTheWholeSharedTexture) {
    TexturePtr texture(dir.file("sheet.png"));
    ImagePtr image(dir.file("sheet.png"));
    ASSERT_TRUE(image);
    // Comparing handles shows the image took the texture already cached for the path instead of
    // loading the file a second time.
    EXPECT_TRUE(image->getTexture() == texture);
    EXPECT_EQ(image->getX(), 0);
    EXPECT_EQ(image->getY(), 0);
    EXPECT_EQ(image->getW(), 4);
    EXPECT_EQ(image->getH(), 2);
    EXPECT_EQ(images().getNamed().count(dir.file("sheet.png")), 1u);
}

TEST_F(ImageTest, LastImageOfAFileTakesItsTextureAlong) {
    GLuint id = 0;
    {
        ImagePtr image(dir.file("sheet.png"));
        ASSERT_TRUE(image);
        // The GL name is kept outside the scope so that, after the last image is gone, glIsTexture
        // can show the texture was deleted in GL as well.
        id = image->getTexture()->getTextureID();
    }
    EXPECT_FALSE(glIsTexture(id));
    LogCapture log;
    // Both managers log a fresh load, so neither kept the file cached once its last image was
    // released.
    ImagePtr again(dir.file("sheet.png"));
    EXPECT_TRUE(log.contains("INFO: ImageManager.get: Wczytywanie \"" + dir.file("sheet.png") + "\""));
    EXPECT_TRUE(log.contains("INFO: TextureManager.get: Wczytywanie \"" + dir.file("sheet.png") + "\""));
}

TEST_F(ImageTest, NamedRegionIsCachedWhateverTheLaterRequest) {
    TexturePtr texture(dir.file("sheet.png"));
    BitmapPtr bitmap = BitmapManager::getInstance().get(8, 8);
    ImagePtr first = images().get(texture, 1, 0, 2, 2, "frame");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getX(), 1);
    EXPECT_EQ(first->getW(), 2);

    struct Case {
        const char* name;
        std::function<ImagePtr()> get;
        const char* line;
    };
    // The first request fixed the region at x 1, width 2. Every later request differs in size,
    // origin or source and must still get that same object back.
    const Case cases[] = {
        {"texture, whole size", [&] { return images().get(texture, 0, 0, 4, 2, "frame"); },
         "DBG : ImageManager.get: Rysunek \"frame\" z tekstury \"{}\" juz zostal wczytany , ale nie jest czescia atlasu"},
        {"texture, narrower", [&] { return images().get(texture, 0, 0, 1, 2, "frame"); },
         "DBG : ImageManager.get: Rysunek \"frame\" z tekstury \"{}\" juz zostal wczytany i jest czescia atlasu"},
        {"another bitmap", [&] { return images().get(bitmap, 0, 0, 1, 1, "frame"); },
         "DBG : ImageManager.get: Rysunek \"frame\" z bitmapy \"<bitmap 8,8px>\" juz zostal wczytany i jest czescia "
         "atlasu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImagePtr again = c.get();
        EXPECT_EQ(again.get(), first.get());
        // The texture name fills the {} of the two texture lines; the bitmap line has no
        // placeholder, so the argument goes unused there. The whole-size case, 4 x 2 like the
        // sheet, is the one logged differently from the narrower one.
        EXPECT_TRUE(log.contains(fmt::format(fmt::runtime(c.line), texture->getName()))) << log.text();
    }
    // Only the sheet's texture exists, because the bitmap request was answered from the cache
    // without making a texture from the bitmap.
    EXPECT_EQ(TextureManager::getInstance().getItems().size(), 1u);
}

TEST_F(ImageTest, UnnamedRegionsAreNeverCached) {
    TexturePtr texture(dir.file("sheet.png"));
    ImagePtr a = images().get(texture, 0, 0, 2, 2, "");
    ImagePtr b = images().get(texture, 0, 0, 2, 2, "");
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(images().getNamed().empty());
    // Three references: the test's own handle, plus one held by each of the two uncached images.
    EXPECT_EQ(texture->refs(), 3);
}

TEST_F(ImageTest, ImageOfAPathAnswersARegionRequestOfThatName) {
    ImagePtr whole(dir.file("sheet.png"));
    TexturePtr other = TextureManager::getInstance().get(*BitmapManager::getInstance().get(2, 2));
    // Path-loaded images and named regions share one name space, so this region request on a
    // different texture returns the image loaded from the path.
    ImagePtr region = images().get(other, 1, 1, 1, 1, dir.file("sheet.png"));
    EXPECT_EQ(region.get(), whole.get());
}

TEST_F(ImageTest, EveryBitmapImageMakesATextureOfItsOwn) {
    BitmapPtr bitmap = BitmapManager::getInstance().get(4, 4);
    ImagePtr a = images().get(bitmap);
    ImagePtr b = images().get(bitmap, 1, 1, 2, 2, "");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_FALSE(a->getTexture() == b->getTexture());
    EXPECT_EQ(a->getW(), 4);
    EXPECT_EQ(b->getX(), 1);
    // One texture per image, even though both images come from the same bitmap.
    EXPECT_EQ(TextureManager::getInstance().getItems().size(), 2u);
}

TEST_F(ImageTest, FreeingNamesTheImagesTexture) {
    LogCapture log;
    {
        ImagePtr image(dir.file("sheet.png"));
        // The handle is still alive here, so this call only logs that the image is kept. The
        // deletion happens when the handle leaves the scope.
        images().free(image, true);
    }
    const std::string texture = dir.file("sheet.png");
    const std::string text = log.text();
    const size_t kept = text.find("DBG : ImageManager.free: Rysunek z tekstury \"" + texture +
                                  "\" ma 1 referencji, nie jest kasowany");
    const size_t named = text.find("DBG : ImageManager.free: Kasowanie nazwanego rysunku \"" + texture + "\"");
    const size_t deleted = text.find("DBG : ImageManager.free: Kasowanie rysunku z tekstury \"" + texture + "\"");
    ASSERT_NE(kept, std::string::npos);
    ASSERT_NE(named, std::string::npos);
    ASSERT_NE(deleted, std::string::npos);
    // The refusal from the explicit free comes first. The name is then dropped from the named map
    // before the image itself is deleted.
    EXPECT_LT(kept, named);
    EXPECT_LT(named, deleted);
}

TEST_F(ImageTest, MissingFileGivesAnEmptyHandleAndCachesNothing) {
    LogCapture log;
    ImagePtr image(dir.file("absent.png"));
    EXPECT_FALSE(image);
    EXPECT_TRUE(log.contains("FAIL: ImageManager.get: Nie udalo sie wczytac tekstury \"" + dir.file("absent.png") + "\""));
    EXPECT_TRUE(images().getItems().empty());
}

TEST_F(ImageTest, EmptyBitmapOrTextureGivesAnEmptyHandle) {
    const struct {
        const char* name;
        std::function<ImagePtr()> get;
        const char* line;
    } cases[] = {
        {"bitmap", [] { return images().get(BitmapPtr()); }, "bitmapy"},
        {"bitmap region", [] { return images().get(BitmapPtr(), 0, 0, 1, 1, "region"); }, "bitmapy"},
        {"texture", [] { return images().get(TexturePtr()); }, "tekstury"},
        {"texture region", [] { return images().get(TexturePtr(), 0, 0, 1, 1, "region"); }, "tekstury"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Both the whole and the region overloads of each source kind must refuse an empty handle
        // and leave the manager with no items.
        EXPECT_FALSE(c.get());
        EXPECT_TRUE(log.contains(fmt::format("FAIL: ImageManager.get: Brak {}, rysunek nie zostal utworzony", c.line)));
        EXPECT_TRUE(images().getItems().empty());
    }
}

} // namespace
