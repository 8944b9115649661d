/*
 * Tests how Sprite::Animation maps any int used as a DirectionName onto its eight direction slots,
 * and how getDirectionClosestExisting searches for a slot that has frames. Slots are chosen modulo
 * 8, with negative values wrapping upward. fill gives one default frame to each listed slot so
 * that the search treats those slots as existing. Cases are tables checked in a loop, with
 * SCOPED_TRACE naming the failing case.
 */
#include "engine/graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>

using Engine::Graphics::Sprite;

namespace {

// An animation whose listed directions hold one frame each.
void fill(Sprite::Animation& animation, std::initializer_list<int> directions) {
    for (int d : directions)
        animation.getDirection(static_cast<Sprite::DirectionName>(d)).addFrame(Sprite::Frame());
}

} // namespace

TEST(SpriteAnimationTest, DirectionIndexesAreTakenModuloEight) {
    Sprite::Animation animation;
    struct Case {
        int value;
        int slot;
    };
    // Negative values wrap into 0–7: -1 and -9 both land on 7, and 17 lands on 1.
    const Case cases[] = {{0, 0}, {7, 7}, {8, 0}, {9, 1}, {-1, 7}, {-8, 0}, {-9, 7}, {17, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto value = static_cast<Sprite::DirectionName>(c.value);
        auto slot = static_cast<Sprite::DirectionName>(c.slot);
        // Comparing addresses shows that getDirection, operator[] and the const getDirection all
        // reach the same stored slot.
        EXPECT_EQ(&animation.getDirection(slot), &animation.getDirection(value));
        EXPECT_EQ(&animation.getDirection(slot), &animation[value]);
        const Sprite::Animation& constant = animation;
        EXPECT_EQ(&animation.getDirection(slot), &constant.getDirection(value));
    }
}

TEST(SpriteAnimationTest, ClosestExistingDirection) {
    struct Case {
        const char* name;
        std::initializer_list<int> filled;
        int from;
        int expected;
    };
    // The cases show the probe order: the value's own slot, then slot + 1, then slot - 1, then ±2
    // and so on. If the own slot has frames, the original value comes back (9 stays 9); otherwise
    // the slot number found comes back. If no slot has frames, the input is returned unchanged.
    const Case cases[] = {
        {"itself", {6}, 6, 6},
        {"only up, from down", {2}, 6, 2},
        {"only right-down, from right", {7}, 0, 7},
        {"counter-clockwise neighbour wins a tie", {5, 7}, 6, 7},
        {"clockwise neighbour when alone", {5}, 6, 5},
        {"right and left, from up", {0, 4}, 2, 4},
        {"opposite", {0}, 4, 0},
        {"nothing anywhere", {}, 3, 3},
        {"a value past 7 with frames of its own", {1}, 9, 9},
        {"a value past 7 probes around its own slot", {2}, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite::Animation animation;
        fill(animation, c.filled);
        EXPECT_EQ(c.expected, animation.getDirectionClosestExisting(static_cast<Sprite::DirectionName>(c.from)));
    }
}

// Every int is a direction: the search reduces before it adds, so that it
// stays defined at the ends of the range (the sanitizer build checks that).
TEST(SpriteAnimationTest, ClosestExistingDirectionOfExtremeValues) {
    // From INT_MIN (slot 0) the search tries slot 1, then slot 7, then slot 2, which has frames,
    // so it yields 2; from INT_MAX - 1 (slot 6) the own slot has frames, so the input itself comes
    // back.
    struct Case {
        const char* name;
        int from;
        int expected;
    };
    // Frames only in "down" (6) and "up" (2).
    const Case cases[] = {
        {"INT_MAX, slot 7: probes 0, then 6", INT_MAX, 6},
        {"INT_MAX - 1, slot 6: itself", INT_MAX - 1, INT_MAX - 1},
        {"INT_MAX - 3, slot 4: probes 5, 3, 6", INT_MAX - 3, 6},
        {"INT_MIN, slot 0: probes 1, 7, 2", INT_MIN, 2},
        {"INT_MIN + 1, slot 1: probes 2", INT_MIN + 1, 2},
        {"INT_MIN + 2, slot 2: itself", INT_MIN + 2, INT_MIN + 2},
        {"-1, slot 7", -1, 6},
    };
    Sprite::Animation animation;
    fill(animation, {2, 6});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, animation.getDirectionClosestExisting(static_cast<Sprite::DirectionName>(c.from)));
    }
}
