#pragma once
// Helpers for the tests of the game's screens: a fixture that opens the
// renderer's window and context and the sound player once per test suite, and
// a temporary working folder for the high-score file.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GameGlTestSupport {

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
};

// Makes a fresh folder the working folder while it lives.
class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    const TestSupport::TempDir& dir() const { return folder; }

private:
    TestSupport::TempDir folder;
    std::string previous;
};

// The colour (0xRRGGBB) at a pixel of the frame buffer being drawn into,
// counted from its bottom-left corner as the game's world is.
uint32_t readPixel(int x, int y);

} // namespace GameGlTestSupport
