/*
 * Tests Game::Level through LevelProbe, whose targets, queue, stats, luaState and finaleSpawned
 * the tests read and set directly. Every test runs in a working folder with no data, so each
 * picture load fails and the level plays without sprites. A test builds a level, calls init to
 * load the timeline and open a Lua state, places targets by hand with addEnemy and addCivilian,
 * and then drives weaponShootAt, weaponReload, hitPlayer and update. It then checks the ammo, the
 * lives, the stats, the list of targets and the log.
 */
#include "game/Level.h"

#include "game/Target.h"
#include "support/RulesTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <lua5.4/lua.hpp>

#include <string>
#include <type_traits>

using Engine::Math::Vector;
using RulesTestSupport::LevelProbe;

// The level closes its interpreter state when it goes: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Game::Level> && !std::is_copy_assignable_v<Game::Level>);

namespace {

// Makes a screen point with z and w left at 0, the form that weaponShootAt and the add calls take
// here.
Vector at(float x, float y) {
    return Vector(x, y, 0.0f, 0.0f);
}

// Far from every target any test places.
const Vector NOWHERE = at(-5000, -5000);

// Every picture lookup fails in this folder: the level plays without sprites.
class LevelTest : public ::testing::Test {
protected:
    RulesTestSupport::DataFreeWorkingDir noData;
};

// Each shot goes to NOWHERE, so it spends a round and counts as fired but hits nothing; six calls
// empty a full magazine.
void shootTimes(Game::Level& level, int shots) {
    for (int i = 0; i < shots; ++i)
        level.weaponShootAt(NOWHERE);
}

int countOf(const std::string& text, const std::string& needle) {
    int count = 0;
    // The search goes on one past the last match, so matches that overlap are each counted: "aa"
    // in "aaa" is found at 0 and at 1, giving 2.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace

// Ammo and lives already hold their starting values before init, but no interpreter exists yet.
// init keeps the values, leaves the screen empty and loads the 95 timeline items with play
// starting at index 0.
TEST_F(LevelTest, NewLevelAndNewGame) {
    LevelProbe level;
    EXPECT_EQ(level.getCurrentAmmo(), 6u);
    EXPECT_EQ(level.getLives(), 5u);
    EXPECT_EQ(level.getStats().shotsFired, 0u);
    EXPECT_EQ(level.luaState, nullptr);

    EXPECT_TRUE(level.init());
    EXPECT_EQ(level.getCurrentAmmo(), 6u);
    EXPECT_EQ(level.getLives(), 5u);
    EXPECT_TRUE(level.targets.empty());
    EXPECT_EQ(level.queue.getItems().size(), 95u);
    EXPECT_EQ(level.queue.getIndex(), 0u);
    EXPECT_NE(level.luaState, nullptr);
}

// Any number other than 0 still builds the level 0 timeline (95 items in 54 batches) and logs one
// warning. The later call with 0 adds no second warning.
TEST_F(LevelTest, OtherLevelNumbersBuildLevelZeroWithOneWarning) {
    TestSupport::LogCapture log;
    LevelProbe level;
    level.prepareLevel(3);
    EXPECT_EQ(countOf(log.text(), "WARN: Nope, only one level."), 1);
    EXPECT_EQ(level.queue.getItems().size(), 95u);
    EXPECT_EQ(level.queue.getBatches().size(), 54u);

    level.prepareLevel(0);
    EXPECT_EQ(countOf(log.text(), "Nope, only one level."), 1);
    // Each call replaces the whole queue.
    EXPECT_EQ(level.queue.getItems().size(), 95u);
}

// After six shots the magazine is empty. A seventh press only logs the reload message and plays
// need_reload.ogg. It logs no click, counts no shot and leaves the enemy under the point alive.
TEST_F(LevelTest, EmptyMagazineOnlyClicks) {
    LevelProbe level;
    level.init();
    level.addEnemy(100, 300);
    shootTimes(level, 6);
    EXPECT_EQ(level.getCurrentAmmo(), 0u);
    EXPECT_EQ(level.getStats().shotsFired, 6u);

    TestSupport::LogCapture log;
    level.weaponShootAt(at(150, 250));
    EXPECT_TRUE(log.contains("DBG : RILO\xC5\x81"));
    EXPECT_TRUE(log.contains("data/sound/need_reload.ogg"));
    EXPECT_FALSE(log.contains("Click:"));
    EXPECT_FALSE(log.contains("data/sound/shoot.ogg"));
    EXPECT_EQ(level.getCurrentAmmo(), 0u);
    EXPECT_EQ(level.getStats().shotsFired, 6u);
    EXPECT_EQ(level.getStats().bugsFixed, 0u);
    ASSERT_EQ(level.targets.size(), 1u);
    EXPECT_TRUE(level.targets[0]->isAlive());
}

// A reload adds the rounds still in the magazine to stashedChanges and refills it to 6. For
// example, 4 shots leave 2, so 2 are stashed. A full magazine stashes nothing, so only the sound
// plays.
TEST_F(LevelTest, ReloadStashesTheRoundsLeft) {
    struct Case {
        const char* name;
        int shotsBefore;
        uint32_t stashed;
    };
    const Case cases[] = {
        {"two rounds left", 4, 2},
        {"empty magazine", 6, 0},
        {"full magazine: only the sound", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelProbe level;
        level.init();
        shootTimes(level, c.shotsBefore);
        TestSupport::LogCapture log;
        level.weaponReload();
        EXPECT_TRUE(log.contains("data/sound/reload.ogg"));
        EXPECT_EQ(level.getStats().stashedChanges, c.stashed);
        EXPECT_EQ(level.getCurrentAmmo(), 6u);
    }
}

// Tracing the calls: 1 shot leaves 5, which the first reload stashes; 3 shots leave 3, which the
// second reload stashes. The third reload finds a full magazine and adds nothing, so the total is
// 5 + 3 + 0 = 8.
TEST_F(LevelTest, StashedChangesAddUpOverReloads) {
    LevelProbe level;
    level.init();
    shootTimes(level, 1);
    level.weaponReload();
    shootTimes(level, 3);
    level.weaponReload();
    level.weaponReload();
    EXPECT_EQ(level.getStats().stashedChanges, 5u + 3u);
    EXPECT_EQ(level.getStats().shotsFired, 4u);
}

// The enemy's box runs from (100,300) to (228,172) and the civilian's from (150,250) to (278,122).
// The point (160,240) lies in both, yet only targets[0], the one added first, takes the hit.
// Hitting an enemy counts a fixed bug and costs no life.
TEST_F(LevelTest, OnlyTheEarlierOfTwoOverlappingTargetsIsHit) {
    TestSupport::LogCapture log;
    LevelProbe level;
    level.init();
    level.addEnemy(100, 300);
    level.addCivilian(150, 250);

    level.weaponShootAt(at(160, 240));
    EXPECT_TRUE(log.contains("DBG : Click: 160x240"));
    EXPECT_TRUE(log.contains("DBG : Hit!"));
    EXPECT_FALSE(level.targets[0]->isAlive());
    EXPECT_TRUE(level.targets[1]->isAlive());
    EXPECT_EQ(level.getStats().bugsFixed, 1u);
    EXPECT_EQ(level.getStats().bugsIntroduced, 0u);
    EXPECT_EQ(level.getLives(), 5u);

    // A second press drained in the same step finds the dead enemy still listed.
    level.weaponShootAt(at(160, 240));
    // The dead enemy is hit and counted again, so bugsFixed reaches 2 while the civilian behind it
    // stays untouched.
    EXPECT_EQ(level.getStats().bugsFixed, 2u);
    EXPECT_TRUE(level.targets[1]->isAlive());

    // The step removes the dead target; the civilian keeps its place.
    EXPECT_TRUE(level.update(0.016f));
    ASSERT_EQ(level.targets.size(), 1u);
    EXPECT_TRUE(level.targets[0]->isCivilian());
}

TEST_F(LevelTest, MissCountsTheShotOnly) {
    TestSupport::LogCapture log;
    LevelProbe level;
    level.init();
    level.addEnemy(100, 300);
    level.weaponShootAt(at(400, 400));
    EXPECT_EQ(level.getStats().shotsFired, 1u);
    EXPECT_EQ(level.getCurrentAmmo(), 5u);
    EXPECT_EQ(level.getStats().bugsFixed, 0u);
    EXPECT_TRUE(level.targets[0]->isAlive());
    EXPECT_FALSE(log.contains("Hit!"));
}

// Four hits bring the lives from 5 to 1. Shooting the civilian costs the last life and counts an
// introduced bug. At 0 lives, another civilian hit still counts a bug, but the lives stay at 0,
// and hitPlayer leaves them at 0 too.
TEST_F(LevelTest, TheLastLifeEndsTheGameWithoutTouchingTheTargets) {
    LevelProbe level;
    level.init();
    for (int i = 0; i < 4; ++i)
        level.hitPlayer();
    ASSERT_EQ(level.getLives(), 1u);
    level.addCivilian(100, 300);
    level.addEnemy(600, 600);

    level.weaponShootAt(at(110, 290));
    EXPECT_EQ(level.getLives(), 0u);
    level.weaponShootAt(at(110, 290));
    EXPECT_EQ(level.getLives(), 0u);
    EXPECT_EQ(level.getStats().bugsIntroduced, 2u);
    level.hitPlayer();
    EXPECT_EQ(level.getLives(), 0u);

    // With no lives left, update returns false and does not step the targets or the timeline.
    EXPECT_FALSE(level.update(0.016f));
    // Nothing moved or was removed: the dead civilian is still listed and the
    // enemy kept its full life.
    ASSERT_EQ(level.targets.size(), 2u);
    EXPECT_FALSE(level.targets[0]->isAlive());
    EXPECT_EQ(level.getStats().cpuTime, 0.0f);
    EXPECT_FALSE(level.update(0.016f));
}

TEST_F(LevelTest, EnemyLeftAloneAddsItsLifeToCpuTime) {
    LevelProbe level;
    level.init();
    // The first item: a still enemy after 2 s on a clear screen.
    int steps = 0;
    while (level.targets.empty() && steps < 1000) {
        ASSERT_TRUE(level.update(0.016f));
        ++steps;
    }
    ASSERT_EQ(level.targets.size(), 1u);
    EXPECT_TRUE(level.targets[0]->isEnemy());
    EXPECT_EQ(steps, 1 + 125);

    while (!level.targets.empty() && steps < 2000) {
        ASSERT_TRUE(level.update(0.016f));
        ++steps;
    }
    // The enemy's whole life, about 3 s, goes into cpuTime. The tolerance covers float rounding
    // summed over about 190 steps of 0.016.
    EXPECT_NEAR(level.getStats().cpuTime, 3.0f, 0.02f);
}

// A civilian lives 4 s, which is 250 steps of 16 ms, so after 300 steps it is gone, having added
// no cpuTime.
TEST_F(LevelTest, CiviliansAddNoCpuTime) {
    LevelProbe level;
    level.init();
    level.addCivilian(100, 300);
    for (int i = 0; i < 300; ++i)
        level.update(0.016f);
    EXPECT_TRUE(level.targets.empty());
    EXPECT_EQ(level.getStats().cpuTime, 0.0f);
    // With a target on the screen the timeline did not move on.
    EXPECT_EQ(level.queue.getIndex(), 0u);
}

// Each living enemy adds the step's time: 2 enemies × 4 steps × 0.25 s = 2.0 s. One second is too
// short for the queue's first item, which waits 2 s, to join them.
TEST_F(LevelTest, TwoEnemiesAddTwiceTheTime) {
    LevelProbe level;
    level.init();
    level.addEnemy(100, 300);
    level.addEnemy(400, 300);
    for (int i = 0; i < 4; ++i)
        level.update(0.25f);
    EXPECT_FLOAT_EQ(level.getStats().cpuTime, 2.0f);
}

// The game is lost first: five hits take every life, and update then returns false. A second init
// must reset the targets, ammo, lives, every counter, finaleSpawned and the queue position, keep
// the player's name, and let update run again.
TEST_F(LevelTest, NewGameAfterALostOne) {
    LevelProbe level;
    level.init();
    level.addEnemy(100, 300);
    level.addCivilian(400, 300);
    level.weaponShootAt(at(110, 290));
    shootTimes(level, 2);
    level.weaponReload();
    for (int i = 0; i < 5; ++i)
        level.hitPlayer();
    for (int i = 0; i < 50; ++i)
        level.update(0.016f);
    ASSERT_FALSE(level.update(0.016f));
    level.stats.playerName = "kept";

    EXPECT_TRUE(level.init());
    EXPECT_TRUE(level.targets.empty());
    EXPECT_EQ(level.getCurrentAmmo(), 6u);
    EXPECT_EQ(level.getLives(), 5u);
    EXPECT_EQ(level.getStats().shotsFired, 0u);
    EXPECT_EQ(level.getStats().stashedChanges, 0u);
    EXPECT_EQ(level.getStats().bugsFixed, 0u);
    EXPECT_EQ(level.getStats().bugsIntroduced, 0u);
    EXPECT_EQ(level.getStats().cpuTime, 0.0f);
    EXPECT_EQ(level.getStats().playerName, "kept");
    EXPECT_EQ(level.finaleSpawned, 0);
    EXPECT_EQ(level.queue.getIndex(), 0u);
    EXPECT_TRUE(level.update(0.016f));
}

namespace {

bool previousStateClosed = false;

// Takes the role of the __gc metamethod: Lua calls it when the sentinel table is finalised. It
// returns 0 results.
int markClosed(lua_State*) {
    previousStateClosed = true;
    return 0;
}

} // namespace

TEST_F(LevelTest, NewGameClosesThePreviousInterpreter) {
    LevelProbe level;
    level.init();
    lua_State* first = level.luaState;
    ASSERT_NE(first, nullptr);

    // A value whose finaliser runs when its interpreter is closed.
    lua_newtable(first);
    lua_newtable(first);
    lua_pushcfunction(first, markClosed);
    lua_setfield(first, -2, "__gc");
    lua_setmetatable(first, -2);
    lua_setglobal(first, "sentinel");

    previousStateClosed = false;
    // The finaliser runs only if this second init closes the first state; if that state were kept,
    // the flag would stay false.
    level.init();
    EXPECT_TRUE(previousStateClosed);
    EXPECT_NE(level.luaState, nullptr);
    // The new interpreter has the standard libraries.
    EXPECT_EQ(lua_getglobal(level.luaState, "string"), LUA_TTABLE);
    lua_pop(level.luaState, 1);
}
