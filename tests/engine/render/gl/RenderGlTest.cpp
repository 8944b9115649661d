/*
 * Drives the OpenGL renderer through its public calls against a live context and checks the
 * results by reading pixels back from the screen, GUI and off-screen framebuffers. Before each
 * test the fixture calls update(), which leaves one default state and cleared buffers. It then
 * installs a pixel camera, so one world unit is one framebuffer pixel and y grows upwards.
 * Gradient textures give every texel its own colour, so a read-back pixel shows which texel landed
 * there and whether the picture is flipped. The final tests tear the renderer down with clear()
 * and build it again with init().
 */
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/SpriteFrame.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Model.h"
#include "engine/render/Render.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"

#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

using Engine::Math::Orientation;
using Engine::Math::Vector;
using Engine::Render::Camera;
using Engine::Render::FrameBuffer;
using Engine::Render::TexturePtr;
using RenderTestSupport::near;
using RenderTestSupport::readPixel;
using RenderTestSupport::solidTexels;
using RenderTestSupport::Rgba;
using RenderTestSupport::toString;

namespace {

// The value a cleared buffer reads back as: white RGB with zero alpha. A pixel that matches it
// shows that nothing was drawn there.
const Rgba CLEAR_COLOR = { 255, 255, 255, 0 };

// A texel whose colour tells its column and row apart.
Rgba texelAt(int col, int row) {
    // Each column adds 60 to red and each row adds 60 to green. Column 3, row 2 gives (190, 130,
    // 200, 255). A channel stays within a byte only for col and row up to 4; past that, the
    // uint8_t casts in gradientTexels wrap it.
    return { 10 + 60 * col, 10 + 60 * row, 200, 255 };
}

// Writes row 0 first, four bytes per texel, so a w x h texture takes w*h*4 bytes (48 for 4x3). Row
// 0 is the row that expectGradientAt expects just below the quad's top edge.
std::vector<uint8_t> gradientTexels(int w, int h) {
    std::vector<uint8_t> texels;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            Rgba c = texelAt(col, row);
            texels.insert(texels.end(), { uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a) });
        }
    }
    return texels;
}

// Asks GL directly rather than the renderer, so the checks see what was really bound or enabled
// and not what the renderer's bookkeeping believes.
GLint currentInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

class RenderGlTest : public RenderTestSupport::RendererTest {
protected:
    // If the base setup failed fatally there may be no usable renderer, so nothing more is done.
    void SetUp() override {
        RendererTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every test starts on a fresh frame: one default state, buffers cleared.
        renderer->update();
        // The camera is set after update() because update() drops the camera from the state
        // (UpdateResetsTheStateButKeepsTheLight expects it to be null afterwards).
        RenderTestSupport::pixelCamera(camera, renderer->getFrameBufferWidth(), renderer->getFrameBufferHeight());
        renderer->setCamera(camera);
    }

    // No test may leave an OpenGL error behind.
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    // Reads the renderer's screen framebuffer, not the window, so the result does not depend on a
    // swap.
    Rgba screenPixel(int x, int y) { return readPixel(renderer->getScreenBuffer(), x, y); }

    // Expects the w x h gradient texture drawn with its top-left corner at
    // (left, top), hanging down, one texel per pixel.
    void expectGradientAt(const FrameBuffer& target, int left, int top, int w, int h) {
        // Framebuffer rows count upwards, so texture row r is expected at y = top - 1 - r. With
        // top 200, row 0 is on y 199 and row 2 on y 197.
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                Rgba actual = readPixel(target, left + col, top - 1 - row);
                EXPECT_TRUE(near(actual, texelAt(col, row)))
                    << "texel " << col << "," << row << " reads " << toString(actual);
            }
        }
    }

    // Held in the fixture so tests can set it again after update() and can compare
    // getCurrentCamera() with its address.
    Camera camera;
};

} // namespace

