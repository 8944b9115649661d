#pragma once
// A first-in-first-out queue of input events. The owner unregisters the
// listener from the application before it goes; the destructor does not.

#include "engine/core/AppEvent.h"

#include <deque>

namespace Engine {
namespace Core {

class AppEventListener {
public:
    AppEventListener() {}
    virtual ~AppEventListener();

    void pushEvent(const AppEvent& event);
    // False when the queue is empty; otherwise moves the oldest event out.
    bool popEvent(AppEvent& event);

private:
    std::deque<AppEvent> events;
};

} // namespace Core
} // namespace Engine
