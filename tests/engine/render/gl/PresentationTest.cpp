// The picture as the player sees it: the window's own pixels, read back just
// before the swap presents them (after the swap they read back black).

#include "engine/math/Orientation.h"
#include "engine/render/Render.h"

#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Engine::Math::Orientation;
using Engine::Math::Vector;
using RenderTestSupport::near;
using RenderTestSupport::Rgba;
using RenderTestSupport::solidTexels;
using RenderTestSupport::toString;

namespace {

// The window's pixels, rows from the bottom, read at the armed swap.
bool captureArmed = false;
int capturedWidth = 0;
std::vector<uint8_t> captured;

void captureWindow(SDL_Window* window) {
    int height = 0;
    SDL_GL_GetDrawableSize(window, &capturedWidth, &height);
    captured.assign(static_cast<size_t>(capturedWidth) * static_cast<size_t>(height) * 4, 0);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glFinish();
    glReadPixels(0, 0, capturedWidth, height, GL_RGBA, GL_UNSIGNED_BYTE, captured.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
}

Rgba windowPixel(int x, int y) {
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(capturedWidth) + static_cast<size_t>(x)) * 4;
    return { captured[at], captured[at + 1], captured[at + 2], captured[at + 3] };
}

} // namespace

// This binary's swap: reads the window back first when a test armed it.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    typedef void (*SwapFunction)(SDL_Window*);
    static SwapFunction next = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (captureArmed) {
        captureArmed = false;
        captureWindow(window);
    }
    next(window);
}

namespace {

const Rgba RED = { 255, 0, 0, 255 };
const Rgba BLUE = { 0, 0, 255, 255 };
const Rgba WHITE = { 255, 255, 255, 255 };
// What the effect below makes of red.
const Rgba RED_THROUGH_EFFECT = { 0, 255, 0, 255 };

// Swaps red and green, so that a pixel tells whether the effect pass made it.
const char* const SWAP_EFFECT = R"(#pragma kelvarix vertex
#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(std140) uniform Uniforms {
    mat4 view;
    mat4 projection;
};
uniform mat4 u_model;
out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = projection * view * u_model * vec4(a_position, 1.0);
}

#pragma kelvarix fragment
#version 330 core
uniform sampler2D u_texture;
uniform vec4 u_color;
in vec2 v_uv;
out vec4 fragColor;
void main() {
    fragColor = texture(u_texture, v_uv).grba * u_color;
}
)";

struct PresentationCase {
    const char* name;
    bool effect;
    Engine::Render::RenderMode endMode;
};

void PrintTo(const PresentationCase& c, std::ostream* os) {
    *os << c.name;
}

class PresentationTest : public RenderTestSupport::RendererTest,
                         public ::testing::WithParamInterface<PresentationCase> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (HasFatalFailure())
            return;
        renderer->update();
    }

    void TearDown() override {
        if (!renderer)
            return;
        renderer->unsetShaderEffect();
        renderer->update();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

const PresentationCase PRESENTATION_CASES[] = {
    { "CopyEndingInNormalMode", false, Engine::Render::NORMAL },
    { "CopyEndingInGuiMode", false, Engine::Render::GUI },
    { "EffectEndingInNormalMode", true, Engine::Render::NORMAL },
    { "EffectEndingInGuiMode", true, Engine::Render::GUI },
};

} // namespace

// A red square in the game picture and a blue one in the GUI: the window shows
// the game picture (through the effect when one is set) with the GUI over it,
// whatever depth state the frame's last render mode left.
TEST_P(PresentationTest, WindowShowsTheGamePictureWithTheGuiOverIt) {
    const PresentationCase& c = GetParam();
    TestSupport::TempDir dir;
    Engine::Render::ShaderPtr effect;
    if (c.effect) {
        dir.write("effect.glsl", SWAP_EFFECT);
        effect = Engine::Render::ShaderPtr(dir.file("effect.glsl"));
        ASSERT_TRUE(effect);
        renderer->setShaderEffect(effect);
    }
    int w = renderer->getFrameBufferWidth();
    int h = renderer->getFrameBufferHeight();
    Engine::Render::Camera camera;
    RenderTestSupport::pixelCamera(camera, w, h);
    renderer->setCamera(camera);
    Engine::Render::TexturePtr red = RenderTestSupport::makeTexture(8, 8, solidTexels(8, 8, RED));
    Engine::Render::TexturePtr blue = RenderTestSupport::makeTexture(8, 8, solidTexels(8, 8, BLUE));
    // The game picture: the red square's top-left corner at (100, 108), y upwards.
    renderer->draw(Orientation::FLAT_XY + Vector(100, 108, 0, 0), red);
    renderer->setRenderMode(Engine::Render::GUI);
    // The GUI: the blue square 200 pixels from the top, y downwards, so on
    // window rows h - 208 to h - 201.
    renderer->draw(Orientation::GUI + Vector(200, 200, 0, 0), blue);
    renderer->setRenderMode(c.endMode);

    captureArmed = true;
    renderer->update();
    ASSERT_FALSE(captureArmed) << "the renderer did not swap";

    Rgba game = windowPixel(104, 104);
    Rgba gui = windowPixel(204, h - 204);
    EXPECT_TRUE(near(game, c.effect ? RED_THROUGH_EFFECT : RED)) << toString(game);
    EXPECT_TRUE(near(gui, BLUE)) << toString(gui);
    EXPECT_TRUE(near(windowPixel(50, 50), WHITE)) << toString(windowPixel(50, 50));
    EXPECT_TRUE(near(windowPixel(w - 1, h - 1), WHITE)) << toString(windowPixel(w - 1, h - 1));
    // The next frame starts as always: the normal mode with depth testing on.
    EXPECT_EQ(renderer->getState().renderMode, Engine::Render::NORMAL);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

INSTANTIATE_TEST_SUITE_P(RenderModesAndEffect, PresentationTest, ::testing::ValuesIn(PRESENTATION_CASES),
                         [](const ::testing::TestParamInfo<PresentationCase>& info) { return info.param.name; });
