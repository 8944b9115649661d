/*
 * Checks that sprites loaded by SpriteManager and drawn by the renderer land on its screen buffer
 * where their frame offsets put them. SetUp writes a generated 32 x 8 PNG sheet and an XML sprite
 * over two of its frames into a temporary folder, then points a pixel camera at the frame buffer.
 * Each test draws at one origin and reads single pixels around it. Each region has its own colour,
 * so a pixel tells which texel, or none, shows.
 */
#include "engine/graphics/SpriteManager.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/render/Render.h"

#include "support/GpuTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Engine::Graphics::SpriteManager;
using Engine::Graphics::SpritePtr;
using Engine::Math::Orientation;
using Engine::Math::Vector;
using RenderTestSupport::near;
using RenderTestSupport::Rgba;
using RenderTestSupport::toString;

namespace {

// Expected wherever no quad covers the screen; its alpha is 0.
const Rgba CLEAR_COLOR = {255, 255, 255, 0};
const Rgba OUTSIDE = {0, 255, 0, 255};
const Rgba FRAME_A = {0, 128, 255, 255};
const Rgba FRAME_B = {64, 0, 128, 255};
const Rgba ANCHOR = {255, 0, 0, 255};

TestSupport::Rgba packed(const Rgba& c) {
    // Red goes in the top byte, e.g. FRAME_A {0, 128, 255, 255} packs to 0x0080FFFF.
    return static_cast<TestSupport::Rgba>(c.r) << 24 | static_cast<TestSupport::Rgba>(c.g) << 16 |
           static_cast<TestSupport::Rgba>(c.b) << 8 | static_cast<TestSupport::Rgba>(c.a);
}

// A 32 x 8 sheet: columns 0-7 belong to no frame, 8-15 are frame A with its
// anchor texel (3, 5) marked, 16-23 are frame B with its anchor texel (0, 0) marked.
std::string sheet() {
    // Row-major, index y * 32 + x; every texel starts as OUTSIDE, so columns 24-31 stay OUTSIDE as
    // well as 0-7.
    std::vector<TestSupport::Rgba> pixels(32 * 8, packed(OUTSIDE));
    for (int y = 0; y < 8; ++y) {
        for (int x = 8; x < 16; ++x)
            pixels[y * 32 + x] = packed(FRAME_A);
        for (int x = 16; x < 24; ++x)
            pixels[y * 32 + x] = packed(FRAME_B);
    }
    // Texel (8 + 3, 5), index 171: the offsetx/offsety of frame "a" below.
    pixels[5 * 32 + 8 + 3] = packed(ANCHOR);
    pixels[0 * 32 + 16] = packed(ANCHOR);
    return TestSupport::makePng(32, 8, pixels);
}

// Frame "a" carries offset (3, 5); frame "b" has none, so it hangs from its top-left texel.
const char* const SPRITE = R"(<sprite name="marks">
  <image>sheet.png</image>
  <animation name="a">
    <direction name="down"><frame x="8" y="0" w="8" h="8" offsetx="3" offsety="5"/></direction>
  </animation>
  <animation name="b">
    <direction name="up"><frame x="16" y="0" w="8" h="8"/></direction>
  </animation>
</sprite>)";

// Loaded sprites drawn through the renderer, as the game draws them, and read
// back from its screen buffer.
class SpriteRenderTest : public RenderTestSupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // Without a working renderer the steps below have nothing to act on.
        if (HasFatalFailure())
            return;
        renderer->update();
        // The tests' pixel arithmetic relies on one world unit per screen pixel.
        RenderTestSupport::pixelCamera(camera, renderer->getFrameBufferWidth(), renderer->getFrameBufferHeight());
        renderer->setCamera(camera);
        dir.write("sprites/sheet.png", sheet());
        dir.write("sprites/marks.xml", SPRITE);
    }

    Rgba screenPixel(int x, int y) { return RenderTestSupport::readPixel(renderer->getScreenBuffer(), x, y); }

    Engine::Render::Camera camera;
    TestSupport::TempDir dir;
};

} // namespace

