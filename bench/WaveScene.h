#pragma once
// The game's busiest moment, drawn as the level and the shooting screen draw
// it: the background, 20 still civilians around the centre and one moving
// enemy (half of the civilians fading), the axis lines, the crosshair on a
// moving point, 6 bullets, 5 hearts and the statistics line.

#include "Scene.h"
#include "WaveLevel.h"

#include "engine/graphics/SpritePtr.h"
#include "engine/math/TVector.h"
#include "engine/render/Camera.h"

#include <memory>

namespace Game {
class GUIConfig;
class Target;
}

namespace Bench {

class WaveScene : public Scene {
public:
    WaveScene();
    ~WaveScene() override;

    bool init() override;
    void advance(float dt) override;
    void draw(float dt) override;
    void clear() override;

    static constexpr int CIVILIANS = 20;

private:
    void spawnEnemy();
    void spawnCivilians();
    // The statistics window, built by the shooting screen's own code.
    void buildStatistics(float dt);

    WaveLevel level;
    std::shared_ptr<Game::Target> enemy;
    // Held for the scene's lifetime, as the menu holds it under the shooting screen.
    std::shared_ptr<Game::GUIConfig> guiConfig;
    // The shooting screen's own camera: window pixels, origin bottom-left.
    Engine::Render::Camera camera;
    Engine::Graphics::SpritePtr crosshair;
    Engine::Graphics::SpritePtr hudBullet;
    Engine::Graphics::SpritePtr hudHeart;
    // The crosshair's point in screen coordinates, circling the centre.
    Engine::Math::Vector aim;
    float aimAngle = 0.0f;
};

} // namespace Bench
