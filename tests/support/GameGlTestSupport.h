#pragma once
// Helpers for the tests of the game's screens: the renderer's window and
// context and the sound player, started once per test suite as the game starts
// them, and colours read back from the frame being drawn.

#include "support/RenderTestSupport.h"

#include <cstdint>

namespace GameGlTestSupport {

class ScreenTest : public RenderTestSupport::RendererTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
};

// The colour (0xRRGGBB) of the renderer's screen buffer at (x, y) from its
// lower-left corner, where the game and the GUI draw.
uint32_t readPixel(int x, int y);

} // namespace GameGlTestSupport
