/*
 * Tests SpritePtr, a counted handle that plays one direction of one animation of a Sprite. Each
 * test builds a Sprite with addFrames, hands it to a handle and advances time with update, then
 * reads the shown frame back through the quad index set on every frame. update both moves the
 * clock and picks the frame, while setFrame and setDirection change only the clock or the
 * direction, so the shown frame follows at the next update. Copies share the sprite but restart
 * playback, and releasing the last handle deletes the sprite, which the log records.
 */
#include "engine/graphics/SpritePtr.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

using Engine::Graphics::Sprite;
using Engine::Graphics::SpritePtr;

namespace {

// Frames carry quad indexes 100, 101, ... so that a test can tell which one shows.
constexpr uint32_t FIRST_INDEX = 100;

// Adds the animation if the name is new, or reuses it, then appends count frames to one direction.
// The frames are numbered from FIRST_INDEX so that shown() can recover their positions. loopTo is
// the frame that playback returns to after the last one.
void addFrames(Sprite& sprite, const std::string& animation, Sprite::DirectionName name, unsigned count, float fps,
               int loopTo) {
    sprite.addAnimation(animation);
    Sprite::Direction& direction = sprite.getAnimation(animation)->getDirection(name);
    for (unsigned i = 0; i < count; ++i) {
        Sprite::Frame frame;
        frame.setVBOIndex(FIRST_INDEX + i);
        direction.addFrame(frame);
    }
    direction.setFramesPerSecond(fps);
    direction.setLoopFrameIndex(loopTo);
}

// A sprite that no manager lists: the last handle has it deleted.
Sprite* oneDirectionSprite(unsigned count, float fps, int loopTo) {
    Sprite* sprite = new Sprite("test.xml");
    addFrames(*sprite, "walk", Sprite::DOWN, count, fps, loopTo);
    return sprite;
}

// Maps the current frame's quad index back to a 0-based position. It dereferences getCurrentFrame,
// so the handle must have a frame to show.
int shown(const SpritePtr& handle) {
    return static_cast<int>(handle.getCurrentFrame()->getVBOIndex() - FIRST_INDEX);
}

} // namespace

// A default handle holds no sprite, so every query answers null, false or zero instead of failing.
TEST(SpritePtrTest, EmptyHandle) {
    SpritePtr handle;
    EXPECT_FALSE(handle);
    EXPECT_EQ(nullptr, static_cast<const Sprite*>(handle));
    EXPECT_EQ(nullptr, handle.getCurrentFrame());
    EXPECT_FALSE(handle.getShader());
    EXPECT_EQ(0u, handle.getFrameNumber());
    EXPECT_FALSE(handle.hasLooped());
}

TEST(SpritePtrTest, PlaybackAndLooping) {
    struct Case {
        const char* name;
        float fps;
        int loopTo;
        float step;
        std::vector<int> frames;
        bool looped;
    };
    // At 8 fps a frame lasts 0.125 s, so each 0.125 s step moves one frame: with four frames and
    // loopTo 2, the frame after 3 is 2. A loopTo of -1 or past the end holds frame 3, and that
    // still counts as looping. With 0.05 s steps the frame is time times 8 rounded down: 0.15 s
    // gives 1.2, so frame 1, and 0.50 s reaches 4, which wraps to 0.
    const Case cases[] = {
        {"loops back to frame 2", 8.0f, 2, 0.125f, {1, 2, 3, 2, 3, 2, 3}, true},
        {"loops back to frame 0", 8.0f, 0, 0.125f, {1, 2, 3, 0, 1, 2, 3, 0}, true},
        {"loop frame -1 is the last", 8.0f, -1, 0.125f, {1, 2, 3, 3, 3, 3}, true},
        {"loop frame past the end is the last", 8.0f, 10, 0.125f, {1, 2, 3, 3, 3}, true},
        {"short steps", 8.0f, 0, 0.05f, {0, 0, 1, 1, 2, 2, 2, 3, 3, 0}, true},
        {"no rate shows the first frame", 0.0f, 2, 0.5f, {0, 0, 0, 0}, false},
        // A negative rate must not reach an unsigned conversion: the first frame shows.
        {"negative rate shows the first frame", -8.0f, 2, 0.125f, {0, 0, 0, 0, 0}, false},
        {"negative step", 8.0f, 0, -0.125f, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpritePtr handle(oneDirectionSprite(4, c.fps, c.loopTo));
        ASSERT_EQ(0, shown(handle));
        std::vector<int> seen;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            handle.update(c.step);
            seen.push_back(shown(handle));
        }
        EXPECT_EQ(c.frames, seen);
        EXPECT_EQ(c.looped, handle.hasLooped());
    }
}

// One step much longer than the animation reports a single loop and lands on the last frame.
// getFrameNumber (78) keeps counting past the four frame positions.
TEST(SpritePtrTest, LongStepWrapsOnceAndShowsTheLastFrame) {
    SpritePtr handle(oneDirectionSprite(4, 8.0f, 2));
    handle.update(10.0f);
    EXPECT_TRUE(handle.hasLooped());
    EXPECT_EQ(78u, handle.getFrameNumber());
    EXPECT_EQ(3, shown(handle));
}

