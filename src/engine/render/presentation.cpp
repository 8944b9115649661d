/*
 * Computes the window rectangle that the frame buffer's picture is drawn into. In window mode the
 * picture is drawn unscaled; otherwise it is fitted to the window's full height or full width.
 */
#include "engine/render/presentation.h"

#include <cmath>

namespace Engine {
namespace Render {

DrawRect computeDrawRect(int fbW, int fbH, int winW, int winH, FullScreenMode mode) {
    DrawRect rect;
    if (mode == WINDOW) {
        rect.w = fbW;
        rect.h = fbH;
        return rect;
    }
    float aspect = static_cast<float>(fbW) / static_cast<float>(fbH);
    // Whole-number quotients on purpose: equal quotients fit the height.
    float qx = static_cast<float>(winW / fbW);
    float qy = static_cast<float>(winH / fbH);
    // For example, 320x200 in 1920x1080 gives aspect 1.6, qx 6 and qy 5, so the picture fits the
    // height: w is ceil(1080*1.6)=1728, h is 1080 and x is 96.
    if (qx >= qy) {
        rect.w = static_cast<int>(std::ceil(static_cast<float>(winH) * aspect));
        rect.h = winH;
        rect.x = (winW - rect.w) / 2;
        return rect;
    }
    rect.w = winW;
    rect.h = static_cast<int>(std::floor(static_cast<float>(winW) / aspect));
    rect.y = (winH - rect.h) / 2;
    return rect;
}

} // namespace Render
} // namespace Engine
