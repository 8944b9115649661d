#pragma once
// One screen of the game on the application's state stack. The application
// owns a state from the moment it is handed over and deletes it when popped.

#include <SDL2/SDL_events.h>

#include <string>

namespace Engine {
namespace Core {
class Application;
}

namespace Base {

class ApplicationState {
public:
    ApplicationState() {}
    virtual ~ApplicationState() {}

    // Stores the application; true when the state is ready for the stack.
    virtual bool init(Engine::Core::Application* application) = 0;
    // True lets the state below update in this step too.
    virtual bool update(float dt) = 0;
    // Every raw window-system event reaches the top state.
    virtual void event(const SDL_Event& event) { (void)event; }
    virtual void print(float dt) = 0;
    // True when the state below is drawn too.
    virtual bool isOverlay() const = 0;
    virtual void clear() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual std::string getName() const = 0;

protected:
    Engine::Core::Application* application = nullptr;
};

} // namespace Base
} // namespace Engine
