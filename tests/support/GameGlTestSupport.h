#pragma once
// Helpers for the tests of the game's screens: the renderer's window and
// context and the sound player, started once per test suite as the game starts
// them, and colours read back from the frame being drawn.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace GameGlTestSupport {

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override { ASSERT_TRUE(started) << initLog; }

private:
    static bool started;
    static std::string initLog;
};

// The colour (0xRRGGBB) of the renderer's screen buffer at (x, y) from its
// lower-left corner, where the game and the GUI draw.
uint32_t readPixel(int x, int y);

} // namespace GameGlTestSupport