TEST_F(RenderGlTest, InitOpensTheFullScreenWindowAndSelectsTheScreenBuffer) {
    int w = 0;
    int h = 0;
    // The full-screen window is expected to match display 0's desktop size, so that size is
    // fetched for comparison.
    SDL_DisplayMode desktop = {};
    SDL_GetDesktopDisplayMode(0, &desktop);
    renderer->getFrameBufferSize(w, h);
    EXPECT_EQ(w, desktop.w);
    EXPECT_EQ(h, desktop.h);
    EXPECT_NE(renderer->getWindow(), nullptr);
    EXPECT_NE(renderer->getContext(), nullptr);
    EXPECT_EQ(renderer->getFullScreenMode(), Engine::Render::FULLSCREEN_WINDOW);
    EXPECT_GE(renderer->getMaxTextureSize(), 1024);

    // After a fresh frame, exactly one state is expected, with the default image shader in use and
    // the screen buffer bound for both drawing and reading.
    renderer->update();
    EXPECT_EQ(renderer->getStateCount(), 1u);
    EXPECT_EQ(currentInt(GL_CURRENT_PROGRAM), GLint(renderer->getDefaultImageShader()->getProgramID()));
    EXPECT_EQ(currentInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(renderer->getScreenBuffer().getFBO()));
    EXPECT_EQ(currentInt(GL_READ_FRAMEBUFFER_BINDING), GLint(renderer->getScreenBuffer().getFBO()));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(currentInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(currentInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    // Colour blends by source alpha, while alpha uses ONE and ONE_MINUS_SRC_ALPHA, so destination
    // alpha gathers coverage. A 0.5-alpha draw over a cleared pixel gives alpha 0.5 + 0 = 0.5,
    // about 127, as ColourTintsAndBlendsByAlpha checks.
    EXPECT_EQ(currentInt(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(currentInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(renderer->getCurrentCamera(), nullptr);
    EXPECT_TRUE(near(screenPixel(5, 5), CLEAR_COLOR));
}

TEST_F(RenderGlTest, InitLogsNoFailureAndShowsTheLoadingImage) {
    // Matches the exact log lines that the base fixture's init produced, including its OK prefix.
    EXPECT_NE(initLog.find("OK  : Render.init: Utworzono kontenst OpenGLa"), std::string::npos) << initLog;
    EXPECT_NE(initLog.find("Render.init: Wyswietlanie ekranu wczytywania"), std::string::npos) << initLog;
    EXPECT_EQ(initLog.find("FAIL: Render."), std::string::npos) << initLog;
}

TEST_F(RenderGlTest, SecondInitOnlyWarns) {
    SDL_Window* window = renderer->getWindow();
    TestSupport::LogCapture capture;
    // The arguments differ from the first init on purpose. The call must still return true, only
    // warn, and leave the window and the full-screen mode as they were.
    EXPECT_TRUE(renderer->init(640, 480, "x", "", Engine::Render::WINDOW));
    EXPECT_TRUE(capture.contains("WARN: Render.init: Powtorna inicjalizacja rendera")) << capture.text();
    // The absence of the startup message shows the second call did not run init's startup path
    // again.
    EXPECT_FALSE(capture.contains("Startowanie")) << capture.text();
    EXPECT_EQ(renderer->getWindow(), window);
    EXPECT_EQ(renderer->getFullScreenMode(), Engine::Render::FULLSCREEN_WINDOW);
}

TEST_F(RenderGlTest, TextureLandsAtItsTopLeftCornerTheRightWayUp) {
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    // The top-left corner at (100, 200) means the 4x3 quad covers x 100 to 103 and y 197 to 199.
    renderer->draw(Orientation::FLAT_XY + Vector(100, 200, 0, 0), texture);
    expectGradientAt(renderer->getScreenBuffer(), 100, 200, 4, 3);
    // The four probes lie one pixel outside the quad's left, right, top and bottom edges. They
    // fail if the quad is one pixel too large on any side.
    EXPECT_TRUE(near(screenPixel(99, 199), CLEAR_COLOR));
    EXPECT_TRUE(near(screenPixel(104, 199), CLEAR_COLOR));
    EXPECT_TRUE(near(screenPixel(100, 200), CLEAR_COLOR));
    EXPECT_TRUE(near(screenPixel(100, 196), CLEAR_COLOR));
}

TEST_F(RenderGlTest, TextureRectangleShowsItsTexels) {
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    // Texels (1, 1) to (2, 2) of the texture.
    renderer->draw(Orientation::FLAT_XY + Vector(50, 60, 0, 0), texture, 1, 1, 2, 2);
    // The quad is 2x2 at (50, 60). Its top-left pixel must show texel (1, 1), its right neighbour
    // texel (2, 1), and the pixel below it texel (1, 2).
    EXPECT_TRUE(near(screenPixel(50, 59), texelAt(1, 1))) << toString(screenPixel(50, 59));
    EXPECT_TRUE(near(screenPixel(51, 59), texelAt(2, 1))) << toString(screenPixel(51, 59));
    EXPECT_TRUE(near(screenPixel(50, 58), texelAt(1, 2))) << toString(screenPixel(50, 58));
    // x 52 stays clear, so the quad is exactly two pixels wide.
    EXPECT_TRUE(near(screenPixel(52, 59), CLEAR_COLOR));
}

TEST_F(RenderGlTest, ColourTintsAndBlendsByAlpha) {
    TexturePtr white = RenderTestSupport::makeTexture(2, 2, solidTexels(2, 2, { 255, 255, 255, 255 }));
    TexturePtr blue = RenderTestSupport::makeTexture(2, 2, solidTexels(2, 2, { 0, 0, 255, 255 }));

    renderer->setColor(Vector(1.0f, 0.5f, 0.0f, 1.0f));
    renderer->draw(Orientation::FLAT_XY + Vector(10, 12, 0, 0), white);
    // The tint multiplies the texel: white times (1, 0.5, 0, 1) gives (255, 127.5, 0, 255), which
    // is read back as about 128 in green.
    EXPECT_TRUE(near(screenPixel(10, 11), { 255, 128, 0, 255 })) << toString(screenPixel(10, 11));

    // Half-transparent blue over opaque white, with depth testing off so the
    // second quad at the same depth is drawn at all.
    renderer->setDepthTest(false);
    renderer->unsetColor();
    renderer->draw(Orientation::FLAT_XY + Vector(20, 12, 0, 0), white);
    renderer->setColor(Vector(1.0f, 1.0f, 1.0f, 0.5f));
    renderer->draw(Orientation::FLAT_XY + Vector(20, 12, 0, 0), blue);
    // Blue at alpha 0.5 over opaque white gives RGB 0.5*(0, 0, 255) + 0.5*(255, 255, 255) =
    // (127.5, 127.5, 255). Alpha is 0.5*1 + 1*0.5 = 1, which is 255.
    EXPECT_TRUE(near(screenPixel(20, 11), { 127, 127, 255, 255 })) << toString(screenPixel(20, 11));
    // The colour stays in the state for later draws.
    renderer->draw(Orientation::FLAT_XY + Vector(30, 12, 0, 0), blue);
    // Over a cleared pixel (white RGB, alpha 0) the RGB result is the same. Alpha is only 0.5 +
    // 0*0.5, which is about 127.
    EXPECT_TRUE(near(screenPixel(30, 11), { 127, 127, 255, 127 })) << toString(screenPixel(30, 11));
}

TEST_F(RenderGlTest, LinesAndPolygons) {
    // Half-pixel coordinates run the line through the centres of row 300's pixels, so it should
    // cover that row.
    renderer->drawLine(Vector(10.5f, 300.5f, 0, 0), Vector(200.5f, 300.5f, 0, 0), Vector(1, 0, 0, 1));
    EXPECT_TRUE(near(screenPixel(100, 300), { 255, 0, 0, 255 })) << toString(screenPixel(100, 300));
    EXPECT_TRUE(near(screenPixel(100, 302), CLEAR_COLOR));

    std::vector<Vector> square = { Vector(300, 300, 0, 0), Vector(340, 300, 0, 0), Vector(340, 340, 0, 0),
                                   Vector(300, 340, 0, 0) };
    // The fourth argument moves every vertex 100 to the right, so the square fills x 400 to 440.
    // Its interior shows the third argument's colour, which is green.
    renderer->drawPolygon(square, Vector(1, 0, 0, 1), Vector(0, 1, 0, 1), Vector(100, 0, 0, 0));
    EXPECT_TRUE(near(screenPixel(420, 320), { 0, 255, 0, 255 })) << toString(screenPixel(420, 320));
    EXPECT_TRUE(near(screenPixel(320, 320), CLEAR_COLOR)) << "the offset moves every vertex";

    // An empty list draws nothing and leaves the stack alone.
    renderer->drawPolygon({}, Vector(1, 0, 0, 1), Vector(0, 1, 0, 1), Vector());
    EXPECT_EQ(renderer->getStateCount(), 1u);
    // The default image shader is still current, so the call did not leave a shader of its own
    // bound.
    EXPECT_EQ(currentInt(GL_CURRENT_PROGRAM), GLint(renderer->getDefaultImageShader()->getProgramID()));
}

TEST_F(RenderGlTest, FrameBufferIsDrawnTheRightWayUp) {
    FrameBuffer target;
    // Colour only: the target has no depth attachment.
    ASSERT_TRUE(target.init(8, 8, FrameBuffer::Buffers(FrameBuffer::COLOR)));
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    Camera small;
    RenderTestSupport::pixelCamera(small, 8, 8);

    // The push lets the pop undo both the framebuffer and the camera switch in one step.
    renderer->statePush();
    renderer->setFrameBuffer(target, true);
    renderer->setCamera(small);
    // With an 8-pixel-high target, a top edge at y 8 places the texture's rows on y 7, 6 and 5.
    renderer->draw(Orientation::FLAT_XY + Vector(0, 8, 0, 0), texture);
    expectGradientAt(target, 0, 8, 4, 3);
    renderer->statePop();

    // The framebuffer is drawn as a texture. The gradient must come out upright on the screen too,
    // not flipped by the read from the render target.
    renderer->draw(Orientation::FLAT_XY + Vector(500, 500, 0, 0), target);
    expectGradientAt(renderer->getScreenBuffer(), 500, 500, 4, 3);
    target.clear();
}

// The shooting screen turns depth testing off, draws three axis lines, then
// the crosshair, bullets and hearts at z 0: a later icon must lie over an
// earlier quad's transparent texels, not be cut by its depth.
TEST_F(RenderGlTest, IconsDrawnAfterLinesLieOverEachOther) {
    // A fully transparent icon: with depth testing on it could still cut the red icon that
    // overlaps it on x 604 to 607.
    TexturePtr clearIcon = RenderTestSupport::makeTexture(8, 8, solidTexels(8, 8, { 0, 0, 0, 0 }));
    TexturePtr redIcon = RenderTestSupport::makeTexture(8, 8, solidTexels(8, 8, { 255, 0, 0, 255 }));
    Engine::Graphics::SpritePtr crosshair(std::string("data/image/crosshair.png"));
    Engine::Graphics::SpritePtr heart(std::string("data/image/hud_heart.png"));
    ASSERT_TRUE(crosshair);
    ASSERT_TRUE(heart);
    int cw = crosshair.getCurrentFrame()->getWidth();
    int hw = heart.getCurrentFrame()->getWidth();
    int hh = heart.getCurrentFrame()->getHeight();

    renderer->setDepthTest(false);
    renderer->drawLine(Vector(-20, 0, 0, 0), Vector(20, 0, 0, 0), Vector(1, 0, 0, 1));
    renderer->drawLine(Vector(0, -20, 0, 0), Vector(0, 20, 0, 0), Vector(0, 1, 0, 1));
    renderer->drawLine(Vector(0, 0, -20, 0), Vector(0, 0, 20, 0), Vector(0, 0, 1, 1));
    // Drawing lines must not turn depth testing back on.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    renderer->draw(Orientation::FLAT_XY + Vector(600, 600, 0, 0), clearIcon);
    renderer->draw(Orientation::FLAT_XY + Vector(604, 600, 0, 0), redIcon);
    // x 605 lies where the two icons overlap and x 610 lies beyond the clear icon. Both pixels
    // must be red.
    EXPECT_TRUE(near(screenPixel(605, 597), { 255, 0, 0, 255 })) << toString(screenPixel(605, 597));
    EXPECT_TRUE(near(screenPixel(610, 597), { 255, 0, 0, 255 })) << toString(screenPixel(610, 597));

    // The game's own pictures: a heart over the crosshair's quad shows every
    // opaque pixel it shows when drawn alone.
    renderer->draw(Orientation::FLAT_XY + Vector(100, 400, 0, 0), crosshair);
    // This heart overlaps the crosshair quad. The heart at 2*cw is the copy drawn alone, used for
    // reference.
    renderer->draw(Orientation::FLAT_XY + Vector(100 + cw / 2, 400, 0, 0), heart);
    renderer->draw(Orientation::FLAT_XY + Vector(100 + 2 * cw, 400, 0, 0), heart);
    int opaque = 0;
    int cut = 0;
    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < hw; ++x) {
            // Only pixels that are opaque in the reference are compared, because transparent heart
            // pixels would rightly show the crosshair beneath.
            Rgba alone = screenPixel(100 + 2 * cw + x, 399 - y);
            if (alone.a != 255) {
                continue;
            }
            ++opaque;
            // Tolerance 0: any difference in an opaque pixel counts as cut.
            cut += near(screenPixel(100 + cw / 2 + x, 399 - y), alone, 0) ? 0 : 1;
        }
    }
    // Ensures the heart has opaque pixels, so a count of zero cut pixels is not trivial.
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(cut, 0);
}

TEST_F(RenderGlTest, PopPutsBackTheDepthTestTheLevelBelowAskedFor) {
    struct Case {
        const char* name;
        bool depthTest;
    };
    // Both starting values are tried, so a pop that always enabled or always disabled the test
    // would fail one of the cases.
    const Case cases[] = { { "off", false }, { "on", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setDepthTest(c.depthTest);
        renderer->statePush();
        renderer->setDepthTest(!c.depthTest);
        renderer->statePop();
        EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), c.depthTest);
    }
    // The GUI mode draws without depth testing, also after a line.
    renderer->setRenderMode(Engine::Render::GUI);
    renderer->drawLine(Vector(0, 0, 0, 0), Vector(1, 1, 0, 0), Vector(1, 1, 1, 1));
    // Lines switch state internally. Even so, GUI mode must come back with depth testing still
    // off.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    renderer->setRenderMode(Engine::Render::NORMAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

// A square drawn near the eye in one frame must not hide, by its depth, what
// the next frame draws farther away, whether that frame tests depth from its
// start or turns the test on after drawing without it.
TEST_F(RenderGlTest, DepthOfTheLastFrameHidesNothingInTheNext) {
    TexturePtr red = RenderTestSupport::makeTexture(8, 8, solidTexels(8, 8, { 255, 0, 0, 255 }));
    TexturePtr blue = RenderTestSupport::makeTexture(8, 8, solidTexels(8, 8, { 0, 0, 255, 255 }));
    const bool testsFromTheStart[] = { true, false };
    for (bool fromTheStart : testsFromTheStart) {
        SCOPED_TRACE(fromTheStart ? "depth tested from the start" : "depth tested after other draws");
        // A red square at z 50 is the square near the eye that this test is about.
        renderer->draw(Orientation::FLAT_XY + Vector(300, 308, 50, 0), red);
        EXPECT_TRUE(near(screenPixel(304, 304), { 255, 0, 0, 255 })) << toString(screenPixel(304, 304));
        // The camera is set again because update() drops it from the state.
        renderer->update();
        renderer->setCamera(camera);
        // The second pass draws once with depth testing off, then turns it on in the middle of the
        // frame. The test it turns on must not meet depth left over from the previous frame.
        if (!fromTheStart) {
            renderer->setDepthTest(false);
            renderer->draw(Orientation::FLAT_XY + Vector(500, 308, 50, 0), red);
            renderer->setDepthTest(true);
        }
        renderer->draw(Orientation::FLAT_XY + Vector(300, 308, 0, 0), blue);
        // The farther blue square shows, so update() cleared the depth buffer.
        EXPECT_TRUE(near(screenPixel(304, 304), { 0, 0, 255, 255 })) << toString(screenPixel(304, 304));
        // Depth still works within the frame: the far square stays behind a near one.
        renderer->draw(Orientation::FLAT_XY + Vector(304, 308, 50, 0), red);
        renderer->draw(Orientation::FLAT_XY + Vector(304, 308, 0, 0), blue);
        // Red at z 50 covers x 304 to 311 and y 300 to 307. Pixel (306, 304) staying red shows
        // that the later, farther blue quad was depth-tested away.
        EXPECT_TRUE(near(screenPixel(306, 304), { 255, 0, 0, 255 })) << toString(screenPixel(306, 304));
        // A new frame, so the next pass starts from the default state.
        renderer->update();
        renderer->setCamera(camera);
    }
}

TEST_F(RenderGlTest, PopRestoresTheOuterCamera) {
    TexturePtr texture = RenderTestSupport::makeTexture(2, 2, solidTexels(2, 2, { 0, 255, 0, 255 }));
    Camera shifted;
    // Twice the framebuffer width maps x differently. A draw through this camera would land
    // elsewhere, which makes a failed restore visible.
    RenderTestSupport::pixelCamera(shifted, renderer->getFrameBufferWidth() * 2, renderer->getFrameBufferHeight());

    renderer->statePush();
    renderer->setCamera(shifted);
    EXPECT_EQ(renderer->getCurrentCamera(), &shifted);
    renderer->statePop();
    EXPECT_EQ(renderer->getCurrentCamera(), &camera);
    renderer->draw(Orientation::FLAT_XY + Vector(40, 40, 0, 0), texture);
    // The texture lands at (40, 39) exactly, so the fixture camera's mapping is back and not just
    // its pointer.
    EXPECT_TRUE(near(screenPixel(40, 39), { 0, 255, 0, 255 })) << toString(screenPixel(40, 39));

    // One state left: a pop changes nothing.
    renderer->statePop();
    // Popping the last state leaves it in place: the count stays 1.
    EXPECT_EQ(renderer->getStateCount(), 1u);
    EXPECT_EQ(renderer->getCurrentCamera(), &camera);
}

TEST_F(RenderGlTest, MoveCameraShiftsTheEye) {
    TexturePtr texture = RenderTestSupport::makeTexture(2, 2, solidTexels(2, 2, { 0, 0, 255, 255 }));
    renderer->moveCamera(Vector(-10, -20, 0, 0));
    renderer->draw(Orientation::FLAT_XY + Vector(40, 40, 0, 0), texture);
    // Moving the eye by (-10, -20) shifts the picture by (+10, +20). The corner at world (40, 40)
    // lands on pixel (50, 40 + 20 - 1 = 59).
    EXPECT_TRUE(near(screenPixel(50, 59), { 0, 0, 255, 255 })) << toString(screenPixel(50, 59));
    EXPECT_TRUE(near(screenPixel(40, 39), CLEAR_COLOR)) << toString(screenPixel(40, 39));
}

TEST_F(RenderGlTest, GuiModeDrawsIntoTheGuiBufferAndUpdateClearsIt) {
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    renderer->setRenderMode(Engine::Render::GUI);
    // GUI mode is set twice to show that repeating it does no harm.
    renderer->setRenderMode(Engine::Render::GUI);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(currentInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(renderer->getGuiBuffer().getFBO()));
    // GUI coordinates: y grows downwards from the top-left corner.
    renderer->draw(Orientation::GUI + Vector(10, 20, 0, 0), texture);
    int h = renderer->getFrameBufferHeight();
    // GUI y 20 measured from the top is framebuffer y h - 20, so the rows land on h - 21 to h -
    // 23.
    expectGradientAt(renderer->getGuiBuffer(), 10, h - 20, 4, 3);
    // The GUI draw left the screen buffer untouched.
    EXPECT_TRUE(near(screenPixel(10, h - 21), CLEAR_COLOR));

    // update() must clear the GUI buffer and return to NORMAL mode with depth testing on.
    renderer->update();
    EXPECT_TRUE(near(readPixel(renderer->getGuiBuffer(), 10, h - 21), CLEAR_COLOR))
        << toString(readPixel(renderer->getGuiBuffer(), 10, h - 21));
    EXPECT_EQ(renderer->getState().renderMode, Engine::Render::NORMAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(RenderGlTest, UpdateResetsTheStateButKeepsTheLight) {
    renderer->setLight(Vector(0, 0, -1, 0), Vector(1, 0.5f, 0.25f, 1));
    renderer->setColor(Vector(1, 0, 0, 1));
    renderer->setShader(renderer->getDefaultPrimitiveShader());
    renderer->statePush();
    renderer->update();

    const Engine::Render::Render::State& state = renderer->getState();
    EXPECT_EQ(renderer->getStateCount(), 1u);
    EXPECT_TRUE(state.lightEnabled);
    // The stored direction is the negation of the one passed: -1 in z becomes 1.
    EXPECT_FLOAT_EQ(state.lightInfo.direction[2], 1.0f);
    EXPECT_FLOAT_EQ(state.lightInfo.color[1], 0.5f);
    // The colour went back to white (x and y are both 1), while the light survived update().
    EXPECT_FLOAT_EQ(state.color.x, 1.0f);
    EXPECT_FLOAT_EQ(state.color.y, 1.0f);
    EXPECT_EQ(state.camera, nullptr);
    EXPECT_EQ(state.shader, static_cast<const Engine::Render::Shader*>(renderer->getDefaultImageShader()));
    EXPECT_EQ(state.frameBuffer, &renderer->getScreenBuffer());
    // With the light unset, update() also keeps it off: it preserves the light state either way.
    renderer->unsetLight();
    renderer->update();
    EXPECT_FALSE(renderer->getState().lightEnabled);
}

TEST_F(RenderGlTest, TextureCacheSkipsBindsItAlreadyMade) {
    TexturePtr a = RenderTestSupport::makeTexture(1, 1, solidTexels(1, 1, { 1, 2, 3, 4 }));
    TexturePtr b = RenderTestSupport::makeTexture(1, 1, solidTexels(1, 1, { 1, 2, 3, 4 }));
    // Both textures hold the same texel, so only their GL names tell them apart.
    GLuint nameA = a->getTextureID();
    GLuint nameB = b->getTextureID();

    renderer->bind(0, nameA);
    EXPECT_EQ(currentInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(currentInt(GL_TEXTURE_BINDING_2D), GLint(nameA));
    // Behind the cache's back: the cache still believes A is bound, so it
    // sends nothing.
    glBindTexture(GL_TEXTURE_2D, nameB);
    // The cache still believes A is bound, so it sends nothing and B stays bound.
    renderer->bind(0, nameA);
    EXPECT_EQ(currentInt(GL_TEXTURE_BINDING_2D), GLint(nameB));
    // Once forgotten, A is bound again.
    renderer->unbind(nameA);
    // The texture overload binds A on unit 0 once the cache has forgotten it.
    renderer->bind(a);
    EXPECT_EQ(currentInt(GL_TEXTURE_BINDING_2D), GLint(nameA));

    renderer->bind(2, b);
    EXPECT_EQ(currentInt(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(currentInt(GL_TEXTURE_BINDING_2D), GLint(nameB));
    // Binding name 0 on unit 0 makes unit 0 active again after unit 2.
    renderer->bind(0, 0u);
    EXPECT_EQ(currentInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // A unit beyond the cache is refused.
    renderer->bind(100000, nameB);
    // The refused bind leaves the active unit as it was.
    EXPECT_EQ(currentInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

TEST_F(RenderGlTest, WindowModes) {
    TestSupport::LogCapture capture;
    // Setting the mode already in effect must log nothing.
    EXPECT_TRUE(renderer->setFullscreen(Engine::Render::FULLSCREEN_WINDOW));
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(renderer->toggleFullscreen());
    EXPECT_EQ(renderer->getFullScreenMode(), Engine::Render::WINDOW);
    // Toggling from full-screen window gives WINDOW and logs the switch. Toggling again returns to
    // FULLSCREEN_WINDOW.
    EXPECT_TRUE(capture.contains("Render.setFullscreen: Przełączanie na okno")) << capture.text();
    EXPECT_TRUE(renderer->toggleFullscreen());
    EXPECT_EQ(renderer->getFullScreenMode(), Engine::Render::FULLSCREEN_WINDOW);
    int w = 0;
    int h = 0;
    // After the mode changes, the combined size getter must agree with the separate width and
    // height getters.
    renderer->getFrameBufferSize(w, h);
    EXPECT_EQ(w, renderer->getFrameBufferWidth());
    EXPECT_EQ(h, renderer->getFrameBufferHeight());
}

TEST_F(RenderGlTest, ImageShowsItsRectangleOfTheTexture) {
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    // The rectangle is texels (1, 1) to (2, 2), with an empty name. The picture must match the
    // TextureRectangleShowsItsTexels result.
    Engine::Graphics::ImagePtr image = Engine::Graphics::ImageManager::getInstance().get(texture, 1, 1, 2, 2, "");
    ASSERT_TRUE(image);
    renderer->draw(Orientation::FLAT_XY + Vector(50, 60, 0, 0), image);
    EXPECT_TRUE(near(screenPixel(50, 59), texelAt(1, 1))) << toString(screenPixel(50, 59));
    // The pixel one right and one down from the corner shows texel (2, 2).
    EXPECT_TRUE(near(screenPixel(51, 58), texelAt(2, 2))) << toString(screenPixel(51, 58));
    EXPECT_TRUE(near(screenPixel(52, 59), CLEAR_COLOR));
}

// A sprite draws its current frame's quad from its own buffer, the same
// picture as its texture drawn at the same kind of placement.
TEST_F(RenderGlTest, SpriteDrawsItsCurrentFrameWithTheDefaultShader) {
    Engine::Graphics::SpritePtr sprite(std::string("data/image/hud_heart.png"));
    TexturePtr texture(std::string("data/image/hud_heart.png"));
    ASSERT_TRUE(sprite);
    ASSERT_TRUE(texture);
    const Engine::Graphics::Sprite::Frame* frame = sprite.getCurrentFrame();
    ASSERT_NE(frame, nullptr);
    int w = frame->getWidth();
    int h = frame->getHeight();

    // The primitive shader is set first, so the check below shows the sprite draw switched to the
    // default image shader.
    renderer->setShader(renderer->getDefaultPrimitiveShader());
    renderer->draw(Orientation::FLAT_XY + Vector(100, 900, 0, 0), sprite);
    EXPECT_EQ(renderer->getState().shader,
              static_cast<const Engine::Render::Shader*>(renderer->getDefaultImageShader()));
    // The texture copy is placed w + 10 pixels to the right, so its pixel x sits at 110 + w + x.
    renderer->draw(Orientation::FLAT_XY + Vector(100 + w + 10, 900, 0, 0), texture);
    int differing = 0;
    int covered = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba fromSprite = screenPixel(100 + x, 899 - y);
            Rgba fromTexture = screenPixel(110 + w + x, 899 - y);
            // The sprite and the texture are compared exactly, with tolerance 0.
            differing += near(fromSprite, fromTexture, 0) ? 0 : 1;
            // Counts pixels that differ from the clear colour, so the equality above is not met by
            // two empty areas.
            covered += near(fromSprite, CLEAR_COLOR, 0) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(covered, 0);
    // The pixels just right of the frame and just above its top edge stay clear, so the sprite
    // quad is exactly w wide with its top at y 900.
    EXPECT_TRUE(near(screenPixel(100 + w, 899), CLEAR_COLOR));
    EXPECT_TRUE(near(screenPixel(100, 900), CLEAR_COLOR));

    // An empty handle draws nothing and keeps the shader.
    renderer->setShader(renderer->getDefaultPrimitiveShader());
    renderer->draw(Orientation::FLAT_XY, Engine::Graphics::SpritePtr());
    // The primitive shader is still current after drawing the empty handle.
    EXPECT_EQ(currentInt(GL_CURRENT_PROGRAM), GLint(renderer->getDefaultPrimitiveShader()->getProgramID()));
}

TEST_F(RenderGlTest, VertexBufferWholeAndRange) {
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    Engine::Render::VertexBuffer buffer;
    // Each draw records one quad of four vertices: the first at offset 0 and the second 10 to the
    // right.
    buffer.draw(Orientation::FLAT_XY + Vector(0, 0, 0, 0), texture);
    buffer.draw(Orientation::FLAT_XY + Vector(10, 0, 0, 0), texture);
    // finalize() uploads the vertices. Without it the buffer is refused, as the pending buffer
    // below shows.
    ASSERT_TRUE(buffer.finalize());
    renderer->bind(texture);

    // The buffer's own offsets are added to the draw position, so the quads land at x 700 and x
    // 710.
    renderer->draw(Orientation::FLAT_XY + Vector(700, 100, 0, 0), buffer);
    expectGradientAt(renderer->getScreenBuffer(), 700, 100, 4, 3);
    expectGradientAt(renderer->getScreenBuffer(), 710, 100, 4, 3);

    // Vertices 4 to 7: the second quad only. A range reaching past the end,
    // or an empty one, draws nothing.
    renderer->draw(Orientation::FLAT_XY + Vector(700, 200, 0, 0), buffer, 4, 8);
    // The arguments act as a start and an exclusive end. (4, 8) draws the second quad, (4, 12)
    // runs past the eight vertices, and (4, 4) is empty. Read as a start and a count, (4, 4) would
    // draw the second quad at y 300, and 710, 299 would not be clear.
    renderer->draw(Orientation::FLAT_XY + Vector(700, 300, 0, 0), buffer, 4, 12);
    renderer->draw(Orientation::FLAT_XY + Vector(700, 300, 0, 0), buffer, 4, 4);
    // x 700 is clear, so the range (4, 8) left out the first quad.
    EXPECT_TRUE(near(screenPixel(700, 199), CLEAR_COLOR));
    expectGradientAt(renderer->getScreenBuffer(), 710, 200, 4, 3);
    EXPECT_TRUE(near(screenPixel(710, 299), CLEAR_COLOR));

    // A buffer that was never uploaded is refused rather than read from
    // client memory.
    Engine::Render::VertexBuffer pending;
    // Recorded but never finalized.
    pending.draw(Orientation::FLAT_XY, texture);
    renderer->draw(Orientation::FLAT_XY + Vector(700, 400, 0, 0), pending);
    EXPECT_TRUE(near(screenPixel(700, 399), CLEAR_COLOR));
    buffer.clear();
}

TEST_F(RenderGlTest, ModelDrawsTrianglesInsideAPushAndPop) {
    TexturePtr white = RenderTestSupport::makeTexture(1, 1, solidTexels(1, 1, { 255, 255, 255, 255 }));
    // A white texel tinted by the colour makes the covered pixels show the colour itself.
    renderer->bind(white);
    renderer->setColor(Vector(0, 1, 0, 1));
    // Two triangles make a 10x10 square with zero texture coordinates, so every fragment samples
    // the single white texel.
    const Engine::Render::Vertex square[6] = {
        Engine::Render::Vertex(0, 0, 0, 0, 0), Engine::Render::Vertex(10, 0, 0, 0, 0),
        Engine::Render::Vertex(10, 10, 0, 0, 0), Engine::Render::Vertex(0, 0, 0, 0, 0),
        Engine::Render::Vertex(10, 10, 0, 0, 0), Engine::Render::Vertex(0, 10, 0, 0, 0),
    };

    // Without a shader of its own the model takes the current one.
    Engine::Render::Model plain;
    for (const Engine::Render::Vertex& v : square) {
        plain.getVBO().add(v);
    }
    ASSERT_TRUE(plain.getVBO().finalize());
    // Placed at (800, 100), the square covers x 800 to 810 and y 100 to 110, so pixel (805, 105)
    // must be green.
    renderer->draw(Orientation::FLAT_XY + Vector(800, 100, 0, 0), plain);
    EXPECT_TRUE(near(screenPixel(805, 105), { 0, 255, 0, 255 })) << toString(screenPixel(805, 105));

    // With its own shader (world positions, flat colour), the current one
    // comes back afterwards.
    Engine::Render::Model flat(renderer->getDefaultPrimitiveShader(), 0);
    for (const Engine::Render::Vertex& v : square) {
        flat.getVBO().add(v);
    }
    ASSERT_TRUE(flat.getVBO().finalize());
    renderer->setColor(Vector(1, 0, 0, 1));
    renderer->draw(Orientation::FLAT_XY + Vector(800, 100, 0, 0), flat);
    // The red lands at (5, 5), so with this shader the placement offset is not applied and the
    // square stays at x 0 to 10.
    EXPECT_TRUE(near(screenPixel(5, 5), { 255, 0, 0, 255 })) << toString(screenPixel(5, 5));
    // One state and the default image shader again, so the model draw pushed and popped around its
    // own shader.
    EXPECT_EQ(renderer->getStateCount(), 1u);
    EXPECT_EQ(currentInt(GL_CURRENT_PROGRAM), GLint(renderer->getDefaultImageShader()->getProgramID()));
    plain.getVBO().clear();
    flat.getVBO().clear();
}

TEST_F(RenderGlTest, EffectShaderPassPresentsWithoutErrors) {
    TestSupport::TempDir dir;
    // The effect is the default image shader's own source copied to a temporary file, so it passes
    // the picture through.
    dir.write("effect.glsl", TestSupport::readFile("data/shader/default_image.glsl"));
    Engine::Render::ShaderPtr effect(dir.file("effect.glsl"));
    ASSERT_TRUE(effect);
    renderer->setShaderEffect(effect);
    // An empty handle is passed as well. Presenting afterwards must still raise no GL error and
    // leave one state with the default image shader bound.
    renderer->setShaderEffect(Engine::Render::ShaderPtr());
    renderer->update();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(renderer->getStateCount(), 1u);
    EXPECT_EQ(currentInt(GL_CURRENT_PROGRAM), GLint(renderer->getDefaultImageShader()->getProgramID()));
    // The effect is removed and a frame presented, so later tests start without it.
    renderer->unsetShaderEffect();
    renderer->update();
}

// Without a context GL has no error to tell: the line carries SDL's reason.
TEST_F(RenderGlTest, ContextFailureTellsSdlsReason) {
    renderer->clear();
    // No driver provides OpenGL major version 99, so context creation fails.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 99);
    TestSupport::LogCapture capture;
    bool ok = renderer->init(1280, 1024, "vexmora.exe has crashed", "", Engine::Render::FULLSCREEN_WINDOW);
    // Resets the attributes at once, so the rebuild at the end of the test gets a normal context.
    SDL_GL_ResetAttributes();
    EXPECT_FALSE(ok);
    std::string line = "FAIL: Render.init: Nie udalo sie utworzyc kontekstu OpenGLa: ";
    std::string text = capture.text();
    size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    // Takes the text between the prefix and the end of its line. If no newline follows, find
    // returns npos and substr takes the rest of the text.
    std::string reason = text.substr(at + line.size(), text.find('\n', at) - at - line.size());
    EXPECT_FALSE(reason.empty());
    // Without a context, GL has no error of its own to report. A reason reading "no error" would
    // show the line used GL rather than SDL.
    EXPECT_EQ(reason.find("no error"), std::string::npos) << reason;

    // Rebuilds the renderer so later tests have one again.
    renderer->clear();
    ASSERT_TRUE(renderer->init(1280, 1024, "vexmora.exe has crashed", "", Engine::Render::FULLSCREEN_WINDOW));
}

// Runs last: it tears the renderer down and builds it again for the suite.
TEST_F(RenderGlTest, ClearTwiceThenInitAgain) {
    renderer->clear();
    // A second clear on a renderer that is already cleared must do no harm.
    renderer->clear();
    EXPECT_EQ(renderer->getWindow(), nullptr);
    EXPECT_EQ(renderer->getContext(), nullptr);
    // Everything is released: no states, no screen FBO, no default image shader.
    EXPECT_EQ(renderer->getStateCount(), 0u);
    EXPECT_EQ(renderer->getScreenBuffer().getFBO(), 0u);
    EXPECT_FALSE(renderer->getDefaultImageShader());

    ASSERT_TRUE(renderer->init(1280, 1024, "vexmora.exe has crashed", "", Engine::Render::FULLSCREEN_WINDOW));
    EXPECT_EQ(renderer->getStateCount(), 1u);
    Camera again;
    RenderTestSupport::pixelCamera(again, renderer->getFrameBufferWidth(), renderer->getFrameBufferHeight());
    // A camera is needed because init starts without one, as update() does.
    renderer->setCamera(again);
    TexturePtr texture = RenderTestSupport::makeTexture(4, 3, gradientTexels(4, 3));
    renderer->draw(Orientation::FLAT_XY + Vector(100, 200, 0, 0), texture);
    // The same gradient check as TextureLandsAtItsTopLeftCornerTheRightWayUp proves the rebuilt
    // renderer draws correctly.
    expectGradientAt(renderer->getScreenBuffer(), 100, 200, 4, 3);
}

// A missing default shader fails init with its FAIL line; clear then releases
// what was made before the failure, and a later init builds everything again.
TEST_F(RenderGlTest, FailedInitIsClearedAndCanBeRepeated) {
    renderer->clear();
    TestSupport::TempDir empty;
    TestSupport::LogCapture capture;
    bool ok = false;
    {
        // init runs from an empty directory, so the relative shader path cannot be found. The
        // scope restores the working directory before any later file loads.
        TestSupport::WorkingDir inEmpty(empty.path());
        ok = renderer->init(1280, 1024, "vexmora.exe has crashed", "", Engine::Render::FULLSCREEN_WINDOW);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(capture.contains(
        "FAIL: Render.init: Nie udalo sie wczytac domyslnego shadera (data/shader/default_image.glsl)"))
        << capture.text();
    // The window was made before the shader load failed, and the failed init keeps it until
    // clear().
    EXPECT_NE(renderer->getWindow(), nullptr);

    renderer->clear();
    EXPECT_EQ(renderer->getWindow(), nullptr);
    EXPECT_EQ(renderer->getScreenBuffer().getFBO(), 0u);
    // Back in the normal directory, init succeeds and ends with one state.
    ASSERT_TRUE(renderer->init(1280, 1024, "vexmora.exe has crashed", "", Engine::Render::FULLSCREEN_WINDOW));
    EXPECT_EQ(renderer->getStateCount(), 1u);
}
