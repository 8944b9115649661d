#pragma once
// Where draws go: the screen buffer with depth testing, or the GUI buffer
// through the GUI camera without it.

#include <cstdint>

namespace Engine {
namespace Render {

enum RenderMode : int32_t {
    NORMAL = 0,
    GUI = 1,
};

} // namespace Render
} // namespace Engine
