#include "game/Level.h"

#include "engine/utils/Random.h"
#include "game/Target.h"
#include "support/RulesTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Engine::Math::Vector;
using Game::TargetQueue;
using RulesTestSupport::LevelProbe;

namespace {

constexpr float STEP = 0.016f;

class LevelFinaleTest : public ::testing::Test {
protected:
    RulesTestSupport::DataFreeWorkingDir noData;
};

int countOf(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Subtractions of one step that bring a countdown to 0 or below.
int countdownSteps(float seconds) {
    int steps = 0;
    while (seconds > 0.0f) {
        seconds -= STEP;
        ++steps;
    }
    return steps;
}

TargetQueue oneItemQueue(TargetQueue::Type type) {
    TargetQueue queue;
    TargetQueue::Item item;
    item.type = type;
    item.position = Vector(100, 300, 0, 0);
    queue.pushItem(item);
    queue.flushItems();
    return queue;
}

} // namespace

TEST_F(LevelFinaleTest, WaveSpawnsEveryEightStepsAndEndsOneStepAfterTheScreenClears) {
    TestSupport::LogCapture log;
    LevelProbe level;
    level.init();
    level.queue = TargetQueue(); // the timeline is over

    std::vector<int> spawnSteps;
    int clearedAt = 0;
    int endedAt = 0;
    for (int step = 1; step <= 2000 && endedAt == 0; ++step) {
        int before = level.finaleSpawned;
        if (!level.update(STEP)) {
            endedAt = step;
            break;
        }
        if (level.finaleSpawned != before)
            spawnSteps.push_back(step);
        if (level.targets.empty() && level.finaleSpawned == 20 && clearedAt == 0)
            clearedAt = step;
        EXPECT_FALSE(log.contains("Game finished"));
    }

    ASSERT_EQ(spawnSteps.size(), 20u);
    for (size_t i = 0; i < spawnSteps.size(); ++i)
        EXPECT_EQ(spawnSteps[i], 1 + 8 * static_cast<int>(i));
    // The last civilian lives its 4 s, counted from the step that spawned it.
    EXPECT_EQ(clearedAt, spawnSteps.back() + countdownSteps(4.0f) - 1);
    EXPECT_EQ(endedAt, clearedAt + 1);
    EXPECT_EQ(countOf(log.text(), "INFO: Game finished"), 1);
    // The wave spawns without a sound.
    EXPECT_FALSE(log.contains("spawn_civil.ogg"));

    // Once over, the game stays over.
    EXPECT_FALSE(level.update(STEP));
}

TEST_F(LevelFinaleTest, WaveCiviliansAppearNearTheCentre) {
    LevelProbe level;
    level.init();
    level.queue = TargetQueue();

    const uint32_t seed = 77;
    Engine::Utils::Random::seed(seed);
    ASSERT_TRUE(level.update(STEP));
    ASSERT_EQ(level.targets.size(), 1u);
    const Game::Target& civilian = *level.targets[0];
    EXPECT_TRUE(civilian.isCivilian());

    // The first draw gives the vertical offset, the second the horizontal one.
    // Without a window the screen centre is the origin.
    Engine::Utils::Random::seed(seed);
    float r1 = static_cast<float>(Engine::Utils::Random::next());
    float r2 = static_cast<float>(Engine::Utils::Random::next());
    Vector corner = Vector(-64, 64, 0, 0) + Vector((r2 / 32768.0f - 0.5f) * 600.0f, (r1 / 32768.0f - 0.5f) * 400.0f, 0, 0);
    EXPECT_TRUE(civilian.hitTest(corner));
    EXPECT_TRUE(civilian.hitTest(corner + Vector(128, -128, 0, 0)));
    EXPECT_FALSE(civilian.hitTest(corner + Vector(-1, 0, 0, 0)));
    EXPECT_FALSE(civilian.hitTest(corner + Vector(0, 1, 0, 0)));
}

TEST_F(LevelFinaleTest, WaveStartsBesideAnEnemyStillAlive) {
    TestSupport::LogCapture log;
    LevelProbe level;
    level.init();
    level.queue = oneItemQueue(TargetQueue::ENEMY);

    ASSERT_TRUE(level.update(STEP));
    ASSERT_EQ(level.targets.size(), 1u);
    EXPECT_TRUE(level.targets[0]->isEnemy());
    EXPECT_TRUE(level.queue.isFinished());

    ASSERT_TRUE(level.update(STEP));
    ASSERT_EQ(level.targets.size(), 2u);
    EXPECT_EQ(level.finaleSpawned, 1);

    int steps = 2;
    while (level.update(STEP) && steps < 2000)
        ++steps;
    EXPECT_EQ(level.finaleSpawned, 20);
    EXPECT_TRUE(level.targets.empty());
    EXPECT_EQ(countOf(log.text(), "Game finished"), 1);
}

// The whole game with nobody at the controls: every target lives its full
// life, one after the other, then the closing wave; nothing is shot.
TEST_F(LevelFinaleTest, IdleGameRunsToItsEnd) {
    Engine::Utils::Random::seed(12345);
    TestSupport::LogCapture log;
    LevelProbe level;
    level.init();
    const std::vector<TargetQueue::Item> timeline = level.queue.getItems();

    int steps = 0;
    bool running = true;
    while (running && steps < 100000) {
        running = level.update(STEP);
        ++steps;
    }
    ASSERT_FALSE(running);

    // The step of each spawn: after the previous target has gone, one step to
    // start the delay's countdown, then its subtractions.
    const int enemyLife = countdownSteps(Game::Target::ENEMY_LIFE);
    const int civilianLife = countdownSteps(Game::Target::CIVILIAN_LIFE);
    int spawnStep = 0;
    int lifeOfPrevious = 1;
    int enemies = 0;
    for (const TargetQueue::Item& item : timeline) {
        spawnStep += lifeOfPrevious + countdownSteps(item.delay);
        bool enemy = item.type == TargetQueue::ENEMY;
        lifeOfPrevious = enemy ? enemyLife : civilianLife;
        enemies += enemy;
    }
    // The wave starts the step after the last spawn; its last civilian comes
    // 19 spawns later and the game ends the step after it has gone.
    const int expectedSteps = spawnStep + 1 + 19 * 8 + civilianLife - 1 + 1;
    EXPECT_EQ(steps, expectedSteps);

    std::string text = log.text();
    EXPECT_EQ(countOf(text, "INFO: Game finished"), 1);
    EXPECT_EQ(countOf(text, "] Next"), 95);
    EXPECT_TRUE(level.queue.isFinished());
    EXPECT_EQ(level.queue.getIndex(), 95u);
    EXPECT_EQ(level.finaleSpawned, 20);
    EXPECT_TRUE(level.targets.empty());

    const Game::Level::Stats& stats = level.getStats();
    EXPECT_EQ(stats.shotsFired, 0u);
    EXPECT_EQ(stats.stashedChanges, 0u);
    EXPECT_EQ(stats.bugsFixed, 0u);
    EXPECT_EQ(stats.bugsIntroduced, 0u);
    EXPECT_EQ(stats.playerName, "");
    EXPECT_EQ(enemies, 85);
    // Each enemy is alive after 187 of its 188 steps.
    EXPECT_NEAR(stats.cpuTime, 85 * (enemyLife - 1) * STEP, 0.5f);
    EXPECT_EQ(level.getLives(), 5u);
    EXPECT_EQ(level.getCurrentAmmo(), 6u);
}

TEST_F(LevelFinaleTest, IdleGameLengthDoesNotDependOnTheSeed) {
    auto run = [](uint32_t seed) {
        Engine::Utils::Random::seed(seed);
        LevelProbe level;
        level.init();
        int steps = 1;
        while (level.update(STEP) && steps < 100000)
            ++steps;
        return steps;
    };
    EXPECT_EQ(run(1), run(99999));
}
