/*
 * Events go in at the back and come out at the front, so a listener reads them in arrival order.
 */
#include "engine/core/AppEventListener.h"

namespace Engine {
namespace Core {

AppEventListener::~AppEventListener() {
    events.clear();
}

void AppEventListener::pushEvent(const AppEvent& event) {
    events.push_back(event);
}

bool AppEventListener::popEvent(AppEvent& event) {
    if (events.empty())
        return false;
    event = events.front();
    events.pop_front();
    return true;
}

} // namespace Core
} // namespace Engine
