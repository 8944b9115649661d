/*
 * Exercises the renderer with no GL context. It covers the singleton accessors, the refusal of
 * texture binds before init, the letterbox rectangle for each full-screen mode, the mode flags and
 * texts, the debug callback's log lines and the packing of the camera uniform block. The bind test
 * swaps one GL entry point for a counter and restores it before checking.
 */
#include "engine/render/FullScreenMode.h"
#include "engine/render/Render.h"
#include "engine/render/debugCallback.h"
#include "engine/math/TMatrix.h"
#include "engine/render/presentation.h"

#include "support/TestSupport.h"

#include <GL/glew.h>
#include <SDL2/SDL_video.h>
#include <gtest/gtest.h>

#include <type_traits>

using namespace Engine::Render;

// The renderer owns the window, the context and its GL objects: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Engine::Render::Render> && !std::is_copy_assignable_v<Engine::Render::Render>);

TEST(RenderTest, BothGetInstancesGiveTheOneRenderer) {
    Engine::Render::Render* renderer = Engine::Render::Render::getInstance();
    ASSERT_NE(renderer, nullptr);
    // The static member and the free function must return the same non-null object.
    EXPECT_EQ(renderer, Engine::Render::getInstance());
}

namespace {
int activeTextureCalls = 0;
void GLAPIENTRY countActiveTexture(GLenum) { ++activeTextureCalls; }
} // namespace

// Before init there is no context and no cache: a bind must not reach GL. A
// bind on another unit than the active one would first switch the unit, so a
// counting stand-in for that GL entry point shows whether any bind got through.
TEST(RenderTest, BindBeforeInitIsRefusedWithoutTouchingGl) {
    Engine::Render::Render* renderer = Engine::Render::getInstance();
    // Checked before the entry point is swapped, so a failing assert returns without leaving the
    // counter installed for later tests.
    ASSERT_EQ(renderer->getContext(), nullptr);
    const PFNGLACTIVETEXTUREPROC real = glActiveTexture;
    activeTextureCalls = 0;
    glActiveTexture = countActiveTexture;
    renderer->bind(3, 7);
    renderer->bind(1, 5);
    renderer->unbind(5);
    renderer->bind(2, 5);
    // Restored before the expectation, so later tests get the real entry point even when the count
    // is wrong.
    glActiveTexture = real;
    EXPECT_EQ(activeTextureCalls, 0);
}

