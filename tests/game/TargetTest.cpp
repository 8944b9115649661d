/*
 * Tests Game::Target on its own, in a folder with no data. initEnemy and initCivilian set the
 * top-left corner and a velocity in pixels per second. update moves the target and runs down its
 * life: 3 s for an enemy, 4 s for a civilian. hitTest checks a 128-pixel box that hangs down from
 * the corner, edges included. hit kills the target when the point is inside the box.
 */
#include "game/Target.h"

#include "support/RulesTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Engine::Math::Vector;
using Game::Target;

namespace {

Vector at(float x, float y) {
    return Vector(x, y, 0.0f, 0.0f);
}

// Advances a target by whole seconds in steps of a quarter second, which
// float holds exactly.
void advance(Target& target, float seconds) {
    // Quarter steps add up exactly, so advance(2.75) makes exactly 11 updates with no float drift.
    for (float t = 0.0f; t < seconds; t += 0.25f)
        target.update(0.25f);
}

} // namespace

// Eleven quarter steps (2.75 s) leave an enemy alive, and a twelfth (3 s) kills it; a civilian
// needs 16.
TEST(TargetTest, KindsAndLifetimes) {
    RulesTestSupport::DataFreeWorkingDir noData;
    struct Case {
        const char* name;
        bool enemy;
        float stillAliveAt;
        float deadAt;
    };
    const Case cases[] = {
        {"an enemy lives 3 s", true, 2.75f, 3.0f},
        {"a civilian lives 4 s", false, 3.75f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        if (c.enemy)
            target.initEnemy(at(0, 0), at(0, 0));
        else
            target.initCivilian(at(0, 0), at(0, 0));
        EXPECT_EQ(target.isEnemy(), c.enemy);
        EXPECT_EQ(target.isCivilian(), !c.enemy);
        EXPECT_TRUE(target.isAlive());

        advance(target, c.stillAliveAt);
        EXPECT_TRUE(target.isAlive());
        advance(target, c.deadAt - c.stillAliveAt);
        EXPECT_FALSE(target.isAlive());
        // Its life stays at 0: a further step does not bring it back.
        target.update(0.25f);
        EXPECT_FALSE(target.isAlive());
    }
}

// From the corner (100, 300) the box spans x 100 to 228 and y 300 down to 172, inclusive. One
// pixel past any edge misses.
TEST(TargetTest, HitBoxHangsFromTheTopLeftCornerEdgesIncluded) {
    RulesTestSupport::DataFreeWorkingDir noData;
    Target target;
    target.initEnemy(at(100, 300), at(0, 0));

    struct Case {
        const char* name;
        Vector point;
        bool inside;
    };
    const Case cases[] = {
        {"top-left corner", at(100, 300), true},
        {"bottom-right corner", at(228, 172), true},
        {"centre", at(164, 236), true},
        {"right edge", at(228, 250), true},
        {"bottom edge", at(150, 172), true},
        {"left of the box", at(99, 300), false},
        {"above the box", at(100, 301), false},
        {"right of the box", at(229, 200), false},
        {"below the box", at(150, 171), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(target.hitTest(c.point), c.inside);
    }
}

// The civilian's box spans x 0 to 128 and y 128 down to 0. (64, 64) lies inside and (200, 200)
// outside; hit returns whether the point was inside.
TEST(TargetTest, HitKillsOnlyWhenThePointIsInside) {
    RulesTestSupport::DataFreeWorkingDir noData;
    Target target;
    target.initCivilian(at(0, 128), at(0, 0));

    EXPECT_FALSE(target.hit(at(200, 200)));
    EXPECT_TRUE(target.isAlive());

    EXPECT_TRUE(target.hit(at(64, 64)));
    EXPECT_FALSE(target.isAlive());
    // A dead target still held by the level takes a hit again.
    EXPECT_TRUE(target.hit(at(64, 64)));
}

// A velocity of (100, −50) per second moves the corner to (200, 250) after 1 s. After 3 more
// seconds the target is dead, yet its corner has still moved, to (500, 100).
TEST(TargetTest, MovesWithItsVelocityAliveOrDead) {
    RulesTestSupport::DataFreeWorkingDir noData;
    Target target;
    target.initEnemy(at(100, 300), at(100, -50));

    advance(target, 1.0f);
    EXPECT_TRUE(target.hitTest(at(200, 250)));
    EXPECT_TRUE(target.hitTest(at(328, 122)));
    EXPECT_FALSE(target.hitTest(at(199, 250)));
    EXPECT_FALSE(target.hitTest(at(200, 251)));

    advance(target, 3.0f);
    EXPECT_FALSE(target.isAlive());
    EXPECT_TRUE(target.hitTest(at(500, 100)));
}

// A missing picture logs FAIL with its path and leaves an empty sprite. print must skip that
// sprite without a window; update and hit still work, and (20, 490) lies in the box that hangs
// from (10, 500).
TEST(TargetTest, MissingPictureLeavesAnEmptySpriteThatIsNotDrawn) {
    RulesTestSupport::DataFreeWorkingDir noData;
    TestSupport::LogCapture log;
    Target target;
    target.initEnemy(at(10, 500), at(0, 0));
    EXPECT_TRUE(log.contains("data/image/target_enemy.png"));
    EXPECT_TRUE(log.contains("FAIL: "));

    // No window and no GL context here: drawing must skip the empty sprite.
    target.print(0.016f);
    target.update(0.016f);
    EXPECT_TRUE(target.isAlive());
    EXPECT_TRUE(target.hit(at(20, 490)));
}