TEST_F(SpriteRenderTest, TheAnchorTexelLandsOnTheOrigin) {
    SpritePtr sprite = SpriteManager::getInstance().get(dir.file("sprites/marks.xml"));
    ASSERT_TRUE(sprite);
    renderer->draw(Orientation::FLAT_XY + Vector(200, 300, 0, 0), sprite);

    // The pixel right of and below the origin shows the anchor texel.
    EXPECT_TRUE(near(screenPixel(200, 299), ANCHOR)) << toString(screenPixel(200, 299));
    EXPECT_TRUE(near(screenPixel(199, 299), FRAME_A)) << toString(screenPixel(199, 299));
    EXPECT_TRUE(near(screenPixel(200, 300), FRAME_A)) << toString(screenPixel(200, 300));
    // The frame's 8 x 8 rectangle hangs from (197, 305), and nothing of the sheet around it shows.
    EXPECT_TRUE(near(screenPixel(197, 304), FRAME_A)) << toString(screenPixel(197, 304));
    EXPECT_TRUE(near(screenPixel(204, 297), FRAME_A)) << toString(screenPixel(204, 297));
    // One pixel past each edge is clear, so neither neighbouring sheet column (7 or 16) nor an
    // eighth row is drawn.
    EXPECT_TRUE(near(screenPixel(196, 304), CLEAR_COLOR)) << toString(screenPixel(196, 304));
    EXPECT_TRUE(near(screenPixel(205, 304), CLEAR_COLOR)) << toString(screenPixel(205, 304));
    EXPECT_TRUE(near(screenPixel(197, 305), CLEAR_COLOR)) << toString(screenPixel(197, 305));
    EXPECT_TRUE(near(screenPixel(197, 296), CLEAR_COLOR)) << toString(screenPixel(197, 296));
}

TEST_F(SpriteRenderTest, AnotherAnimationDrawsItsOwnQuad) {
    SpritePtr sprite = SpriteManager::getInstance().get(dir.file("sprites/marks.xml"));
    ASSERT_TRUE(sprite);
    // Without this the sprite would draw frame "a".
    sprite.setAnimation("b");
    renderer->draw(Orientation::FLAT_XY + Vector(50, 60, 0, 0), sprite);
    // No offset: the frame's top-left texel is the first pixel below the origin.
    EXPECT_TRUE(near(screenPixel(50, 59), ANCHOR)) << toString(screenPixel(50, 59));
    // Texel (x, y) lands at (50 + x, 59 - y); (7, 7) is (57, 52), and column 58 is past the frame.
    EXPECT_TRUE(near(screenPixel(57, 52), FRAME_B)) << toString(screenPixel(57, 52));
    EXPECT_TRUE(near(screenPixel(58, 52), CLEAR_COLOR)) << toString(screenPixel(58, 52));
    EXPECT_TRUE(near(screenPixel(50, 60), CLEAR_COLOR)) << toString(screenPixel(50, 60));
}

TEST_F(SpriteRenderTest, PngSpriteHangsFromItsTopLeftCorner) {
    SpritePtr sprite = SpriteManager::getInstance().get(dir.file("sprites/sheet.png"));
    ASSERT_TRUE(sprite);
    // The PNG alone makes a sprite of the whole 32 x 8 sheet with no offset: texel (x, y) lands at
    // (400 + x, 99 - y).
    renderer->draw(Orientation::FLAT_XY + Vector(400, 100, 0, 0), sprite);
    EXPECT_TRUE(near(screenPixel(400, 99), OUTSIDE)) << toString(screenPixel(400, 99));
    // Frame A's anchor texel (11, 5) gives (411, 94); frame B's (16, 0) gives (416, 99).
    EXPECT_TRUE(near(screenPixel(411, 94), ANCHOR)) << toString(screenPixel(411, 94));
    EXPECT_TRUE(near(screenPixel(416, 99), ANCHOR)) << toString(screenPixel(416, 99));
    // (431, 92) is the sheet's last texel (31, 7); x 432 and row 8 (y 91) lie outside the sheet.
    EXPECT_TRUE(near(screenPixel(431, 92), OUTSIDE)) << toString(screenPixel(431, 92));
    EXPECT_TRUE(near(screenPixel(432, 92), CLEAR_COLOR)) << toString(screenPixel(432, 92));
    EXPECT_TRUE(near(screenPixel(400, 91), CLEAR_COLOR)) << toString(screenPixel(400, 91));
}
