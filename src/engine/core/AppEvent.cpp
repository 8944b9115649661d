/*
 * Each init fills the event in place and returns the same object, so a temporary can be built and
 * handed on in one expression, as translateEvent does with pushEvent(AppEvent().initKeyDown(...)).
 * Each sets the type and only the fields its kind uses; the rest keep what they held, zero on a
 * fresh event.
 */
#include "engine/core/AppEvent.h"

namespace Engine {
namespace Core {

AppEvent& AppEvent::initKeyDown(uint32_t keyCode, uint32_t modifiers) {
    type = KEY_DOWN;
    key = keyCode;
    mod = modifiers;
    return *this;
}

AppEvent& AppEvent::initKeyUp(uint32_t keyCode, uint32_t modifiers) {
    type = KEY_UP;
    key = keyCode;
    mod = modifiers;
    return *this;
}

AppEvent& AppEvent::initMouseMove(int32_t relX, int32_t relY, int32_t posX, int32_t posY, uint32_t buttons) {
    type = MOUSE_MOVE;
    // Stored as unsigned bits: a relX of -3 becomes 4294967293 in key.
    key = static_cast<uint32_t>(relX);
    mod = static_cast<uint32_t>(relY);
    x = posX;
    y = posY;
    button = buttons;
    return *this;
}

AppEvent& AppEvent::initMouseKeyDown(int32_t posX, int32_t posY, uint32_t buttonNumber) {
    type = MOUSE_KEY_DOWN;
    x = posX;
    y = posY;
    button = buttonNumber;
    return *this;
}

AppEvent& AppEvent::initMouseKeyUp(int32_t posX, int32_t posY, uint32_t buttonNumber) {
    type = MOUSE_KEY_UP;
    x = posX;
    y = posY;
    button = buttonNumber;
    return *this;
}

AppEvent& AppEvent::initMouseWheel(int32_t amount) {
    type = MOUSE_WHEEL;
    // Only vertical scrolling is carried, in y; x and button are cleared.
    x = 0;
    y = amount;
    button = 0;
    return *this;
}

// Hide and show change only the type.
AppEvent& AppEvent::initWindowHide() {
    type = WINDOW_HIDE;
    return *this;
}

AppEvent& AppEvent::initWindowShow() {
    type = WINDOW_SHOW;
    return *this;
}

} // namespace Core
} // namespace Engine
