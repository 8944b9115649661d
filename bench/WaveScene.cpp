#include "WaveScene.h"

#include "engine/render/Render.h"
#include "engine/utils/Random.h"
#include "game/GUIConfig.h"
#include "game/Target.h"
#include "game/state/shooterDrawing.h"

#include <cmath>

namespace Bench {

namespace {

using Engine::Math::Vector;

// The closing wave's spread around the centre, and the part of a civilian's
// four-second life that leaves it at half opacity.
constexpr float WAVE_WIDTH = 600.0f;
constexpr float WAVE_HEIGHT = 400.0f;
constexpr float HALF_FADED_AGE = 3.5f;
// The enemy drifts from the timeline's first anchor, as its moving enemies do.
const Vector ENEMY_ANCHOR(-320.0f, 25.0f, 0.0f, 0.0f);
const Vector ENEMY_VELOCITY(60.0f, 30.0f, 0.0f, 0.0f);
constexpr float AIM_RADIUS = 200.0f;
constexpr float AIM_RADIANS_PER_SECOND = 1.5f;

Engine::Render::Render& renderer() {
    return *Engine::Render::getInstance();
}

Vector screenCentre() {
    return Vector(renderer().getWindowWidth() / 2.0f, renderer().getWindowHeight() / 2.0f, 0.0f, 0.0f);
}

// A target's top-left corner for its centre at `offset` from the screen centre.
Vector cornerAround(const Vector& offset) {
    return screenCentre() + Vector(-64.0f, 64.0f, 0.0f, 0.0f) + offset;
}

float randomUnit() {
    return static_cast<float>(Engine::Utils::Random::next()) / 32768.0f;
}

} // namespace

WaveScene::WaveScene() {}

WaveScene::~WaveScene() {}

bool WaveScene::init() {
    guiConfig = Game::GUIConfig::getInstance();
    // The set-up opens its first frame; the game's first pass renders it
    // before any update step opens the next one, and so does the scene.
    guiConfig->draw();
    Game::State::setUpShooterCamera(camera, renderer().getWindowWidth(), renderer().getWindowHeight());
    crosshair = Engine::Graphics::SpritePtr(std::string(Game::State::SHOOTER_CROSSHAIR));
    hudBullet = Engine::Graphics::SpritePtr(std::string(Game::State::SHOOTER_HUD_BULLET));
    hudHeart = Engine::Graphics::SpritePtr(std::string(Game::State::SHOOTER_HUD_HEART));
    level.init();
    spawnEnemy();
    spawnCivilians();
    aim = screenCentre();
    return crosshair && hudBullet && hudHeart;
}

// Spawned before the wave, so it is drawn first, as the level orders them.
void WaveScene::spawnEnemy() {
    enemy = std::make_shared<Game::Target>();
    enemy->initEnemy(cornerAround(ENEMY_ANCHOR), ENEMY_VELOCITY);
    level.addTarget(enemy);
}

// Placed as the closing wave places them; every second one is half faded.
void WaveScene::spawnCivilians() {
    for (int i = 0; i < CIVILIANS; ++i) {
        float vertical = (randomUnit() - 0.5f) * WAVE_HEIGHT;
        float horizontal = (randomUnit() - 0.5f) * WAVE_WIDTH;
        auto civilian = std::make_shared<Game::Target>();
        civilian->initCivilian(cornerAround(Vector(horizontal, vertical, 0.0f, 0.0f)), Vector());
        if (i % 2 == 1)
            civilian->update(HALF_FADED_AGE);
        level.addTarget(civilian);
    }
}

// The enemy moves and fades through its life and comes back at its anchor,
// as the timeline's next enemy would; the civilians stand still.
void WaveScene::advance(float dt) {
    enemy->update(dt);
    if (!enemy->isAlive())
        enemy->initEnemy(cornerAround(ENEMY_ANCHOR), ENEMY_VELOCITY);
    aimAngle += AIM_RADIANS_PER_SECOND * dt;
    aim = screenCentre() + Vector(AIM_RADIUS * std::cos(aimAngle), AIM_RADIUS * std::sin(aimAngle), 0.0f, 0.0f);
}

void WaveScene::draw(float dt) {
    buildStatistics(dt);
    level.print(dt);
    Game::State::drawShooterOverlay(camera, aim, level, crosshair, hudBullet, hudHeart);
    Game::GUIConfig::getInstance()->draw();
}

void WaveScene::buildStatistics(float dt) {
    std::shared_ptr<Game::GUIConfig> gui = Game::GUIConfig::getInstance();
    if (!gui->isInitialized())
        return;
    gui->update(dt);
    gui.reset();
    Game::State::buildShooterStatistics(level.getStats());
}

// The level's background and targets go with the scene object, which the
// program destroys before it clears the renderer.
void WaveScene::clear() {
    enemy.reset();
    crosshair = Engine::Graphics::SpritePtr();
    hudBullet = Engine::Graphics::SpritePtr();
    hudHeart = Engine::Graphics::SpritePtr();
    guiConfig.reset();
}

} // namespace Bench
