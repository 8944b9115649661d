/*
 * Checks on the GL context how the level and its targets draw and how their pictures are loaded,
 * cached and freed. Each test writes solid-colour PNGs into an empty working folder, builds a
 * level or targets, draws them and reads pixels back from the renderer's screen buffer. The
 * level's background is centred and the targets are drawn over it in the order they were added. A
 * target fades over its last second. Target pictures are loaded once and shared by every target
 * until the sprite cache is released, and the level's clear frees them all.
 */
#include "game/Level.h"
#include "game/Target.h"

#include "engine/graphics/SpriteManager.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Render.h"
#include "engine/render/TextureManager.h"
#include "support/RenderTestSupport.h"
#include "support/RulesTestSupport.h"
#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Engine::Math::Vector;
using RenderTestSupport::near;
using RenderTestSupport::Rgba;
using RenderTestSupport::toString;
using RulesTestSupport::LevelProbe;

namespace {

const Rgba RED = {255, 0, 0, 255};
const Rgba GREEN = {0, 255, 0, 255};
const Rgba BLUE = {0, 0, 255, 255};

// A PNG of one colour.
std::string solidPng(int w, int h, const Rgba& c) {
    // Packs the channels with red in the top byte, so RED {255,0,0,255} becomes 0xFF0000FF; every
    // pixel of the w by h image gets this value.
    const TestSupport::Rgba pixel = (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | uint32_t(c.a);
    return TestSupport::makePng(w, h, std::vector<TestSupport::Rgba>(static_cast<size_t>(w * h), pixel));
}

// The renderer starts in the tests' run folder, where it finds its shaders;
// each test then works in a folder holding only the pictures it wrote.
class LevelDrawTest : public RenderTestSupport::RendererTest {
protected:
    // The targets' kept pictures go with the context that made them.
    static void TearDownTestSuite() {
        // The cache outlives single tests, so it is emptied here, before the base suite teardown
        // runs.
        Game::Target::releaseSpriteCache();
        RendererTest::TearDownTestSuite();
    }

    void SetUp() override {
        RendererTest::SetUp();
        // If the base set-up failed, the renderer may be unusable, so nothing else is touched.
        if (HasFatalFailure())
            return;
        // One update runs before the size is read, so every test works with the size the renderer
        // reports after it.
        renderer->update();
        renderer->getWindowSize(width, height);
    }

    // A 200 x 100 red background and the two 128 x 128 target pictures.
    void writePictures() {
        workDir.dir().write("data/image/level.png", solidPng(200, 100, RED));
        workDir.dir().write("data/image/target_enemy.png", solidPng(128, 128, GREEN));
        workDir.dir().write("data/image/target_civilian.png", solidPng(128, 128, BLUE));
    }

    // Whether the sprite and texture managers still hold the picture, that is its GPU objects.
    static bool loaded(const std::string& path) {
        // A picture counts as loaded if either manager still has it under that path.
        return Engine::Graphics::SpriteManager::getInstance().getNamed().count(path) > 0 ||
               Engine::Render::TextureManager::getInstance().getNamed().count(path) > 0;
    }

    Rgba pixel(int x, int y) { return RenderTestSupport::readPixel(renderer->getScreenBuffer(), x, y); }

    // Each test writes only the pictures it needs here, so a test that writes none finds no
    // background.
    RulesTestSupport::DataFreeWorkingDir workDir;
    int width = 0;
    int height = 0;
};

} // namespace

TEST_F(LevelDrawTest, BackgroundIsCentredAndLaterTargetsAreDrawnOverEarlierOnes) {
    writePictures();
    LevelProbe level;
    level.init();
    // Pixel placement and read-back share one coordinate space only when the window and the
    // framebuffer are the same size.
    ASSERT_EQ(width, renderer->getFrameBufferWidth());
    ASSERT_EQ(height, renderer->getFrameBufferHeight());
    // The cases imply that a target's position is the top-left corner of its 128 x 128 box, with y
    // growing upward. The enemy covers x from w/2-40 to w/2+88 and y from h/2+30 down to h/2-98.
    // The civilian covers x from w/2+10 to w/2+138 and y from h/2-20 down to h/2-148.
    level.addEnemy(static_cast<float>(width / 2 - 40), static_cast<float>(height / 2 + 30));
    level.addCivilian(static_cast<float>(width / 2 + 10), static_cast<float>(height / 2 - 20));
    level.print(0.016f);

    // With depth testing off, overlap is decided by draw order alone, which the
    // civilian-over-enemy case depends on.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // The background's top-left corner is half its size up-left of the centre.
    const int left = width / 2 - 100;
    // The background spans y from h/2+50 down to h/2-50. "top - 97" is still inside it, and "top +
    // 3" is above it.
    const int top = height / 2 + 50;
    struct Case {
        const char* name;
        int x;
        int y;
        Rgba expected;
        bool inside;
    };
    // The point (w/2+20, h/2-62) lies in both targets' boxes, so blue there shows the later
    // civilian covering the enemy. At h/2-132 only the civilian is present, below the background.
    const Case cases[] = {
        {"background, top-left", left + 2, top - 2, RED, true},
        {"background, bottom-left", left + 2, top - 97, RED, true},
        {"left of the background", left - 3, top - 50, RED, false},
        {"above the background", left + 20, top + 3, RED, false},
        {"the enemy over the background", width / 2 - 30, height / 2 + 25, GREEN, true},
        {"the civilian over the enemy", width / 2 + 20, height / 2 - 62, BLUE, true},
        {"the civilian below the background", width / 2 + 20, height / 2 - 132, BLUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rgba actual = pixel(c.x, c.y);
        // An inside case must match its colour. An outside case must not be red, which shows the
        // background does not reach there.
        EXPECT_EQ(near(actual, c.expected), c.inside) << toString(actual);
    }
}

TEST_F(LevelDrawTest, TargetFadesOverItsLastSecond) {
    writePictures();
    Engine::Render::Camera camera;
    RenderTestSupport::pixelCamera(camera, width, height);
    renderer->setCamera(camera);

    struct Case {
        const char* name;
        float lived;
        int alpha;
    };
    const Case cases[] = {
        {"two seconds in: one second left, opaque", 2.0f, 255},
        {"half a second left", 2.5f, 128},
        {"a quarter of a second left", 2.75f, 64},
    };
    // Each case draws a fresh target 200 pixels further right on a buffer that is not cleared, so
    // earlier targets never cover the pixel read.
    int x = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game::Target target;
        target.initEnemy(Vector(static_cast<float>(x), 600, 0, 0), Vector());
        // Quarter-second steps add up exactly in floating point. Lived 2.0 runs 8 updates, 2.5
        // runs 10 and 2.75 runs 11. Alpha is then 255 x 0.5, about 128, or 255 x 0.25, about 64,
        // within the tolerance of 2.
        for (float t = 0.0f; t < c.lived; t += 0.25f)
            target.update(0.25f);
        target.print(0.016f);
        // Drawn over the cleared buffer (alpha 0), the target leaves its opacity.
        EXPECT_NEAR(pixel(x + 64, 536).a, c.alpha, 2);
        // The green channel stays at full value at every opacity, so only alpha carries the fade.
        EXPECT_NEAR(pixel(x + 64, 536).g, 255, 2);
        x += 200;
    }

    // The colour goes back to opaque white for whatever is drawn next.
    Game::Target later;
    // This civilian is never updated, so it draws at full opacity in its own column.
    later.initCivilian(Vector(static_cast<float>(x), 600, 0, 0), Vector());
    later.print(0.016f);
    EXPECT_TRUE(near(pixel(x + 64, 536), BLUE)) << toString(pixel(x + 64, 536));
}

TEST_F(LevelDrawTest, MissingBackgroundIsSkipped) {
    // No picture in the working folder: the background handle stays empty.
    LevelProbe level;
    level.init();
    // The centre is sampled before drawing, so the check holds whatever an earlier frame left
    // there.
    const Rgba before = pixel(width / 2, height / 2);
    level.print(0.016f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(near(pixel(width / 2, height / 2), before)) << toString(pixel(width / 2, height / 2));
    // A level with no background still updates and reports that it keeps running.
    EXPECT_TRUE(level.update(0.016f));
}

TEST_F(LevelDrawTest, TargetPicturesAreKeptBetweenTargetsUntilReleased) {
    writePictures();
    // The cache is shared across the suite's tests, so it is emptied first to make the first load
    // of each picture happen here.
    Game::Target::releaseSpriteCache();
    struct Case {
        const char* name;
        bool enemy;
        const char* path;
    };
    const Case cases[] = {
        {"enemy", true, "data/image/target_enemy.png"},
        {"civilian", false, "data/image/target_civilian.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string loadLine = std::string("SpriteManager.get: Wczytywanie \"") + c.path + "\"";
        // A new capture for each case means the counts below cover only that case.
        TestSupport::LogCapture log;
        // Each target is destroyed at the end of the lambda, so after three calls no target
        // exists.
        auto makeTarget = [&c] {
            Game::Target target;
            if (c.enemy)
                target.initEnemy(Vector(100, 600, 0, 0), Vector());
            else
                target.initCivilian(Vector(100, 600, 0, 0), Vector());
        };
        for (int i = 0; i < 3; ++i)
            makeTarget();
        // Loaded once for three targets, and kept while none exists.
        EXPECT_EQ(TestSupport::occurrences(log.text(), loadLine), 1u);
        EXPECT_TRUE(loaded(c.path));

        Game::Target::releaseSpriteCache();
        EXPECT_FALSE(loaded(c.path));

        makeTarget();
        // After a release, the next target loads the picture again: a second load line.
        EXPECT_EQ(TestSupport::occurrences(log.text(), loadLine), 2u);
        EXPECT_TRUE(loaded(c.path));
    }
    // Nothing cached is left behind for the tests that follow.
    Game::Target::releaseSpriteCache();
}

TEST_F(LevelDrawTest, ClearReleasesEveryPictureTheLevelKeepsAndANewGameLoadsThemAgain) {
    writePictures();
    LevelProbe level;
    level.init();
    level.addEnemy(100, 600);
    level.addCivilian(400, 600);
    const char* const paths[] = {"data/image/level.png", "data/image/target_enemy.png",
                                 "data/image/target_civilian.png"};
    // All three pictures must be loaded before clearing, otherwise the checks after the clear
    // would prove nothing.
    for (const char* path : paths)
        ASSERT_TRUE(loaded(path)) << path;

    // Run while the context stands, as at shutdown: nothing is left for the exit to free.
    level.clear();
    EXPECT_TRUE(level.targets.empty());
    for (const char* path : paths)
        EXPECT_FALSE(loaded(path)) << path;

    level.init();
    level.print(0.016f);
    // The centre lies inside the background, so red shows it was loaded again after the clear.
    EXPECT_TRUE(near(pixel(width / 2, height / 2), RED)) << toString(pixel(width / 2, height / 2));
    // The reloaded pictures are freed again while the context still exists.
    level.clear();
}
