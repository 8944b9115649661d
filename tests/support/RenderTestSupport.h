#pragma once
// Helpers for tests that draw through the renderer under Xvfb: the renderer
// started once per test binary, pixels read back from an off-screen frame
// buffer (the front buffer reads back black after a swap), and textures made
// from texels given in memory.

#include "engine/render/Camera.h"
#include "engine/render/TexturePtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {
namespace Render {
class FrameBuffer;
class Render;
} // namespace Render
} // namespace Engine

namespace RenderTestSupport {

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

// Starts SDL's video and the renderer as the game does (full-screen window of
// the desktop's size); the log of init is kept. False when either failed.
bool startRenderer(std::string* initLog = nullptr);
// Clears the renderer; SDL's video stays up for the rest of the process.
void stopRenderer();

// A fixture that starts the renderer once per test suite and clears it after
// the suite; each test fails at once, with the log of init, when it did not
// start.
class RendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Started as well, for fixtures that start more with the renderer.
    static bool started;
    static std::string initLog;
    Engine::Render::Render* renderer = nullptr;
};

// The pixel at (x, y) from the frame buffer's lower-left corner; the read
// binding is put back afterwards.
Rgba readPixel(const Engine::Render::FrameBuffer& frameBuffer, int x, int y);
// Every channel within the tolerance of the expected value.
bool near(const Rgba& actual, const Rgba& expected, int tolerance = 2);
std::string toString(const Rgba& c);

// A texture of w x h texels, rows top first, 4 bytes (R, G, B, A) a texel,
// filtered NEAREST; the active unit's binding is put back afterwards.
Engine::Render::TexturePtr makeTexture(int w, int h, const std::vector<uint8_t>& texels);

// The texels of a w x h texture of one colour, for makeTexture.
std::vector<uint8_t> solidTexels(int w, int h, const Rgba& c);

// The game's camera: world units are pixels of a w x h picture, origin at the
// lower-left corner, the eye at height d above the plane z = 0.
void pixelCamera(Engine::Render::Camera& camera, int w, int h, float d = 100.0f);

} // namespace RenderTestSupport
