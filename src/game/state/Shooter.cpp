/*
 * Runs one game. init registers this screen for mouse events, sets up the camera, sprites and
 * Level, and hides the system cursor. Each update turns the queued events into shots and reloads,
 * advances the Level singleton, and ends the game once Level::update returns false. print draws
 * the level, the crosshair and HUD, then the GUI, and marks the statistics window to be built
 * again on the next update. endGame replaces this screen with the high-score name entry, and clear
 * undoes the cursor and listener set-up.
 */
#include "game/state/Shooter.h"

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/render/Render.h"
#include "game/GUIConfig.h"
#include "game/state/Highscores.h"
#include "game/state/shooterDrawing.h"

#include <SDL2/SDL.h>

namespace Game {
namespace State {

namespace {
// SDL's numbers for the left and right mouse buttons.
constexpr uint32_t LEFT_BUTTON = 1;
constexpr uint32_t RIGHT_BUTTON = 3;

using Engine::Math::Vector;
} // namespace

Shooter::Shooter() : mouse(0.0f, 0.0f, 0.0f, 0.0f) {}

Shooter::~Shooter() {}

bool Shooter::init(Engine::Core::Application* application) {
    this->application = application;
    application->addListener(Engine::Core::AppEvent::MOUSE_MOVE, *this);
    application->addListener(Engine::Core::AppEvent::MOUSE_KEY_DOWN, *this);
    application->addListener(Engine::Core::AppEvent::MOUSE_KEY_UP, *this);

    Engine::Render::Render* render = Engine::Render::getInstance();
    setUpShooterCamera(camera, render->getWindowWidth(), render->getWindowHeight());

    Engine::Graphics::SpriteManager& sprites = Engine::Graphics::SpriteManager::getInstance();
    crosshair = sprites.get(SHOOTER_CROSSHAIR);
    hudBullet = sprites.get(SHOOTER_HUD_BULLET);
    hudHeart = sprites.get(SHOOTER_HUD_HEART);
    guiDirty = true;
    Level::getInstance()->init();
    // The crosshair sprite is drawn in place of the cursor. clear shows the cursor again.
    SDL_ShowCursor(0);
    return true;
}

bool Shooter::update(float dt) {
    handleEvents();
    if (!Level::getInstance()->update(dt))
        endGame();
    updateGui(dt);
    return false;
}

void Shooter::handleEvents() {
    Engine::Core::AppEvent event;
    while (popEvent(event)) {
        if (event.getType() == Engine::Core::AppEvent::MOUSE_MOVE) {
            // Kept in window coordinates with y down. getMousePosition turns it to y up.
            mouse = Vector(static_cast<float>(event.x), static_cast<float>(event.y), 0.0f, 0.0f);
            continue;
        }
        if (event.getType() != Engine::Core::AppEvent::MOUSE_KEY_DOWN)
            continue;
        // The shot goes where the last motion left the mouse, not to the press's own position.
        if (event.button == LEFT_BUTTON)
            Level::getInstance()->weaponShootAt(getMousePosition());
        else if (event.button == RIGHT_BUTTON)
            Level::getInstance()->weaponReload();
    }
}

void Shooter::endGame() {
    Level::Stats stats = Level::getInstance()->getStats();
    LOG_INFO("Game finished");
    LOG_INFO("  CPU time       : {}", stats.cpuTime);
    LOG_INFO("  Accuracy       : {:.2f} (fired {}, hit {})", getAccuracy(stats), stats.shotsFired, stats.bugsFixed);
    LOG_INFO("  Bugs fixed     : {}", stats.bugsFixed);
    LOG_INFO("  Bugs introduced: {}", stats.bugsIntroduced);
    LOG_INFO("  Stashed changes: {}", stats.stashedChanges);
    // The stats are copied out first, then this screen leaves and the name entry is pushed with
    // them.
    application->popStateSafe();
    application->pushStateSafe(new Highscores(stats));
}

void Shooter::updateGui(float dt) {
    if (!guiDirty)
        return;
    std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
    // Windows can be built only into an open frame, which a GUI that did not start never has.
    if (!gui->isInitialized())
        return;
    gui->update(dt);
    // Only the update call needs this local reference, so it is released before the statistics are
    // built.
    gui.reset();

    buildShooterStatistics(Level::getInstance()->getStats());
    guiDirty = false;
}

void Shooter::print(float dt) {
    Level* level = Level::getInstance();
    level->print(dt);
    drawShooterOverlay(camera, getMousePosition(), *level, crosshair, hudBullet, hudHeart);
    GUIConfig::getInstance()->draw();
    guiDirty = true;
}

void Shooter::clear() {
    SDL_ShowCursor(1);
    application->removeListener(*this);
}

Engine::Math::Vector Shooter::getMousePosition() const {
    float height = static_cast<float>(Engine::Render::getInstance()->getWindowHeight());
    // Example: in a 720-pixel-high window, a mouse at y 100 gives 620.
    return Vector(mouse.x, height - mouse.y, 0.0f, 0.0f);
}

float Shooter::getAccuracy(const Level::Stats& stats) {
    if (stats.shotsFired == 0)
        return 0.0f;
    // The sum stays in unsigned 32 bits, as the counters are.
    uint32_t hits = stats.bugsFixed + stats.bugsIntroduced;
    // The result is a fraction, not a per cent as in Highscores::getAccuracy, and it counts bugs
    // introduced as hits too. Example: 3 fixed, 1 introduced and 8 shots give 0.5.
    return static_cast<float>(hits) / static_cast<float>(stats.shotsFired);
}

} // namespace State
} // namespace Game
