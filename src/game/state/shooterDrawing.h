#pragma once
// What the shooting screen draws besides the level: its camera, the
// statistics line, the axis lines, the crosshair, the rounds and the hearts.
// The screen draws through it, and so does the benchmark, which measures it.

#include "engine/math/TVector.h"
#include "game/Level.h"

namespace Engine {
namespace Graphics {
class SpritePtr;
}
namespace Render {
class Camera;
}
} // namespace Engine

namespace Game {
namespace State {

constexpr const char* SHOOTER_CROSSHAIR = "data/image/crosshair.png";
constexpr const char* SHOOTER_HUD_BULLET = "data/image/hud_bullet.png";
constexpr const char* SHOOTER_HUD_HEART = "data/image/hud_heart.png";

// Window pixels with the origin at the bottom-left corner, the eye at z 1 over the centre.
void setUpShooterCamera(Engine::Render::Camera& camera, int width, int height);

// The statistics window, built into the GUI frame that the caller opened.
void buildShooterStatistics(const Level::Stats& stats);

// Under the screen's camera: the axis lines, the crosshair centred on `aim`
// (screen pixels, y upwards), one icon per round and one per life. A picture
// that did not load is left out.
void drawShooterOverlay(Engine::Render::Camera& camera, const Engine::Math::Vector& aim, const Level& level,
                        const Engine::Graphics::SpritePtr& crosshair, const Engine::Graphics::SpritePtr& hudBullet,
                        const Engine::Graphics::SpritePtr& hudHeart);

} // namespace State
} // namespace Game
