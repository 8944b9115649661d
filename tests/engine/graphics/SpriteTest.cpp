/*
 * Tests Sprite on its own, without handles or playback. It covers the eight direction names and
 * their reverse lookup, turning a direction by an angle in degrees, and the named and indexed list
 * of animations with its default. It also covers clearing a sprite and the empty state of a new
 * one.
 */
#include "engine/graphics/Sprite.h"
#include "engine/graphics/SpriteAnimation.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using Engine::Graphics::Sprite;

// A sprite's vertex buffer is cleared with the object: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Sprite> && !std::is_copy_assignable_v<Sprite>);

// Directions are numbered 0 to 7 counter-clockwise from right. Any other value prints "(none)".
// Name lookup matches exactly, case and spaces included, and an unknown name gives NO_DIRECTION,
// which equals 9.
TEST(SpriteTest, DirectionNamesAndLookups) {
    struct Case {
        int value;
        const char* name;
    };
    const Case cases[] = {
        {0, "right"}, {1, "right-up"}, {2, "up"},   {3, "left-up"}, {4, "left"},
        {5, "left-down"}, {6, "down"}, {7, "right-down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, Sprite::getDirectionName(static_cast<Sprite::DirectionName>(c.value)));
        EXPECT_EQ(c.value, Sprite::getDirectionByName(c.name));
    }
    for (int outside : {8, 9, -1, 1000}) {
        SCOPED_TRACE(outside);
        EXPECT_STREQ("(none)", Sprite::getDirectionName(static_cast<Sprite::DirectionName>(outside)));
    }
    for (const char* unknown : {"Down", "", "DOWN", " down", "down ", "rightup"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(Sprite::NO_DIRECTION, Sprite::getDirectionByName(unknown));
        EXPECT_EQ(9, Sprite::getDirectionByName(unknown));
    }
}

TEST(SpriteTest, RotatedDirections) {
    struct Case {
        const char* name;
        Sprite::DirectionName from;
        float angle;
        Sprite::DirectionName expected;
    };
    // The expectations follow adding floor(angle / 45 + 0.5) to the direction and wrapping into
    // 0..7. So 22.5 gives floor(1.0), one step to right-up, while 22 gives floor(0.99), no step.
    // -23 gives floor(-0.01) = -1, right-down.
    const Case cases[] = {
        {"no turn", Sprite::RIGHT, 0.0f, Sprite::RIGHT},
        {"quarter turn left", Sprite::RIGHT, 90.0f, Sprite::UP},
        {"half turn", Sprite::RIGHT, 180.0f, Sprite::LEFT},
        {"full turn", Sprite::RIGHT, 360.0f, Sprite::RIGHT},
        {"eighth turn", Sprite::RIGHT, 45.0f, Sprite::RIGHT_UP},
        {"just below a sector edge", Sprite::RIGHT, 22.0f, Sprite::RIGHT},
        {"on a sector edge", Sprite::RIGHT, 22.5f, Sprite::RIGHT_UP},
        // Clockwise turns past direction 0 round down, not toward zero.
        {"quarter turn right", Sprite::RIGHT, -90.0f, Sprite::DOWN},
        {"eighth turn right", Sprite::RIGHT, -45.0f, Sprite::RIGHT_DOWN},
        {"a little right", Sprite::RIGHT, -23.0f, Sprite::RIGHT_DOWN},
        {"less than half a sector right", Sprite::RIGHT, -22.0f, Sprite::RIGHT},
        {"half turn right", Sprite::RIGHT, -180.0f, Sprite::LEFT},
        {"full turn right", Sprite::RIGHT, -360.0f, Sprite::RIGHT},
        {"right-up by -90", Sprite::RIGHT_UP, -90.0f, Sprite::RIGHT_DOWN},
        {"up by -135", Sprite::UP, -135.0f, Sprite::RIGHT_DOWN},
        {"right-down by 45 wraps", Sprite::RIGHT_DOWN, 45.0f, Sprite::RIGHT},
        {"right-down by 360", Sprite::RIGHT_DOWN, 360.0f, Sprite::RIGHT_DOWN},
        {"down by -360", Sprite::DOWN, -360.0f, Sprite::DOWN},
        {"two full turns", Sprite::LEFT, 720.0f, Sprite::LEFT},
        {"two full turns right", Sprite::LEFT, -720.0f, Sprite::LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Sprite::getDirectionRotated(c.from, c.angle));
    }
}

// Steps of 7.5 degrees land exactly on sector edges such as 22.5 over three turns either way, so
// any result outside 0..7 would fail here.
TEST(SpriteTest, EveryTurnStaysInRange) {
    for (int d = 0; d < 8; ++d) {
        for (float angle = -1080.0f; angle <= 1080.0f; angle += 7.5f) {
            int r = Sprite::getDirectionRotated(static_cast<Sprite::DirectionName>(d), angle);
            ASSERT_GE(r, 0) << d << " " << angle;
            ASSERT_LE(r, 7) << d << " " << angle;
        }
    }
}

TEST(SpriteTest, AnimationsByNameAndIndex) {
    Sprite sprite("hero.xml");
    // An empty sprite answers null or an empty name instead of failing.
    EXPECT_EQ(nullptr, sprite.getDefaultAnimation());
    EXPECT_EQ(nullptr, sprite.getAnimation(std::string("walk")));
    EXPECT_EQ("", sprite.getAnimationNameByIDX(0));

    sprite.addAnimation("walk");
    sprite.addAnimation("idle");
    // Adding a name that exists is ignored, so the count stays at 2.
    sprite.addAnimation("walk");
    ASSERT_EQ(2u, sprite.getAnimationCount());
    Sprite::Animation* walk = sprite.getAnimation(std::string("walk"));
    Sprite::Animation* idle = sprite.getAnimation(std::string("idle"));
    EXPECT_NE(walk, idle);
    EXPECT_TRUE(sprite.hasAnimation("walk"));
    EXPECT_FALSE(sprite.hasAnimation("Walk"));

    // The first animation added is the default; an unknown name gives it.
    EXPECT_EQ(walk, sprite.getDefaultAnimation());
    EXPECT_EQ(walk, sprite.getAnimation(std::string("run")));

    // Indexes keep the order of adding; past the end gives the last.
    EXPECT_EQ(walk, sprite.getAnimation(0u));
    EXPECT_EQ(idle, sprite.getAnimation(1u));
    // Indexes past the end clamp to the last animation, and operator[] does the same. Only
    // getAnimationNameByIDX answers an empty string instead.
    EXPECT_EQ(idle, sprite.getAnimation(5u));
    EXPECT_EQ(idle, sprite[7]);
    EXPECT_EQ("walk", sprite.getAnimationNameByIDX(0));
    EXPECT_EQ("idle", sprite.getAnimationNameByIDX(1));
    EXPECT_EQ("", sprite.getAnimationNameByIDX(2));

    sprite.setDefaultAnimation("idle");
    EXPECT_EQ(idle, sprite.getDefaultAnimation());
    // An unknown name leaves the default as it was.
    sprite.setDefaultAnimation("missing");
    EXPECT_EQ(idle, sprite.getDefaultAnimation());
}

TEST(SpriteTest, ClearForgetsAnimationsButKeepsPathAndName) {
    Sprite sprite("data/hero.xml");
    sprite.setName("hero");
    sprite.addAnimation("walk");
    sprite.getAnimation(std::string("walk"))->getDirection(Sprite::UP).addFrame(Sprite::Frame());

    // clear drops animations, layers and the shader, but keeps path and name, and it resets the
    // default to none.
    sprite.clear();
    EXPECT_EQ(0u, sprite.getAnimationCount());
    EXPECT_EQ(0u, sprite.getLayerCount());
    EXPECT_EQ(nullptr, sprite.getDefaultAnimation());
    EXPECT_EQ(nullptr, sprite.getAnimation(std::string("walk")));
    EXPECT_FALSE(sprite.hasAnimation("walk"));
    EXPECT_FALSE(sprite.getShader());
    EXPECT_EQ("data/hero.xml", sprite.getPath());
    EXPECT_EQ("hero", sprite.getName());

    // A cleared sprite can be filled again, and the new first animation is the default.
    sprite.addAnimation("idle");
    EXPECT_EQ(sprite.getAnimation(0u), sprite.getDefaultAnimation());
}

TEST(SpriteTest, NewSpriteIsEmpty) {
    Sprite sprite("a/b.png");
    EXPECT_EQ("a/b.png", sprite.getPath());
    EXPECT_EQ("", sprite.getName());
    EXPECT_EQ(0u, sprite.getAnimationCount());
    EXPECT_EQ(0u, sprite.getLayerCount());
    EXPECT_FALSE(sprite.getShader());
    EXPECT_EQ(0u, sprite.getVertexBuffer().getSize());
    // A new sprite starts with no references, and the first SpritePtr to hold it takes one.
    EXPECT_EQ(0, sprite.refs());
    EXPECT_STREQ("default", Sprite::DEFAULT_LAYER);
}
