#pragma once
// The window modes of the renderer, with the SDL window flag and the log text
// of each.

#include <cstdint>

namespace Engine {
namespace Render {

enum FullScreenMode : int32_t {
    WINDOW = 0,
    FULLSCREEN_WINDOW = 1,
    FULLSCREEN = 2,
};

// The SDL window flag of the mode; 0 for a value that is no mode.
uint32_t getFullScreenModeFlag(FullScreenMode mode);
// The mode's text in log lines; empty for a value that is no mode.
const char* getFullScreenModeText(FullScreenMode mode);

} // namespace Render
} // namespace Engine