TEST(RenderTest, LetterboxRectangle) {
    struct Case {
        const char* name;
        int fbW, fbH, winW, winH;
        FullScreenMode mode;
        DrawRect expected;
    };
    // WINDOW always keeps the framebuffer size at the origin. 1280x1024 in 2560x1440 scales by
    // 1440/1024 to width 1800, centred at (2560-1800)/2 = 380. In 1280x2048 it centres at y =
    // (2048-1024)/2 = 512. One spare pixel gives margin 1/2 = 0. 1920x1080 in 1280x1024, where
    // both integer quotients are 0, gives margin (1280-1821)/2 = -270.5, truncated to -270.
    const Case cases[] = {
        { "equal sizes, full screen", 1280, 1024, 1280, 1024, FULLSCREEN_WINDOW, { 0, 0, 1280, 1024 } },
        { "equal sizes, window", 1280, 1024, 1280, 1024, WINDOW, { 0, 0, 1280, 1024 } },
        { "window mode is never scaled", 1280, 1024, 1600, 1200, WINDOW, { 0, 0, 1280, 1024 } },
        { "window mode in a smaller window", 1280, 1024, 640, 480, WINDOW, { 0, 0, 1280, 1024 } },
        { "wider window fits the height", 1280, 1024, 2560, 1440, FULLSCREEN, { 380, 0, 1800, 1440 } },
        { "both quotients 0 fit the height and cut the sides", 1920, 1080, 1280, 1024, FULLSCREEN_WINDOW,
          { -270, 0, 1821, 1024 } },
        { "taller window fits the width", 1280, 1024, 1280, 2048, FULLSCREEN_WINDOW, { 0, 512, 1280, 1024 } },
        { "odd margin truncates toward zero", 1280, 1024, 1281, 1024, FULLSCREEN, { 0, 0, 1280, 1024 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRect r = computeDrawRect(c.fbW, c.fbH, c.winW, c.winH, c.mode);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

TEST(RenderTest, FullScreenModeFlagsAndTexts) {
    EXPECT_EQ(getFullScreenModeFlag(WINDOW), 0u);
    EXPECT_EQ(getFullScreenModeFlag(FULLSCREEN_WINDOW), 0x1001u);
    EXPECT_EQ(getFullScreenModeFlag(FULLSCREEN), 0x1u);
    EXPECT_STREQ(getFullScreenModeText(WINDOW), "okno");
    EXPECT_STREQ(getFullScreenModeText(FULLSCREEN_WINDOW), "pełny ekran w oknie");
    EXPECT_STREQ(getFullScreenModeText(FULLSCREEN), "pełny ekran");
    // A value outside the enumeration gets an empty text.
    EXPECT_STREQ(getFullScreenModeText(static_cast<FullScreenMode>(7)), "");
}

TEST(RenderTest, DebugCallbackMapsSourceAndSeverity) {
    struct Case {
        const char* name;
        unsigned source;
        unsigned severity;
        const char* expected;
    };
    // Lines read "LEVEL: OpenGL.debugCallback: source: message". High severity logs FAIL, medium
    // logs WARN, and low or an unknown severity such as 0x1234 logs INFO.
    const Case cases[] = {
        { "high from the compiler fails", GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_SEVERITY_HIGH,
          "FAIL: OpenGL.debugCallback: shader: boom" },
        { "medium warns", GL_DEBUG_SOURCE_API, GL_DEBUG_SEVERITY_MEDIUM, "WARN: OpenGL.debugCallback: api: boom" },
        { "low informs", GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_SEVERITY_LOW,
          "INFO: OpenGL.debugCallback: window: boom" },
        { "third party", GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_SEVERITY_LOW,
          "INFO: OpenGL.debugCallback: 3rd party: boom" },
        { "application", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_SEVERITY_HIGH,
          "FAIL: OpenGL.debugCallback: app: boom" },
        { "other", GL_DEBUG_SOURCE_OTHER, 0x1234, "INFO: OpenGL.debugCallback: other: boom" },
        { "unknown source leaves the name empty", 0x9999, GL_DEBUG_SEVERITY_MEDIUM,
          "WARN: OpenGL.debugCallback: : boom" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::LogCapture capture;
        // After the source come type 0, id 0, the severity, length 4 for "boom" and a null user
        // parameter.
        debugCallback(c.source, 0, 0, c.severity, 4, "boom", nullptr);
        EXPECT_TRUE(capture.contains(c.expected)) << capture.text();
    }
}

TEST(RenderTest, DebugCallbackDropsNotificationsAndNullText) {
    TestSupport::LogCapture capture;
    debugCallback(GL_DEBUG_SOURCE_API, 0, 0, GL_DEBUG_SEVERITY_NOTIFICATION, 4, "boom", nullptr);
    EXPECT_EQ(capture.text(), "");
    debugCallback(GL_DEBUG_SOURCE_API, 0, 0, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, nullptr);
    // A null message of length 0 at high severity is not dropped; the prefix with the source name
    // is still logged.
    EXPECT_TRUE(capture.contains("OpenGL.debugCallback: api: ")) << capture.text();
}

// The block "Uniforms" stores each matrix column after column: float 4c + r
// holds row r, column c, so GLSL sees the camera's own matrices.
TEST(RenderTest, CameraBlockIsPackedColumnMajor) {
    using Engine::Math::TMatrix;
    using Engine::Math::Vector;
    TMatrix view(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
    TMatrix projection(Vector(-1, -2, -3, -4), Vector(-5, -6, -7, -8), Vector(-9, -10, -11, -12),
                       Vector(-13, -14, -15, -16));
    Engine::Render::Render::CameraInfo info = Engine::Render::Render::packCamera(view, projection);
    // Element 1 is 5, row 1 column 0 of view, since each Vector given to TMatrix is a row. The
    // projection is the same matrix negated, so it packs to this list negated.
    const float expectedView[16] = { 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16 };
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.view[i], expectedView[i]);
        EXPECT_EQ(info.projection[i], -expectedView[i]);
    }
    // Two mat4 of 16 four-byte floats make 128 bytes; the light block's two vec4 make 32.
    static_assert(sizeof(Engine::Render::Render::CameraInfo) == 128, "the block holds two mat4");
    static_assert(sizeof(Engine::Render::Render::LightInfo) == 32, "the block holds two vec4");
}
