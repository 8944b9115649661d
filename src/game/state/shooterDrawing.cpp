/*
 * Draws what the shooting screen shows besides the level, in window pixels with y upwards.
 * setUpShooterCamera makes an orthographic view whose lower-left corner is the world origin.
 * drawShooterOverlay sets that camera on the renderer singleton, then draws the axis lines, the
 * crosshair and the two icon rows. buildShooterStatistics adds a fixed ImGui text window to a GUI
 * frame that the caller has open. Each sprite passes hasFrame before its frame is read, except
 * inside drawRow, which relies on drawHud having checked.
 */
#include "game/state/shooterDrawing.h"

#include "engine/graphics/SpriteFrame.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/math/Orientation.h"
#include "engine/render/Camera.h"
#include "engine/render/Render.h"
#include "game/state/Shooter.h"

#include <imgui.h>

namespace Game {
namespace State {

namespace {

using Engine::Math::Vector;

// A bare, click-through line of text in the top-left corner.
constexpr ImGuiWindowFlags STATS_FLAGS =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMouseInputs |
    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
// The rounds and hearts keep this many pixels from the screen's edges.
constexpr int HUD_MARGIN = 10;

// A sprite that did not load has no frame to draw.
bool hasFrame(const Engine::Graphics::SpritePtr& sprite) {
    // The handle's own test comes first, so the frame is asked for only when the handle holds a
    // sprite.
    return sprite && sprite.getCurrentFrame() != nullptr;
}

// Three 40-unit lines through the world origin: red along x, green along y and blue along z. Under
// the shooter camera the origin is the window's bottom-left corner.
void drawAxes(Engine::Render::Render& render) {
    render.drawLine(Vector(-20.0f, 0.0f, 0.0f, 0.0f), Vector(20.0f, 0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f, 1.0f));
    render.drawLine(Vector(0.0f, -20.0f, 0.0f, 0.0f), Vector(0.0f, 20.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f, 1.0f));
    render.drawLine(Vector(0.0f, 0.0f, -20.0f, 0.0f), Vector(0.0f, 0.0f, 20.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 1.0f));
}

void drawCrosshair(Engine::Render::Render& render, const Engine::Graphics::SpritePtr& crosshair, const Vector& aim) {
    if (!hasFrame(crosshair))
        return;
    const Engine::Graphics::Sprite::Frame* frame = crosshair.getCurrentFrame();
    float w = static_cast<float>(frame->getWidth());
    float h = static_cast<float>(frame->getHeight());
    // The sprite is placed by its top-left corner, so half a width goes left and half a height
    // goes up. A 32 by 32 crosshair aimed at (640, 512) gets its corner at (624, 528) and is
    // centred on the aim.
    Vector corner = aim + Vector(-w / 2.0f, h / 2.0f, 0.0f, 0.0f);
    render.draw(Engine::Math::Orientation::FLAT_XY + corner, crosshair);
}

// count copies of the icon in a row along the bottom edge, stepX pixels apart.
void drawRow(Engine::Render::Render& render, const Engine::Graphics::SpritePtr& icon, uint32_t count, int firstX,
             int stepX) {
    // No frame check here, because callers pass only sprites that hasFrame accepted. The top edge
    // sits one icon height plus the margin above the bottom, so a 16-pixel icon spans y 10 to 26.
    float top = static_cast<float>(icon.getCurrentFrame()->getHeight() + HUD_MARGIN);
    for (uint32_t i = 0; i < count; ++i) {
        // A negative step walks leftwards, and a count of 0 draws nothing.
        float x = static_cast<float>(firstX + stepX * static_cast<int>(i));
        render.draw(Engine::Math::Orientation::FLAT_XY + Vector(x, top, 0.0f, 0.0f), icon);
    }
}

// Rounds from the bottom-left corner rightwards, lives from the bottom-right corner leftwards.
void drawHud(Engine::Render::Render& render, const Level& level, const Engine::Graphics::SpritePtr& hudBullet,
             const Engine::Graphics::SpritePtr& hudHeart) {
    int fbWidth = 0;
    int fbHeight = 0;
    render.getFrameBufferSize(fbWidth, fbHeight);
    if (hasFrame(hudBullet)) {
        int w = hudBullet.getCurrentFrame()->getWidth();
        drawRow(render, hudBullet, level.getCurrentAmmo(), HUD_MARGIN, w);
    }
    if (hasFrame(hudHeart)) {
        int w = hudHeart.getCurrentFrame()->getWidth();
        // The first heart's right edge is the margin in from the right side, and each next heart
        // is one width further left. With a 1280-pixel framebuffer and 24-pixel hearts the left
        // edges are 1246, 1222 and 1198.
        drawRow(render, hudHeart, level.getLives(), fbWidth - HUD_MARGIN - w, -w);
    }
}

} // namespace

void setUpShooterCamera(Engine::Render::Camera& camera, int width, int height) {
    camera.ortho(static_cast<float>(width), static_cast<float>(height), 1.0f, 2048.0f);
    // The halving is done on integers before the conversion, so an odd width of 1281 gives 640.
    // Centring the view on half the size keeps the window's lower-left corner at the world origin.
    float centreX = static_cast<float>(width / 2);
    float centreY = static_cast<float>(height / 2);
    camera.lookAt(Vector(centreX, centreY, 0.0f, 0.0f), Vector(centreX, centreY, 1.0f, 0.0f),
                  Vector(0.0f, 1.0f, 0.0f, 0.0f));
}

void buildShooterStatistics(const Level::Stats& stats) {
    // ImGuiCond_Always re-places and re-sizes the window every frame. The zero pivot pins its
    // top-left corner at (10, 10).
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(800.0f, 80.0f), ImGuiCond_Always);
    // With no open flag the window has no close button. Below, accuracy is scaled to a percentage
    // and rounded by %.0f, so 0.756 prints as 76%.
    ImGui::Begin("game_stats", nullptr, STATS_FLAGS);
    // A blank flag pads only signed numbers, so the unsigned counts take the width alone.
    ImGui::TextColored(ImVec4(0.0f, 0.0f, 0.0f, 1.0f),
                       "CPU time: % 5.0f, Accuracy: %.0f%%, Bugs fixed: %5u, Bugs introduced: %5u, "
                       "Stashed changes: %5u",
                       stats.cpuTime, 100.0f * Shooter::getAccuracy(stats), stats.bugsFixed, stats.bugsIntroduced,
                       stats.stashedChanges);
    // ImGui needs End after every Begin, whatever Begin returned.
    ImGui::End();
}

void drawShooterOverlay(Engine::Render::Camera& camera, const Engine::Math::Vector& aim, const Level& level,
                        const Engine::Graphics::SpritePtr& crosshair, const Engine::Graphics::SpritePtr& hudBullet,
                        const Engine::Graphics::SpritePtr& hudHeart) {
    Engine::Render::Render& render = *Engine::Render::getInstance();
    // The camera is set first so that every draw below is in window pixels.
    render.setCamera(camera);
    drawAxes(render);
    drawCrosshair(render, crosshair, aim);
    drawHud(render, level, hudBullet, hudHeart);
}

} // namespace State
} // namespace Game
