#pragma once
// The first screen, at the bottom of the state stack for the whole run: the
// crash dialog that starts a game, opens the high scores or ends the program.
// Holds the shared GUI set-up for every screen above it.

#include "engine/core/AppEventListener.h"
#include "engine/core/ApplicationState.h"

#include <memory>
#include <string>

namespace Game {
class GUIConfig;

namespace State {

class Menu : public Engine::Base::ApplicationState, public Engine::Core::AppEventListener {
public:
    // Sets the GUI library up on the first call, so it runs before the main loop.
    Menu();
    ~Menu() override;

    bool init(Engine::Core::Application* application) override;
    bool update(float dt) override;
    void event(const SDL_Event& event) override;
    void print(float dt) override;
    bool isOverlay() const override { return false; }
    void clear() override;
    void pause() override;
    void resume() override;
    std::string getName() const override { return "menu"; }

private:
    void updateGui(float dt);
    void buildNotification(float width, float height);
    void buildCrashDialog(float width, float height);
    void drawGui();

    std::shared_ptr<GUIConfig> guiConfig;
    bool guiDirty = true;
    int framesDrawn = 0;
};

} // namespace State
} // namespace Game
