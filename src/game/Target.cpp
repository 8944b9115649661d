#include "game/Target.h"

#include "engine/graphics/SpriteManager.h"
#include "engine/math/Orientation.h"
#include "engine/render/Render.h"

namespace Game {

namespace {
const char* const ENEMY_SPRITE = "data/image/target_enemy.png";
const char* const CIVILIAN_SPRITE = "data/image/target_civilian.png";

// Keeps a kind's picture loaded between targets, also while no target of that
// kind exists: the manager deletes a sprite with its last handle.
struct SpriteCache {
    explicit SpriteCache(const char* picture) : path(picture) {}

    const char* path;
    Engine::Graphics::SpritePtr sprite;
    // Set also when loading failed: a missing picture is asked for once per target, not twice.
    bool filled = false;

    void fill() {
        if (filled)
            return;
        sprite = Engine::Graphics::SpriteManager::getInstance().get(path);
        filled = true;
    }

    void release() {
        sprite.assign(nullptr);
        filled = false;
    }
};

struct SpriteCaches {
    SpriteCache enemy{ENEMY_SPRITE};
    SpriteCache civilian{CIVILIAN_SPRITE};
};

// Never destroyed: at exit the GL context, and perhaps the sprite manager, are already gone.
SpriteCaches& spriteCaches() {
    static SpriteCaches* const caches = new SpriteCaches();
    return *caches;
}
} // namespace

Target::Target() = default;

void Target::initEnemy(const Engine::Math::Vector& position, const Engine::Math::Vector& velocity) {
    spriteCaches().enemy.fill();
    init(ENEMY_SPRITE, position, velocity, true, ENEMY_LIFE);
}

void Target::initCivilian(const Engine::Math::Vector& position, const Engine::Math::Vector& velocity) {
    spriteCaches().civilian.fill();
    init(CIVILIAN_SPRITE, position, velocity, false, CIVILIAN_LIFE);
}

void Target::releaseSpriteCache() {
    spriteCaches().enemy.release();
    spriteCaches().civilian.release();
}

void Target::init(const std::string& path, const Engine::Math::Vector& position,
                  const Engine::Math::Vector& velocity, bool isEnemy, float lifeSeconds) {
    sprite = Engine::Graphics::SpriteManager::getInstance().get(path);
    shape.setBox(Engine::Math::Vector(0.0f, 0.0f, 0.0f, 0.0f),
                 Engine::Math::Vector(HIT_BOX_SIZE, HIT_BOX_SIZE, 0.0f, 0.0f));
    this->position = position;
    this->velocity = velocity;
    enemy = isEnemy;
    life = lifeSeconds;
    lifeTotal = life;
}

void Target::update(float dt) {
    if (life > 0.0f) {
        life -= dt;
        if (life < 0.0f)
            life = 0.0f;
    }
    position += velocity * dt;
}

void Target::print(float dt) {
    (void)dt;
    if (!sprite)
        return;

    Engine::Render::Render* render = Engine::Render::getInstance();
    // Opacity equals the seconds left: a linear fade over the last second.
    if (lifeTotal >= 1.0f && life < 1.0f)
        render->setColor(Engine::Math::Vector(1.0f, 1.0f, 1.0f, life));
    render->draw(Engine::Math::Orientation::FLAT_XY + position, sprite);
    render->setColor(Engine::Math::Vector(1.0f, 1.0f, 1.0f, 1.0f));
}

bool Target::hitTest(const Engine::Math::Vector& point) const {
    return shape.contains(position, point);
}

bool Target::hit(const Engine::Math::Vector& point) {
    if (!hitTest(point))
        return false;
    life = 0.0f;
    return true;
}

bool Target::isAlive() const {
    return life > 0.0f;
}

bool Target::isEnemy() const {
    return enemy;
}

bool Target::isCivilian() const {
    return !enemy;
}

} // namespace Game
