/*
 * Checks the 2D axis-aligned box and the ray against hand-worked numbers: corners, edge normals
 * and extents of a box that hangs down from its position, span-based closest points, overlap and
 * containment, support points, translation and copying, and the ray's clamped closest point.
 * Table-driven cases run in a loop under SCOPED_TRACE, so a failure names its case.
 */
#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/Ray.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Engine::Math::Vector;
using Engine::Physics2D::AABB;
using Engine::Physics2D::Ray;
using TestSupport::VectorEq;

TEST(AABBTest, CornerReadingOperations) {
    // Position (10, 20) is the top-left corner and the box hangs down: min is (10, 20 - 64 = -44)
    // and max is (10 + 128 = 138, 20).
    AABB box(Vector(10, 20), Vector(128, 64));
    EXPECT_THAT(box.getSize(), VectorEq(Vector(128, 64)));
    EXPECT_THAT(box.getExtentMin(), VectorEq(Vector(10, -44)));
    EXPECT_THAT(box.getExtentMax(), VectorEq(Vector(138, 20)));
    EXPECT_EQ(box.getPointCount(), 4u);
    struct Case {
        unsigned index;
        Vector point;
        Vector normal;
    };
    // Corners run bottom-right, top-right, top-left, bottom-left, and normal i points out of the
    // edge from corner i to corner i + 1. Indices 4 and 1000 read the same as 3, so any index past
    // the last gives the last corner.
    const Case cases[] = {
        {0, Vector(138, -44), Vector(1, 0)},
        {1, Vector(138, 20), Vector(0, 1)},
        {2, Vector(10, 20), Vector(-1, 0)},
        {3, Vector(10, -44), Vector(0, -1)},
        {4, Vector(10, -44), Vector(0, -1)},
        {1000, Vector(10, -44), Vector(0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_THAT(box.getPoint(c.index), VectorEq(c.point));
        EXPECT_THAT(box.getEdgeNormal(c.index), VectorEq(c.normal));
    }
}

TEST(AABBTest, EdgeNormalsPointOutOfTheirEdges) {
    AABB box(Vector(-3, 7), Vector(5, 2));
    // Box (-3, 7) sized (5, 2) spans (-3, 5) to (2, 7), so the centre is (-0.5, 6).
    Vector centre = (box.getExtentMin() + box.getExtentMax()) * 0.5f;
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Vector a = box.getPoint(i);
        Vector b = box.getPoint((i + 1) % 4);
        Vector n = box.getEdgeNormal(i);
        // A zero product with the edge direction means the normal is perpendicular to its edge,
        // and a positive product with the corner's offset from the centre means it points away
        // from the box.
        EXPECT_EQ((b - a) | n, 0.0f);
        EXPECT_GT((a - centre) | n, 0.0f);
    }
}

TEST(AABBTest, SpanReadingOperations) {
    AABB box(Vector(0, 0), Vector(10, 10));
    // These span readings take the box as [0, 10] on both axes, from the position upward, so (15,
    // -5) clamps to (10, 0), and (0, 0) and (10, 10) count as touching.
    EXPECT_THAT(box.getClosestPoint(Vector(15, -5)), VectorEq(Vector(10, 0)));
    EXPECT_THAT(box.getClosestPoint(Vector(5, 5)), VectorEq(Vector(5, 5)));
    EXPECT_TRUE(box.overlaps(Vector(10, 10)));
    EXPECT_TRUE(box.overlaps(Vector(0, 0)));
    EXPECT_FALSE(box.overlaps(Vector(10.5f, 5)));
    EXPECT_FALSE(box.overlaps(Vector(5, -0.5f)));

    struct Case {
        const char* name;
        AABB other;
        bool overlaps;
        bool contains;
    };
    // Sharing an edge counts as overlap but not containment. An x of 10.5 leaves a gap of 0.5, and
    // (0, -6) sized 5 ends at -1, below 0.
    const Case cases[] = {
        {"itself", box, true, true},
        {"shares the right edge", AABB(Vector(10, 0), Vector(5, 10)), true, false},
        {"shares the top edge", AABB(Vector(0, 10), Vector(10, 5)), true, false},
        {"apart in x", AABB(Vector(10.5f, 0), Vector(5, 5)), false, false},
        {"apart below", AABB(Vector(0, -6), Vector(5, 5)), false, false},
        {"inside", AABB(Vector(2, 2), Vector(3, 3)), true, true},
        {"sticks out", AABB(Vector(8, 2), Vector(3, 3)), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box.overlaps(c.other), c.overlaps);
        EXPECT_EQ(c.other.overlaps(box), c.overlaps);
        EXPECT_EQ(box.contains(c.other), c.contains);
    }
}

TEST(AABBTest, CentreReadingSupport) {
    AABB box(Vector(1, 2), Vector(3, 4));
    struct Case {
        const char* name;
        Vector direction;
        Vector expected;
    };
    // Here position acts as a centre and size as half-extents: each axis adds or subtracts the
    // size by the direction's sign, giving (1 + 3, 2 + 4) = (4, 6) or (1 - 3, 2 - 4) = (-2, -2).
    // The sign bit decides, so -0 takes the minus side and +0 the plus side.
    const Case cases[] = {
        {"up right", Vector(1, 1), Vector(4, 6)},
        {"down left", Vector(-1, -1), Vector(-2, -2)},
        {"negative zero counts as negative", Vector(-0.0f, 2), Vector(-2, 6)},
        {"zero counts as positive", Vector(0, 0), Vector(4, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(box.getSupport(c.direction), VectorEq(c.expected));
    }
}

TEST(AABBTest, TranslateAndCopy) {
    AABB box(Vector(1, 2), Vector(3, 4));
    // Moving (1, 2) by (10, 20) gives (11, 22), so the max is (11 + 3, 22) and the min is (11, 22
    // - 4 = 18).
    AABB moved = box + Vector(10, 20);
    EXPECT_THAT(moved.getExtentMax(), VectorEq(Vector(14, 22)));
    EXPECT_THAT(box.translated(Vector(10, 20)).getExtentMin(), VectorEq(Vector(11, 18)));
    AABB copy;
    copy = moved;
    // Corner 2 is the top-left corner, which is the position.
    EXPECT_THAT(copy.getPoint(2), VectorEq(Vector(11, 22)));
    EXPECT_THAT(AABB().getSize(), VectorEq(Vector(0, 0, 0, 0)));
}

TEST(RayTest, ClosestPointStaysOnTheRay) {
    // With origin (0, 0), direction (1, 0) and length 10, closest points are clamped to the
    // segment from (0, 0) to (10, 0), and a NaN coordinate gives the origin.
    Ray ray(Vector(0, 0), Vector(1, 0), 10);
    struct Case {
        const char* name;
        Vector point;
        Vector expected;
    };
    const Case cases[] = {
        {"beside", Vector(4, 7), Vector(4, 0)},
        {"behind the origin", Vector(-3, 1), Vector(0, 0)},
        {"past the length", Vector(25, 0), Vector(10, 0)},
        {"NaN falls back to the origin", Vector(std::nanf(""), 0), Vector(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(ray.getClosestPoint(c.point), VectorEq(c.expected));
    }
}
