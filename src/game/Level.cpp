/*
 * Runs one game of the level. init resets the camera, magazine, lives, finale counters and
 * statistics, rebuilds the timeline and opens a fresh interpreter. Each update advances the
 * timeline only while the screen is clear and spawns each ready item. Once the timeline is
 * finished, update runs the closing wave of civilians and returns false when the screen is empty
 * again. Shots and reloads change the ammunition and statistics and play their sounds. A civilian
 * hit costs a life, and the next update returns false once lives are zero.
 */
#include "game/Level.h"

#include "engine/debug/Log.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/math/Orientation.h"
#include "engine/render/Render.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/utils/Random.h"
#include "game/Target.h"
#include "game/levelTimeline.h"

#include <lua5.4/lua.hpp>

#include <utility>

namespace Game {

namespace {

using Engine::Math::Vector;

// Sound volumes on the mixer's scale, whose full volume is 128.
constexpr int VOLUME_FULL = 128;
constexpr int VOLUME_SPAWN_ENEMY = 32;
constexpr int VOLUME_DIE_ENEMY = 16;

void playSound(const char* name, int volume) {
    Engine::Sound::getInstance()->play(name, volume, 0);
}

} // namespace

Level* Level::getInstance() {
    static Level* inst = new Level();
    return inst;
}

Level::Level() = default;

Level::~Level() {
    if (luaState)
        lua_close(luaState);
}

// Zero when there is no window, so the rules also run without one.
void Level::getWindowSize(int& width, int& height) {
    width = 0;
    height = 0;
    Engine::Render::getInstance()->getWindowSize(width, height);
}

bool Level::init() {
    int width = 0;
    int height = 0;
    getWindowSize(width, height);
    camera.ortho(static_cast<float>(width), static_cast<float>(height), 1.0f, 2048.0f);
    // Halved as integers before the cast, so a 1025-pixel-wide window centres at 512, as print
    // does when it places the background.
    const float centreX = static_cast<float>(width / 2);
    const float centreY = static_cast<float>(height / 2);
    camera.lookAt(Vector(centreX, centreY, 0.0f, 0.0f), Vector(centreX, centreY, 100.0f, 0.0f),
                  Vector(0.0f, 1.0f, 0.0f, 0.0f));

    magazineSize = MAGAZINE_SIZE;
    currentAmmo = magazineSize;
    lives = START_LIVES;
    // Without this reset a second game would start with its closing wave already spent and end as
    // soon as its timeline did.
    finaleSpawned = 0;
    finaleTimer = 0.0f;
    targets.clear();

    // Only the counters are reset; playerName keeps whatever the high-score screen last wrote.
    stats.shotsFired = 0;
    stats.stashedChanges = 0;
    stats.bugsFixed = 0;
    stats.bugsIntroduced = 0;
    stats.cpuTime = 0.0f;

    // The queue is rebuilt here, so the new game replays the whole timeline from its first item.
    prepareLevel(0);
    openLuaState();
    return true;
}

void Level::clear() {
    targets.clear();
    // Dropping the handle lets the sprite manager delete the picture; the next init loads it
    // again.
    background.assign(nullptr);
    Target::releaseSpriteCache();
}

// The previous game's interpreter is closed first: nothing else ever would.
void Level::openLuaState() {
    if (luaState)
        lua_close(luaState);
    // luaL_newstate gives null when it cannot allocate; then no libraries are opened and luaState
    // stays null.
    luaState = luaL_newstate();
    if (luaState)
        luaL_openlibs(luaState);
}

void Level::prepareLevel(int level) {
    // Only a warning: any level number still loads the same background and timeline.
    if (level != 0)
        LOG_WARN("Nope, only one level.");

    background = Engine::Graphics::SpriteManager::getInstance().get("data/image/level.png");

    int width = 0;
    int height = 0;
    getWindowSize(width, height);
    // A fresh queue restarts the index, delay timer and ready flag before the timeline is built
    // into it.
    queue = TargetQueue();
    buildLevelTimeline(queue, static_cast<float>(width), static_cast<float>(height));
}

bool Level::update(float dt) {
    if (lives == 0)
        return false;

    // Targets come one at a time: the next delay runs only on a clear screen.
    if (targets.empty())
        queue.update(dt);

    // The finale spawns its civilians at FINALE_INTERVAL whether or not the screen is clear. After
    // the twentieth, it keeps the game going until every target has left the list.
    if (queue.isFinished() && !updateFinale(dt))
        return false;

    if (queue.isNextItemReady())
        spawnNextItem();

    updateTargets(dt);
    return true;
}

bool Level::updateFinale(float dt) {
    if (finaleTimer > 0.0f) {
        finaleTimer -= dt;
        return true;
    }
    // Each civilian is spawned on the call after the previous timer has run down to zero or below.
    if (finaleSpawned < FINALE_CIVILIANS) {
        ++finaleSpawned;
        finaleTimer = FINALE_INTERVAL;
        spawnFinaleCivilian();
        return true;
    }
    if (!targets.empty())
        return true;

    LOG_INFO("Game finished");
    return false;
}

// Within 300 pixels left or right and 200 up or down of the screen centre;
// the first draw gives the vertical offset, the second the horizontal one.
void Level::spawnFinaleCivilian() {
    int width = 0;
    int height = 0;
    getWindowSize(width, height);
    const Vector centre(static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f, 0.0f, 0.0f);
    const float r1 = static_cast<float>(Engine::Utils::Random::next());
    const float r2 = static_cast<float>(Engine::Utils::Random::next());
    // With both draws at 16384 the factors are 0, so the civilian lands at the centre plus (-64,
    // 64). Because the box hangs down from its top-left corner, that places the 128-pixel box
    // exactly over the screen centre.
    const Vector offset((r2 / 32768.0f - 0.5f) * 600.0f, (r1 / 32768.0f - 0.5f) * 400.0f, 0.0f, 0.0f);

    auto target = std::make_shared<Target>();
    target->initCivilian((centre + Vector(-64.0f, 64.0f, 0.0f, 0.0f)) + offset, Vector());
    targets.push_back(std::move(target));
}

void Level::spawnNextItem() {
    // Read before next(), which moves the index on to the following item.
    const TargetQueue::Item item = queue.getCurrentItem();
    queue.next();

    auto target = std::make_shared<Target>();
    // Every type other than CIVILIAN spawns an enemy.
    if (item.type == TargetQueue::CIVILIAN) {
        target->initCivilian(item.position, item.velocity);
        playSound("data/sound/spawn_civil.ogg", VOLUME_FULL);
    } else {
        target->initEnemy(item.position, item.velocity);
        playSound("data/sound/spawn_enemy.ogg", VOLUME_SPAWN_ENEMY);
    }
    targets.push_back(std::move(target));
}

// A target spawned or hit in this step is updated here too; the dead ones
// leave the list and the others keep their order.
void Level::updateTargets(float dt) {
    size_t kept = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        Target& target = *targets[i];
        target.update(dt);
        if (!target.isAlive())
            continue;
        // Counted after the alive check, so an enemy that dies in this step adds nothing.
        if (target.isEnemy())
            stats.cpuTime += dt;
        if (kept != i)
            targets[kept] = std::move(targets[i]);
        ++kept;
    }
    targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(kept), targets.end());
}

