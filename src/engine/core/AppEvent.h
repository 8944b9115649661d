#pragma once
// One input event of the engine, translated from a window-system event and
// copied into the queue of every listener registered for its kind.

#include <cstdint>

namespace Engine {
namespace Core {

class AppEvent {
public:
    enum Type : int32_t {
        NONE = 0,
        KEY_DOWN = 1,
        KEY_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_KEY_DOWN = 4,
        MOUSE_KEY_UP = 5,
        MOUSE_WHEEL = 6,
        WINDOW_HIDE = 7,
        WINDOW_SHOW = 8,
    };

    AppEvent() {}

    AppEvent& initKeyDown(uint32_t key, uint32_t mod);
    AppEvent& initKeyUp(uint32_t key, uint32_t mod);
    // The relative motions go into key and mod as their two's-complement bits.
    AppEvent& initMouseMove(int32_t relX, int32_t relY, int32_t x, int32_t y, uint32_t buttons);
    AppEvent& initMouseKeyDown(int32_t x, int32_t y, uint32_t button);
    AppEvent& initMouseKeyUp(int32_t x, int32_t y, uint32_t button);
    AppEvent& initMouseWheel(int32_t amount);
    AppEvent& initWindowHide();
    AppEvent& initWindowShow();

    Type getType() const { return static_cast<Type>(type); }

    int32_t type = NONE;
    uint32_t key = 0;
    uint32_t mod = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t button = 0;
};

} // namespace Core
} // namespace Engine
