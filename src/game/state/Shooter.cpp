#include "game/state/Shooter.h"

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/graphics/SpriteFrame.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/math/Orientation.h"
#include "engine/render/Render.h"
#include "game/GUIConfig.h"
#include "game/state/Highscores.h"

#include <SDL2/SDL.h>
#include <imgui.h>

namespace Game {
namespace State {

namespace {
constexpr uint32_t LEFT_BUTTON = 1;
constexpr uint32_t RIGHT_BUTTON = 3;
// A bare, click-through line of text in the top-left corner.
constexpr ImGuiWindowFlags STATS_FLAGS =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMouseInputs |
    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
// The rounds and hearts keep this many pixels from the screen's edges.
constexpr int HUD_MARGIN = 10;

using Engine::Math::Vector;

// A sprite that did not load has no frame to draw.
bool hasFrame(const Engine::Graphics::SpritePtr& sprite) {
    return sprite && sprite.getCurrentFrame() != nullptr;
}
} // namespace

Shooter::Shooter() : mouse(0.0f, 0.0f, 0.0f, 0.0f) {}

Shooter::~Shooter() {}

bool Shooter::init(Engine::Core::Application* application) {
    this->application = application;
    application->addListener(Engine::Core::AppEvent::MOUSE_MOVE, *this);
    application->addListener(Engine::Core::AppEvent::MOUSE_KEY_DOWN, *this);
    application->addListener(Engine::Core::AppEvent::MOUSE_KEY_UP, *this);

    Engine::Render::Render* render = Engine::Render::getInstance();
    int width = render->getWindowWidth();
    int height = render->getWindowHeight();
    camera.ortho(static_cast<float>(width), static_cast<float>(height), 1.0f, 2048.0f);
    float centreX = static_cast<float>(width / 2);
    float centreY = static_cast<float>(height / 2);
    camera.lookAt(Vector(centreX, centreY, 0.0f, 0.0f), Vector(centreX, centreY, 1.0f, 0.0f),
                  Vector(0.0f, 1.0f, 0.0f, 0.0f));

    Engine::Graphics::SpriteManager& sprites = Engine::Graphics::SpriteManager::getInstance();
    crosshair = sprites.get("data/image/crosshair.png");
    hudBullet = sprites.get("data/image/hud_bullet.png");
    hudHeart = sprites.get("data/image/hud_heart.png");
    guiDirty = true;
    Level::getInstance()->init();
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
    gui.reset();

    const Level::Stats& stats = Level::getInstance()->getStats();
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(800.0f, 80.0f), ImGuiCond_Always);
    ImGui::Begin("game_stats", nullptr, STATS_FLAGS);
    // A blank flag pads only signed numbers, so the unsigned counts take the width alone.
    ImGui::TextColored(ImVec4(0.0f, 0.0f, 0.0f, 1.0f),
                       "CPU time: % 5.0f, Accuracy: %.0f%%, Bugs fixed: %5u, Bugs introduced: %5u, "
                       "Stashed changes: %5u",
                       stats.cpuTime, 100.0f * getAccuracy(stats), stats.bugsFixed, stats.bugsIntroduced,
                       stats.stashedChanges);
    ImGui::End();
    guiDirty = false;
}

void Shooter::print(float dt) {
    Level::getInstance()->print(dt);
    Engine::Render::getInstance()->setCamera(camera);
    drawAxes();
    drawCrosshair();
    drawHud();
    GUIConfig::getInstance()->draw();
    guiDirty = true;
}

void Shooter::drawAxes() {
    Engine::Render::Render* render = Engine::Render::getInstance();
    render->drawLine(Vector(-20.0f, 0.0f, 0.0f, 0.0f), Vector(20.0f, 0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f, 1.0f));
    render->drawLine(Vector(0.0f, -20.0f, 0.0f, 0.0f), Vector(0.0f, 20.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f, 1.0f));
    render->drawLine(Vector(0.0f, 0.0f, -20.0f, 0.0f), Vector(0.0f, 0.0f, 20.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 1.0f));
}

void Shooter::drawCrosshair() {
    if (!hasFrame(crosshair))
        return;
    const Engine::Graphics::Sprite::Frame* frame = crosshair.getCurrentFrame();
    float w = static_cast<float>(frame->getWidth());
    float h = static_cast<float>(frame->getHeight());
    Vector corner = getMousePosition() + Vector(-w / 2.0f, h / 2.0f, 0.0f, 0.0f);
    Engine::Render::getInstance()->draw(Engine::Math::Orientation::FLAT_XY + corner, crosshair);
}

void Shooter::drawHud() {
    int fbWidth = 0;
    int fbHeight = 0;
    Engine::Render::getInstance()->getFrameBufferSize(fbWidth, fbHeight);
    Level* level = Level::getInstance();
    // Rounds from the bottom-left corner rightwards, lives from the bottom-right corner leftwards.
    if (hasFrame(hudBullet)) {
        int w = hudBullet.getCurrentFrame()->getWidth();
        drawRow(hudBullet, level->getCurrentAmmo(), HUD_MARGIN, w);
    }
    if (hasFrame(hudHeart)) {
        int w = hudHeart.getCurrentFrame()->getWidth();
        drawRow(hudHeart, level->getLives(), fbWidth - HUD_MARGIN - w, -w);
    }
}

void Shooter::drawRow(const Engine::Graphics::SpritePtr& icon, uint32_t count, int firstX, int stepX) {
    Engine::Render::Render* render = Engine::Render::getInstance();
    float top = static_cast<float>(icon.getCurrentFrame()->getHeight() + HUD_MARGIN);
    for (uint32_t i = 0; i < count; ++i) {
        float x = static_cast<float>(firstX + stepX * static_cast<int>(i));
        render->draw(Engine::Math::Orientation::FLAT_XY + Vector(x, top, 0.0f, 0.0f), icon);
    }
}

void Shooter::clear() {
    SDL_ShowCursor(1);
    application->removeListener(*this);
}

Engine::Math::Vector Shooter::getMousePosition() const {
    float height = static_cast<float>(Engine::Render::getInstance()->getWindowHeight());
    return Vector(mouse.x, height - mouse.y, 0.0f, 0.0f);
}

float Shooter::getAccuracy(const Level::Stats& stats) {
    if (stats.shotsFired == 0)
        return 0.0f;
    // The sum stays in unsigned 32 bits, as the counters are.
    uint32_t hits = stats.bugsFixed + stats.bugsIntroduced;
    return static_cast<float>(hits) / static_cast<float>(stats.shotsFired);
}

} // namespace State
} // namespace Game
