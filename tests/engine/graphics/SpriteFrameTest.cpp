/*
 * Tests Sprite::Frame's image, VBO index, offset and named points. setOffset(x, y) stores (-x, y).
 * addPoint stores (offsetX - px, offsetY - py), using the offset in force when it is called, and
 * adding the same name again replaces the point. Copies and assignments keep every field.
 */
#include "engine/graphics/SpriteFrame.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

using Engine::Graphics::Sprite;
using Engine::Math::Vector;
using TestSupport::VectorEq;

TEST(SpriteFrameTest, NewFrameIsEmpty) {
    Sprite::Frame frame;
    EXPECT_FALSE(frame.getImage());
    EXPECT_EQ(0u, frame.getVBOIndex());
    EXPECT_THAT(frame.getOffset(), VectorEq(Vector(0, 0, 0, 0)));
    // Asking for a name that was never added gives the zero vector.
    EXPECT_THAT(frame.getPoint("any"), VectorEq(Vector(0, 0, 0, 0)));
}

TEST(SpriteFrameTest, OffsetsAndPoints) {
    struct Case {
        const char* name;
        int offsetX, offsetY;
        Vector point;
        Vector storedOffset;
        Vector storedPoint;
    };
    const Case cases[] = {
        {"anchor inside", 16, 32, Vector(20, 8, 0, 0), Vector(-16, 32, 0, 0), Vector(-4, 24, 0, 0)},
        {"no offset", 0, 0, Vector(5, 7, 0, 0), Vector(0, 0, 0, 0), Vector(-5, -7, 0, 0)},
        {"negative offset", -3, -4, Vector(1, 1, 0, 0), Vector(3, -4, 0, 0), Vector(-4, -5, 0, 0)},
        {"point on the anchor", 10, 10, Vector(10, 10, 0, 0), Vector(-10, 10, 0, 0), Vector(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite::Frame frame;
        frame.setOffset(c.offsetX, c.offsetY);
        frame.addPoint("gun", c.point);
        EXPECT_THAT(frame.getOffset(), VectorEq(c.storedOffset));
        EXPECT_THAT(frame.getPoint("gun"), VectorEq(c.storedPoint));
        // Point names are matched case-sensitively, so "Gun" is not found and gives zero.
        EXPECT_THAT(frame.getPoint("Gun"), VectorEq(Vector(0, 0, 0, 0)));
    }
}

TEST(SpriteFrameTest, PointsFollowTheOffsetOfTheirTimeAndAreReplaced) {
    Sprite::Frame frame;
    frame.addPoint("a", Vector(2, 3, 0, 0));
    frame.setOffset(16, 32);
    // The point was added while the offset was zero, so a later setOffset leaves it at (-2, -3).
    EXPECT_THAT(frame.getPoint("a"), VectorEq(Vector(-2, -3, 0, 0)));
    frame.addPoint("a", Vector(20, 8, 0, 0));
    EXPECT_THAT(frame.getPoint("a"), VectorEq(Vector(-4, 24, 0, 0)));
}

TEST(SpriteFrameTest, CopiesCarryEveryField) {
    Sprite::Frame frame;
    frame.setVBOIndex(12);
    frame.setOffset(1, 2);
    frame.addPoint("p", Vector(3, 4, 0, 0));
    Sprite::Frame copy(frame);
    Sprite::Frame assigned;
    assigned = frame;
    for (const Sprite::Frame* f : {&copy, &assigned}) {
        EXPECT_EQ(12u, f->getVBOIndex());
        EXPECT_THAT(f->getOffset(), VectorEq(Vector(-1, 2, 0, 0)));
        // The point (3, 4), added with offset (1, 2), is stored as (1 - 3, 2 - 4) = (-2, -2) in
        // both the copy and the assigned frame.
        EXPECT_THAT(f->getPoint("p"), VectorEq(Vector(-2, -2, 0, 0)));
    }
}

TEST(SpriteFrameTest, AnEmptyImageChangesNothing) {
    Sprite::Frame frame;
    frame.setImage(Engine::Graphics::ImagePtr());
    // Setting an empty ImagePtr leaves the frame without an image.
    EXPECT_FALSE(frame.getImage());
}
