#pragma once
// The shooting screen: turns mouse input into the level's shots and reloads,
// lets the level run and draw, draws the crosshair, the rounds and the lives,
// shows the statistics line, and hands the result to the high-score screen.

#include "engine/core/AppEventListener.h"
#include "engine/core/ApplicationState.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/math/TVector.h"
#include "engine/render/Camera.h"
#include "game/Level.h"

#include <string>

namespace Game {
namespace State {

class Shooter : public Engine::Base::ApplicationState, public Engine::Core::AppEventListener {
public:
    Shooter();
    ~Shooter() override;

    // Registers for mouse events, loads the pictures and starts a new game.
    bool init(Engine::Core::Application* application) override;
    bool update(float dt) override;
    // Raw events are not handed to the GUI while the game runs.
    void event(const SDL_Event& event) override { (void)event; }
    void print(float dt) override;
    bool isOverlay() const override { return false; }
    // Shows the system cursor again and unregisters the listener.
    void clear() override;
    void pause() override {}
    void resume() override {}
    std::string getName() const override { return "shooter"; }

    // The last reported mouse position with y upwards, as the level takes shots.
    Engine::Math::Vector getMousePosition() const;

    // The share of shots that hit a target of either kind; 0 before any shot.
    static float getAccuracy(const Level::Stats& stats);

private:
    void handleEvents();
    void endGame();
    void updateGui(float dt);

    Engine::Render::Camera camera;
    // Window pixels as the window system reports them: y grows downwards.
    Engine::Math::Vector mouse;
    Engine::Graphics::SpritePtr crosshair;
    Engine::Graphics::SpritePtr hudBullet;
    Engine::Graphics::SpritePtr hudHeart;
    bool guiDirty = false;
};

} // namespace State
} // namespace Game
