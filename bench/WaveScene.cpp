#include "WaveScene.h"

#include "engine/graphics/Sprite.h"
#include "engine/math/Orientation.h"
#include "engine/render/Render.h"
#include "engine/utils/Random.h"
#include "game/GUIConfig.h"
#include "game/Target.h"

#include <imgui.h>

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
// The statistics line: a bare, click-through line of text.
constexpr ImGuiWindowFlags STATS_FLAGS =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMouseInputs |
    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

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
    setUpCamera();
    crosshair = Engine::Graphics::SpritePtr(std::string("data/image/crosshair.png"));
    hudBullet = Engine::Graphics::SpritePtr(std::string("data/image/hud_bullet.png"));
    hudHeart = Engine::Graphics::SpritePtr(std::string("data/image/hud_heart.png"));
    level.init();
    spawnEnemy();
    spawnCivilians();
    aim = screenCentre();
    return crosshair && hudBullet && hudHeart;
}

// As the shooting screen sets its camera up: the eye at z 1 over the centre,
// halved as integers.
void WaveScene::setUpCamera() {
    int width = renderer().getWindowWidth();
    int height = renderer().getWindowHeight();
    camera.ortho(static_cast<float>(width), static_cast<float>(height), 1.0f, 2048.0f);
    float halfWidth = static_cast<float>(width / 2);
    float halfHeight = static_cast<float>(height / 2);
    camera.lookAt(Vector(halfWidth, halfHeight, 0.0f, 0.0f), Vector(halfWidth, halfHeight, 1.0f, 0.0f),
                  Vector(0.0f, 1.0f, 0.0f, 0.0f));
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
    renderer().setCamera(camera);
    drawAxes();
    drawCrosshair();
    drawAmmunition();
    drawLives();
    Game::GUIConfig::getInstance()->draw();
}

void WaveScene::buildStatistics(float dt) {
    std::shared_ptr<Game::GUIConfig> gui = Game::GUIConfig::getInstance();
    if (!gui->isInitialized())
        return;
    gui->update(dt);
    gui.reset();
    const Game::Level::Stats& stats = level.getStats();
    uint32_t hits = stats.bugsFixed + stats.bugsIntroduced;
    float accuracy = stats.shotsFired ? static_cast<float>(hits) / static_cast<float>(stats.shotsFired) : 0.0f;
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(800.0f, 80.0f), ImGuiCond_Always);
    ImGui::Begin("game_stats", nullptr, STATS_FLAGS);
    ImGui::TextColored(ImVec4(0.0f, 0.0f, 0.0f, 1.0f),
                       "CPU time: % 5.0f, Accuracy: %.0f%%, Bugs fixed: %5u, Bugs introduced: %5u, "
                       "Stashed changes: %5u",
                       stats.cpuTime, 100.0f * accuracy, stats.bugsFixed, stats.bugsIntroduced,
                       stats.stashedChanges);
    ImGui::End();
}

void WaveScene::drawAxes() {
    renderer().drawLine(Vector(-20, 0, 0, 0), Vector(20, 0, 0, 0), Vector(1, 0, 0, 1));
    renderer().drawLine(Vector(0, -20, 0, 0), Vector(0, 20, 0, 0), Vector(0, 1, 0, 1));
    renderer().drawLine(Vector(0, 0, -20, 0), Vector(0, 0, 20, 0), Vector(0, 0, 1, 1));
}

void WaveScene::drawCrosshair() {
    float w = static_cast<float>(crosshair.getCurrentFrame()->getWidth());
    float h = static_cast<float>(crosshair.getCurrentFrame()->getHeight());
    renderer().draw(Engine::Math::Orientation::FLAT_XY + aim + Vector(-w / 2.0f, h / 2.0f, 0.0f, 0.0f), crosshair);
}

// A row from the bottom-left corner to the right, one icon per round.
void WaveScene::drawAmmunition() {
    int w = hudBullet.getCurrentFrame()->getWidth();
    int h = hudBullet.getCurrentFrame()->getHeight();
    for (uint32_t i = 0; i < level.getCurrentAmmo(); ++i) {
        Vector corner(static_cast<float>(10 + w * static_cast<int>(i)), static_cast<float>(h + 10), 0.0f, 0.0f);
        renderer().draw(Engine::Math::Orientation::FLAT_XY + corner, hudBullet);
    }
}

// A row from the bottom-right corner to the left, one icon per life.
void WaveScene::drawLives() {
    int frameBufferWidth = renderer().getFrameBufferWidth();
    int w = hudHeart.getCurrentFrame()->getWidth();
    int h = hudHeart.getCurrentFrame()->getHeight();
    for (uint32_t j = 0; j < level.getLives(); ++j) {
        int x = frameBufferWidth - 10 - static_cast<int>(j + 1) * w;
        Vector corner(static_cast<float>(x), static_cast<float>(h + 10), 0.0f, 0.0f);
        renderer().draw(Engine::Math::Orientation::FLAT_XY + corner, hudHeart);
    }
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
