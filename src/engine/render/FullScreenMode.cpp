/*
 * Maps each window mode to its SDL window flag and its log text; WINDOW gets flag 0, a plain
 * window, and any value outside the enum gives 0 and an empty string.
 */
#include "engine/render/FullScreenMode.h"

#include <SDL2/SDL_video.h>

namespace Engine {
namespace Render {

uint32_t getFullScreenModeFlag(FullScreenMode mode) {
    switch (mode) {
    case FULLSCREEN_WINDOW:
        return SDL_WINDOW_FULLSCREEN_DESKTOP;
    case FULLSCREEN:
        return SDL_WINDOW_FULLSCREEN;
    default:
        return 0;
    }
}

const char* getFullScreenModeText(FullScreenMode mode) {
    switch (mode) {
    case WINDOW:
        return "okno";
    case FULLSCREEN_WINDOW:
        return "pełny ekran w oknie";
    case FULLSCREEN:
        return "pełny ekran";
    default:
        return "";
    }
}

} // namespace Render
} // namespace Engine
