#pragma once
// The one level of the game and its rules: the six-round magazine, the five
// lives, the statistics, the live targets, the timeline that spawns them, the
// closing wave of civilians, and the level's camera and background.

#include "engine/graphics/SpritePtr.h"
#include "engine/math/TVector.h"
#include "engine/render/Camera.h"
#include "game/TargetQueue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace Game {

class Target;

class Level {
public:
    // The result of one game.
    struct Stats {
        // Shots taken with a round in the magazine.
        uint32_t shotsFired = 0;
        // Rounds still in the magazine at each reload that found it not full.
        uint32_t stashedChanges = 0;
        // Enemies hit.
        uint32_t bugsFixed = 0;
        // Civilians hit.
        uint32_t bugsIntroduced = 0;
        // Seconds: each step adds its dt once per enemy still alive.
        float cpuTime = 0.0f;
        // Filled by the high-score screen; the level never sets it.
        std::string playerName;
    };

    static constexpr uint32_t MAGAZINE_SIZE = 6;
    static constexpr uint32_t START_LIVES = 5;
    static constexpr int32_t FINALE_CIVILIANS = 20;
    static constexpr float FINALE_INTERVAL = 0.1f;

    // The one level, made on the first call and never deleted.
    static Level* getInstance();

    Level();
    // Never runs for the singleton, which lives until the process ends.
    ~Level();
    // The destructor closes the interpreter state: a copy would close it twice.
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Starts a new game; always true.
    virtual bool init();
    // Drops the pictures the level keeps between games (background, live
    // targets, the targets' kept pictures) while the GL context stands; a
    // later init loads them again.
    void clear();
    // One step of play; false once the game is over.
    virtual bool update(float dt);
    // Draws the background and the targets with the level's camera.
    virtual void print(float dt);

    // One shot at a point in screen pixels (origin bottom-left, y up).
    void weaponShootAt(Engine::Math::Vector point);
    void weaponReload();
    void hitPlayer();

    uint32_t getLives() const;
    uint32_t getCurrentAmmo() const;
    const Stats& getStats() const;

    // Builds the timeline and the background; there is only level 0.
    void prepareLevel(int level);

protected:
    static void getWindowSize(int& width, int& height);

    void openLuaState();
    // False once the wave is over and the screen is clear.
    bool updateFinale(float dt);
    void spawnFinaleCivilian();
    void spawnNextItem();
    void updateTargets(float dt);

    Engine::Render::Camera camera;
    // Empty when the picture could not be loaded; then it is not drawn.
    Engine::Graphics::SpritePtr background;
    TargetQueue queue;
    // In the order in which they were spawned: an earlier one takes a shot first.
    std::vector<std::shared_ptr<Target>> targets;
    int32_t finaleSpawned = 0;
    float finaleTimer = 0.0f;
    uint32_t currentAmmo = MAGAZINE_SIZE;
    uint32_t magazineSize = MAGAZINE_SIZE;
    uint32_t lives = START_LIVES;
    // A bare interpreter opened by each game; nothing uses it.
    lua_State* luaState = nullptr;
    Stats stats;
};

} // namespace Game
