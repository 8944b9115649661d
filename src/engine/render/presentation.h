#pragma once
// Where the screen buffer's picture lands in the window when a frame is
// presented: the letterbox rectangle and the presentation quad's extent.

#include "engine/render/FullScreenMode.h"

namespace Engine {
namespace Render {

// A rectangle of window pixels from the window's lower-left corner.
struct DrawRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The window mode shows the picture unscaled at the lower-left corner; the
// full-screen modes fit it by the whole-number size ratios and centre it, so
// a picture wider than the window is cut off equally at both sides.
DrawRect computeDrawRect(int fbW, int fbH, int winW, int winH, FullScreenMode mode);

} // namespace Render
} // namespace Engine
