#pragma once
// One thing on the screen that the player can shoot: an enemy (a bug) or a
// civilian. Owns its sprite instance, its 128 x 128 hit box and a script
// wrapper; the level holds it through a shared pointer.

#include "engine/graphics/SpritePtr.h"
#include "engine/math/TVector.h"
#include "engine/physics/2d/ConvexPolygon.h"
#include "engine/utils/Lua.h"

#include <string>

namespace Game {

class Target {
public:
    static constexpr float ENEMY_LIFE = 3.0f;
    static constexpr float CIVILIAN_LIFE = 4.0f;
    static constexpr float HIT_BOX_SIZE = 128.0f;

    Target();

    // One of the two runs before the target is updated, drawn or hit.
    void initEnemy(const Engine::Math::Vector& position, const Engine::Math::Vector& velocity);
    void initCivilian(const Engine::Math::Vector& position, const Engine::Math::Vector& velocity);

    // Drops the two pictures kept loaded between targets; the next target of
    // a kind loads its picture again. Called while the GL context stands.
    static void releaseSpriteCache();

    void update(float dt);
    // Fades out over the last second of life; a target whose picture could
    // not be loaded is not drawn, but lives on.
    void print(float dt);

    bool hitTest(const Engine::Math::Vector& point) const;
    // Kills the target when the point lies in its hit box, alive or not.
    bool hit(const Engine::Math::Vector& point);

    bool isAlive() const;
    bool isEnemy() const;
    bool isCivilian() const;

private:
    void init(const std::string& path, const Engine::Math::Vector& position,
              const Engine::Math::Vector& velocity, bool isEnemy, float lifeSeconds);

    // Top-left corner in screen pixels (y up); the hit box hangs down from it.
    Engine::Math::Vector position;
    // Pixels per second.
    Engine::Math::Vector velocity;
    // Relative to position.
    Engine::Physics2D::ConvexPolygon shape;
    Engine::Graphics::SpritePtr sprite;
    float lifeTotal = 0.0f;
    // Seconds left; alive while above 0.
    float life = 0.0f;
    bool enemy = true;
    // Made and destroyed with the target; no operation of the target uses it.
    Engine::Utils::Lua lua;
};

} // namespace Game