void Level::print(float dt) {
    Engine::Render::Render* render = Engine::Render::getInstance();
    render->setCamera(camera);
    render->setDepthTest(false);

    // A background that could not be loaded has no frame to draw.
    if (background) {
        int width = 0;
        int height = 0;
        getWindowSize(width, height);
        const int frameWidth = background.getCurrentFrame()->getWidth();
        const int frameHeight = background.getCurrentFrame()->getHeight();
        // The corner is the top-left of the picture, with y up. An 800 x 600 window and a 1024 x
        // 768 frame give (400 - 512, 300 + 384) = (-112, 684).
        const Vector corner(static_cast<float>(width / 2 - frameWidth / 2),
                            static_cast<float>(height / 2 + frameHeight / 2), 0.0f, 0.0f);
        render->draw(Engine::Math::Orientation::FLAT_XY + corner, background);
    }

    for (const std::shared_ptr<Target>& target : targets)
        target->print(dt);
}

void Level::weaponShootAt(Engine::Math::Vector point) {
    // An empty magazine only plays the sound; no statistic changes.
    if (currentAmmo == 0) {
        playSound("data/sound/need_reload.ogg", VOLUME_FULL);
        LOG_DBG("RILOŁ");
        return;
    }

    LOG_DBG("Click: {}x{}", point.x, point.y);
    --currentAmmo;
    playSound("data/sound/shoot.ogg", VOLUME_FULL);
    // Misses are counted too, as long as a round was spent.
    ++stats.shotsFired;

    // The earliest-spawned target under the point takes the shot.
    for (const std::shared_ptr<Target>& target : targets) {
        if (!target->hit(point))
            continue;
        if (target->isCivilian()) {
            // Lowers lives; the next update returns false once they reach zero.
            hitPlayer();
            ++stats.bugsIntroduced;
            playSound("data/sound/die_civil.ogg", VOLUME_FULL);
        } else {
            ++stats.bugsFixed;
            playSound("data/sound/die_enemy.ogg", VOLUME_DIE_ENEMY);
        }
        LOG_DBG("Hit!");
        return;
    }
}

void Level::weaponReload() {
    playSound("data/sound/reload.ogg", VOLUME_FULL);
    // The reload sound plays even for a full magazine. With 2 rounds left, stashedChanges grows by
    // 2 and the magazine goes back to 6.
    if (currentAmmo < magazineSize) {
        stats.stashedChanges += currentAmmo;
        currentAmmo = magazineSize;
    }
}

void Level::hitPlayer() {
    // Lives are unsigned, so they stop at zero instead of wrapping round.
    if (lives > 0)
        --lives;
}

uint32_t Level::getLives() const {
    return lives;
}

uint32_t Level::getCurrentAmmo() const {
    return currentAmmo;
}

const Level::Stats& Level::getStats() const {
    return stats;
}

} // namespace Game
