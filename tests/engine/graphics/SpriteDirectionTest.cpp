/*
 * Tests Sprite::Direction: its empty defaults, how frame lookups beyond the end fall back to the
 * last frame, how the loop frame index is clamped against the current frame count, and how
 * animation time is the frame count divided by frames per second.
 */
#include "engine/graphics/SpriteDirection.h"

#include <gtest/gtest.h>

#include <cmath>

using Engine::Graphics::Sprite;

namespace {

// A direction of `count` frames told apart by their quad indexes.
Sprite::Direction framesNumbered(unsigned count) {
    Sprite::Direction direction;
    for (unsigned i = 0; i < count; ++i) {
        Sprite::Frame frame;
        // VBO indexes start at 100, so each frame's position can be read back from its index.
        frame.setVBOIndex(100 + i);
        direction.addFrame(frame);
    }
    return direction;
}

} // namespace

TEST(SpriteDirectionTest, NewDirectionHasDefaults) {
    Sprite::Direction direction;
    EXPECT_EQ(0u, direction.getFrameCount());
    EXPECT_EQ(0.0f, direction.getFramesPerSecond());
    EXPECT_EQ(0u, direction.getLoopFrameIndex());
}

TEST(SpriteDirectionTest, FramesPastTheEndGiveTheLast) {
    Sprite::Direction direction = framesNumbered(4);
    ASSERT_EQ(4u, direction.getFrameCount());
    EXPECT_EQ(100u, direction.getFrame(0).getVBOIndex());
    EXPECT_EQ(103u, direction.getFrame(3).getVBOIndex());
    // Index 10 on four frames gives the last frame, index 103.
    EXPECT_EQ(103u, direction.getFrame(10).getVBOIndex());
    const Sprite::Direction& constant = direction;
    EXPECT_EQ(103u, constant.getFrame(4).getVBOIndex());
}

TEST(SpriteDirectionTest, LoopFrameIndex) {
    struct Case {
        int given;
        unsigned expected;
    };
    // Negative or too large means the last frame of the 4.
    const Case cases[] = {{0, 0}, {2, 2}, {3, 3}, {-1, 3}, {-5, 3}, {4, 3}, {10, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Sprite::Direction direction = framesNumbered(4);
        direction.setLoopFrameIndex(c.given);
        EXPECT_EQ(c.expected, direction.getLoopFrameIndex());
    }
    Sprite::Direction three = framesNumbered(3);
    // Clamping uses the frame count at the time of the call: with three frames, 7 becomes 2.
    three.setLoopFrameIndex(7);
    EXPECT_EQ(2u, three.getLoopFrameIndex());
}

TEST(SpriteDirectionTest, AnimationTime) {
    Sprite::Direction direction = framesNumbered(4);
    direction.setFramesPerSecond(8.0f);
    // Four frames at 8 frames per second give 4 / 8 = 0.5 seconds.
    EXPECT_FLOAT_EQ(0.5f, direction.getAnimationTime());
    direction.setFramesPerSecond(0.0f);
    // At zero frames per second the float division gives infinity, not an error.
    EXPECT_TRUE(std::isinf(direction.getAnimationTime()));
}