// setFrame moves the clock at once, so getFrameNumber answers right away, but frame 1 stays shown
// until an update, even one of zero length. A request past the end (10) is clamped to frame 3, and
// jumping there is not a loop.
TEST(SpritePtrTest, SetFrameMovesTheTimeAndShowsAtTheNextUpdate) {
    struct Case {
        unsigned frame;
        int expected;
    };
    const Case cases[] = {{0, 0}, {2, 2}, {3, 3}, {10, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SpritePtr handle(oneDirectionSprite(4, 8.0f, 0));
        handle.update(0.125f);
        handle.setFrame(c.frame);
        EXPECT_EQ(1, shown(handle));
        EXPECT_EQ(static_cast<uint32_t>(c.expected), handle.getFrameNumber());
        handle.update(0.0f);
        EXPECT_EQ(c.expected, shown(handle));
        EXPECT_FALSE(handle.hasLooped());
    }
}

TEST(SpritePtrTest, PlaybackStartsInTheDirectionClosestToDown) {
    Sprite* sprite = new Sprite("test.xml");
    addFrames(*sprite, "walk", Sprite::UP, 2, 4.0f, 0);
    addFrames(*sprite, "walk", Sprite::LEFT_UP, 3, 8.0f, 0);
    SpritePtr handle(sprite);
    // Probes from down: 7, 5, 0, 4, 1, 3 (left-up has frames).
    const Sprite::Animation* walk = sprite->getAnimation(std::string("walk"));
    EXPECT_EQ(&walk->getDirection(Sprite::LEFT_UP).getFrame(0), handle.getCurrentFrame());
    // Playback uses left-up's own rate of 8 fps, not up's rate of 4, so 0.25 s reaches frame 2.
    handle.update(0.25f);
    EXPECT_EQ(2, shown(handle));
}

TEST(SpritePtrTest, SetDirection) {
    Sprite* sprite = new Sprite("test.xml");
    addFrames(*sprite, "walk", Sprite::DOWN, 4, 8.0f, 0);
    addFrames(*sprite, "walk", Sprite::UP, 2, 4.0f, 0);
    const Sprite::Animation* walk = sprite->getAnimation(std::string("walk"));
    SpritePtr handle(sprite);
    // 0.25 s at 8 fps reaches frame 2 of down.
    handle.update(0.25f);
    ASSERT_EQ(2, shown(handle));

    // The new direction starts from time 0; the frame changes at the next update.
    handle.setDirection(Sprite::UP);
    EXPECT_EQ(&walk->getDirection(Sprite::DOWN).getFrame(2), handle.getCurrentFrame());
    // Up runs at 4 fps from a clock reset to 0, so 0.25 s gives its frame 1.
    handle.update(0.25f);
    EXPECT_EQ(&walk->getDirection(Sprite::UP).getFrame(1), handle.getCurrentFrame());

    // Left has no frames: the closest that has (probes 5, 3, 6) plays.
    handle.setDirection(Sprite::LEFT);
    // Down is found as the closest direction, and its clock restarts, so 0.125 s at 8 fps gives
    // frame 1.
    handle.update(0.125f);
    EXPECT_EQ(&walk->getDirection(Sprite::DOWN).getFrame(1), handle.getCurrentFrame());

    // The same direction again changes nothing, not even the time.
    handle.setDirection(Sprite::LEFT);
    // The clock was not reset, so it reads 0.25 s in total and shows frame 2 of down.
    handle.update(0.125f);
    EXPECT_EQ(&walk->getDirection(Sprite::DOWN).getFrame(2), handle.getCurrentFrame());
}

// Any int may be asked for: the frame shown is the one of the closest
// direction to its value modulo 8.
TEST(SpritePtrTest, SetDirectionToExtremeValues) {
    struct Case {
        const char* name;
        int direction;
        Sprite::DirectionName shows;
    };
    // The slot is the value modulo 8 taken as non-negative. INT_MIN is a multiple of 8, so it
    // lands on right; probing right-up, then right-down, then up finds up first. -3 lands on
    // left-down, whose first framed neighbour is down.
    const Case cases[] = {
        {"INT_MAX, slot 7", INT_MAX, Sprite::DOWN},
        {"INT_MAX - 4, slot 3", INT_MAX - 4, Sprite::UP},
        {"INT_MIN, slot 0", INT_MIN, Sprite::UP},
        {"INT_MIN + 6, slot 6", INT_MIN + 6, Sprite::DOWN},
        {"-3, slot 5", -3, Sprite::DOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = new Sprite("test.xml");
        addFrames(*sprite, "walk", Sprite::DOWN, 4, 8.0f, 0);
        addFrames(*sprite, "walk", Sprite::UP, 2, 8.0f, 0);
        const Sprite::Animation* walk = sprite->getAnimation(std::string("walk"));
        SpritePtr handle(sprite);
        handle.setDirection(static_cast<Sprite::DirectionName>(c.direction));
        // Both directions run at 8 fps, so frame 1 shows either way, and only the frame's address
        // tells down from up.
        handle.update(0.125f);
        EXPECT_EQ(&walk->getDirection(c.shows).getFrame(1), handle.getCurrentFrame());
    }
}

TEST(SpritePtrTest, SetAnimation) {
    Sprite* sprite = new Sprite("test.xml");
    addFrames(*sprite, "walk", Sprite::DOWN, 4, 8.0f, 0);
    addFrames(*sprite, "idle", Sprite::LEFT_DOWN, 2, 8.0f, 0);
    const Sprite::Animation* walk = sprite->getAnimation(std::string("walk"));
    const Sprite::Animation* idle = sprite->getAnimation(std::string("idle"));
    SpritePtr handle(sprite);
    // Walk now shows frame 1, and this clock is what setAnimation discards.
    handle.update(0.125f);

    // Idle has no "down": its closest, left-down, plays from frame 0 at once.
    handle.setAnimation("idle");
    // Unlike setDirection, switching animation shows the new frame at once, without waiting for an
    // update.
    EXPECT_EQ(&idle->getDirection(Sprite::LEFT_DOWN).getFrame(0), handle.getCurrentFrame());
    handle.update(0.125f);
    EXPECT_EQ(1, shown(handle));

    // The current animation again changes nothing.
    handle.setAnimation(1u);
    EXPECT_EQ(1, shown(handle));

    // An unknown name gives the default animation, in the direction closest to left-down.
    handle.setAnimation("missing");
    EXPECT_EQ(&walk->getDirection(Sprite::DOWN).getFrame(0), handle.getCurrentFrame());

    // An index past the end gives the last animation.
    handle.setAnimation(9u);
    // Index 9 clamps to idle, the last animation. Idle differs from the current walk, so playback
    // restarts at frame 0.
    EXPECT_EQ(&idle->getDirection(Sprite::LEFT_DOWN).getFrame(0), handle.getCurrentFrame());
}

TEST(SpritePtrTest, CopiesStartAfreshAndCountReferences) {
    Sprite* sprite = oneDirectionSprite(4, 8.0f, 0);
    SpritePtr first(sprite);
    EXPECT_EQ(1, sprite->refs());
    // 0.375 s at 8 fps is three frame lengths, so frame 3 shows.
    first.update(0.375f);
    ASSERT_EQ(3, shown(first));

    // The copy takes a reference but not the playback state, so it shows frame 0 while the
    // original shows frame 3.
    SpritePtr copy(first);
    EXPECT_EQ(2, sprite->refs());
    EXPECT_EQ(0, shown(copy));
    EXPECT_EQ(sprite, static_cast<const Sprite*>(copy));

    SpritePtr assigned;
    assigned = first;
    EXPECT_EQ(3, sprite->refs());
    EXPECT_EQ(0, shown(assigned));

    // Re-assigning the held sprite keeps its reference and restarts play.
    first.assign(sprite);
    EXPECT_EQ(3, sprite->refs());
    EXPECT_EQ(0, shown(first));
}

TEST(SpritePtrTest, MoveKeepsThisHandlesTime) {
    Sprite* sprite = oneDirectionSprite(4, 1.0f, 0);
    SpritePtr played(sprite);
    played.update(1.0f);
    ASSERT_EQ(1, shown(played));

    // Move assignment exchanges sprites with the temporary. The temporary's destruction then
    // returns the extra reference, so the count is back to 1 and the sprite survives.
    played = SpritePtr(sprite);
    EXPECT_EQ(1, sprite->refs());
    // The fresh handle's frame and rate, with this handle's time of 1 s.
    EXPECT_EQ(0, shown(played));
    EXPECT_EQ(1u, played.getFrameNumber());
    // A zero-length update re-reads the frame from the kept 1 s at 1 fps, which gives frame 1.
    played.update(0.0f);
    EXPECT_EQ(1, shown(played));
}

TEST(SpritePtrTest, MoveExchangesSprites) {
    Sprite* a = oneDirectionSprite(4, 8.0f, 0);
    Sprite* b = oneDirectionSprite(2, 4.0f, 0);
    SpritePtr first(a);
    SpritePtr second(b);
    // The old sprite passes to the moved-from handle instead of being released, so each sprite
    // keeps exactly one reference.
    first = std::move(second);
    EXPECT_EQ(b, static_cast<const Sprite*>(first));
    EXPECT_EQ(a, static_cast<const Sprite*>(second));
    EXPECT_EQ(1, a->refs());
    EXPECT_EQ(1, b->refs());
}

TEST(SpritePtrTest, LastReleaseDeletesTheSprite) {
    // The capture records log output while it lives, and the deletion is seen only through the
    // free message naming the sprite's path.
    TestSupport::LogCapture log;
    {
        SpritePtr first(oneDirectionSprite(1, 0.0f, 0));
        {
            SpritePtr second(first);
        }
        // Dropping the inner copy lowers the count to 1, so nothing is freed yet.
        EXPECT_FALSE(log.contains("Kasowanie sprite"));
    }
    EXPECT_TRUE(log.contains("SpriteManager.free: Kasowanie sprite \"test.xml:\""));
}
