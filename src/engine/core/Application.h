#pragma once
// The application shell: owns the stack of application states, applies queued
// pushes and pops between fixed update steps, turns window-system input into
// engine events for registered listeners and drives the main loop.

#include "engine/core/AppEvent.h"
#include "engine/core/AppEventListener.h"

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace Engine {
namespace Base {
class ApplicationState;
}

namespace Core {

class Application {
public:
    static constexpr int UPDATE_FPS = 60;
    // 16 ms in integer arithmetic, and 0.016 s as every update's argument.
    static constexpr uint32_t UPDATE_STEP_MS = 1000 / UPDATE_FPS;
    static constexpr int MAX_STEPS_PER_PASS = 5;

    // Each caller may keep its own state in these (tests hold a fake clock).
    typedef std::function<uint32_t()> TickSource;
    typedef std::function<void()> FramePresenter;

    Application();
    ~Application();
    // The application deletes its states and shuts SDL down: a copy would do it twice.
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up lines and SDL start; false after a failure line.
    bool init();
    void run();
    // Drops listeners, pops and deletes every state, deletes queued states.
    void clear();
    // Shuts SDL down; the last step of shutdown before "Stop".
    void quit();

    // Queues the state; it is pushed after the next update step. Always true.
    bool pushStateSafe(Engine::Base::ApplicationState* state);
    // True when the state's init succeeded; otherwise the state is deleted.
    bool pushState(Engine::Base::ApplicationState* state);
    bool popStateSafe();
    bool popState();

    void addListener(AppEvent::Type type, AppEventListener& listener);
    void removeListener(AppEventListener& listener);
    void pushEvent(const AppEvent& event);

    void stop();
    void setGrabMouse(bool grab);

    // Translates one window-system event into engine events (quit and Alt+F4 stop).
    void translateEvent(const SDL_Event& event);

    // One pass of the main loop: events, update steps, draw, present.
    // False when the stack went empty and the loop must end.
    bool runPass();

    // Time and presentation; tests inject their own.
    void setTickSource(TickSource source) { tickSource = std::move(source); }
    void setFramePresenter(FramePresenter presenter) { framePresenter = std::move(presenter); }

    bool isRunning() const { return running; }
    size_t getStateCount() const { return states.size(); }
    Engine::Base::ApplicationState* getTopState() const { return states.empty() ? nullptr : states.back(); }
    int getPendingPops() const { return pendingPops; }
    uint32_t getBacklog() const { return backlog; }

private:
    void runUpdateSteps();
    void applyPendingStates();
    void drawStates(float dt);

    std::vector<Engine::Base::ApplicationState*> states;
    std::vector<Engine::Base::ApplicationState*> pendingStates;
    std::map<AppEvent::Type, std::vector<AppEventListener*>> listeners;
    bool running = false;
    int32_t pendingPops = 0;

    uint32_t backlog = 0;
    TickSource tickSource;
    FramePresenter framePresenter;
};

} // namespace Core
} // namespace Engine
