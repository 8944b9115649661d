#pragma once
// Helpers for the tests of shaders, textures, bitmaps and buffers: a hidden
// window with a GL context for a test's lifetime, and small image files
// written on the spot.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Starts SDL's video on the X display and nothing else: SDL would otherwise
// fall back to its off-screen driver, where GLEW cannot start, and the test
// would fail far from the cause. On failure `error` holds SDL's reason and the
// display asked for.
bool startVideo(std::string& error);

// A fixture that makes current a hidden window's GL context (the window
// system's default, a compatibility profile) with GLEW initialised. The
// context is shared by every test of the process.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// One RGBA pixel as its four bytes R, G, B, A in a 32-bit value 0xRRGGBBAA.
typedef uint32_t Rgba;

// An 8-bit RGBA PNG of the given pixels, rows top first.
std::string makePng(int width, int height, const std::vector<Rgba>& pixels);

// The four bytes R, G, B, A of each pixel, in memory order.
std::vector<unsigned char> rgbaBytes(const std::vector<Rgba>& pixels);

// The GL objects of one kind with a name up to `limit` that exist now, to
// show that a failing operation left none behind.
int countShaderObjects(unsigned limit = 256);
int countTextures(unsigned limit = 256);
int countRenderbuffers(unsigned limit = 256);

} // namespace TestSupport
