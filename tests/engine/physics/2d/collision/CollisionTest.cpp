/*
 * Tests the 2D collision queries (test, testOverlap, testInside) for points, AABBs, rays and
 * convex polygons, in both argument orders and through the polygons' own overlaps, contains and
 * getDistance methods. Small tests check hand-worked cases: edges and corners, touching shapes,
 * signed distances and normals, and non-finite input. Randomized tests compare the queries with
 * reference geometry kept apart from the engine. One reference clips in double precision, the
 * other uses exact big-integer helpers from TestSupport. Each randomized test seeds its own
 * mt19937 with a fixed value, so every run draws the same inputs, and tests share no state.
 */
#include "engine/physics/2d/collision/collision.h"

#include "engine/core/Exception.h"
#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/ConcavePolygon.h"
#include "engine/physics/2d/ConvexPolygon.h"
#include "engine/physics/2d/Polygon.h"
#include "engine/physics/2d/Ray.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Engine::Math::Vector;
using Engine::Physics2D::AABB;
using Engine::Physics2D::ConvexPolygon;
using Engine::Physics2D::Ray;
using TestSupport::VectorEq;
using TestSupport::VectorNear;
namespace Collision = Engine::Physics2D::Collision;

namespace {

// Comparisons with NaN are all false, so NaN cases check which way each query falls when every
// comparison fails.
const float NaN = std::numeric_limits<float>::quiet_NaN();
// The float nearest 1/√2: each component of the unit normal of a 45-degree edge such as the
// triangle's edge from (10, 0) to (0, 10).
const float H = 0.70710677f;

// Lets a test pass a brace list of corners straight to the ConvexPolygon point constructor.
ConvexPolygon polygonOf(std::vector<Vector> points) {
    return ConvexPolygon(points);
}

// A convex polygon of three to eight corners at whole coordinates within range.
ConvexPolygon randomPolygon(std::mt19937& random, int range) {
    // Whole coordinates keep every corner, position and sum exact in float and double, so the
    // reference geometry sees exactly what the engine sees.
    std::uniform_int_distribution<int> coordinate(-range, range);
    std::uniform_int_distribution<int> count(3, 8);
    // Collinear or repeated points give no area, and the constructor throws GameLogicException;
    // the loop keeps drawing fresh point sets until one is accepted.
    for (;;) {
        std::vector<Vector> points;
        for (int n = count(random); n > 0; --n) {
            // Argument evaluation order is unspecified, so which draw becomes x is up to the
            // compiler; both are whole numbers in [-range, range] either way.
            points.push_back(Vector(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random))));
        }
        try {
            return ConvexPolygon(points);
        } catch (const Engine::GameLogicException&) {
            // No area: draw again.
        }
    }
}

// A whole-number offset in [-range, range] on each axis, exact in float.
Vector randomOffset(std::mt19937& random, int range) {
    std::uniform_int_distribution<int> coordinate(-range, range);
    return Vector(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)));
}

// Reference geometry in double precision, independent of the code under test.
struct Point {
    // Double precision holds the sum of a small whole float corner and position exactly, so the
    // reference polygon stands exactly where the engine places it.
    double x;
    double y;
};

// Places each corner by adding the position in double, so the reference and the engine compare the
// same placed shape.
std::vector<Point> cornersOf(const ConvexPolygon& polygon, const Vector& position) {
    std::vector<Point> corners;
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        corners.push_back({static_cast<double>(polygon.getPoint(i).x) + position.x,
                           static_cast<double>(polygon.getPoint(i).y) + position.y});
    }
    return corners;
}

// The z part of (a - o) × (b - o): positive when b lies left of the directed line o→a. For
// example, o = (0, 0), a = (1, 0), b = (0, 1) gives 1.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Sutherland-Hodgman: the part of subject inside the counter-clockwise convex clip.
std::vector<Point> clip(std::vector<Point> subject, const std::vector<Point>& clipper) {
    // Each clipper edge cuts away the part of subject on its right side. The loop stops early once
    // nothing is left, so a disjoint pair ends with an empty subject and zero area.
    for (std::size_t i = 0; i < clipper.size() && !subject.empty(); ++i) {
        const Point& a = clipper[i];
        const Point& b = clipper[(i + 1) % clipper.size()];
        std::vector<Point> kept;
        for (std::size_t j = 0; j < subject.size(); ++j) {
            const Point& p = subject[j];
            const Point& q = subject[(j + 1) % subject.size()];
            // A point on the clip edge gives zero and counts as kept, so shapes that only touch
            // leave a sliver of zero area, not an empty result.
            double sp = cross(a, b, p);
            double sq = cross(a, b, q);
            if (sp >= 0) {
                kept.push_back(p);
            }
            // When p and q lie on opposite sides, the crossing point is added. t = sp / (sp - sq)
            // is the fraction along p→q where the signed value reaches zero; sp = 2 and sq = -6
            // give t = 0.25.
            if ((sp >= 0) != (sq >= 0)) {
                double t = sp / (sp - sq);
                kept.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        // The kept polygon becomes the subject for the next clip edge, so after all edges only the
        // common part is left.
        subject = kept;
    }
    return subject;
}

// Shoelace formula; fabs makes the result independent of winding. For (0,0), (1,0), (1,1), (0,1)
// the terms are 0, 1, 1, 0, so the area is 2 / 2 = 1. Fewer than three points give 0, since the
// terms cancel.
double area(const std::vector<Point>& polygon) {
    double sum = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return std::fabs(sum) / 2;
}

// Projects p onto a→b and clamps the parameter to [0, 1], so points beyond an end are measured to
// that endpoint. For p = (5, 3), a = (0, 0), b = (4, 0): t = 20 / 16 → 1, and the distance is
// hypot(1, 3).
double segmentDistance(const Point& p, const Point& a, const Point& b) {
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

// The gap between two polygons that do not intersect: the least corner-to-edge distance.
double gap(const std::vector<Point>& a, const std::vector<Point>& b) {
    // Both passes are needed: the closest pair between disjoint convex polygons may be a corner of
    // either one against an edge of the other.
    double least = std::numeric_limits<double>::infinity();
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Point>& from = pass == 0 ? a : b;
        const std::vector<Point>& to = pass == 0 ? b : a;
        for (const Point& p : from) {
            for (std::size_t i = 0; i < to.size(); ++i) {
                least = std::min(least, segmentDistance(p, to[i], to[(i + 1) % to.size()]));
            }
        }
    }
    return least;
}

// How far p lies inside the polygon: positive inside, negative outside.
double margin(const Point& p, const std::vector<Point>& polygon) {
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        least = std::min(least, cross(a, b, p) / std::hypot(b.x - a.x, b.y - a.y));
    }
    return least;
}

// Runs the action and returns the message of the first E it throws. Other exception types pass
// through. When nothing is thrown, it records a non-fatal failure and returns an empty string.
template <typename E>
std::string thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

} // namespace

// A 128-by-128 box polygon placed at (100, 300) spans x 100 to 228 and y 172 to 300: the size
// reaches down from the position. Points on every edge and corner count as inside, one unit out
// and NaN do not.
TEST(CollisionTest, GameHitBoxCountsItsEdges) {
    ConvexPolygon hitBox(Vector(0, 0), Vector(128, 128));
    const Vector position(100, 300);
    struct Case {
        const char* name;
        Vector point;
        bool hit;
    };
    // "just inside" sits 0.001 in from the top-left corner on both axes; "just outside" is 0.001
    // left of the left edge.
    const Case cases[] = {
        {"top-left corner", Vector(100, 300), true},
        {"top-right corner", Vector(228, 300), true},
        {"bottom-right corner", Vector(228, 172), true},
        {"bottom-left corner", Vector(100, 172), true},
        {"centre", Vector(164, 236), true},
        {"left edge", Vector(100, 236), true},
        {"right edge", Vector(228, 236), true},
        {"top edge", Vector(164, 300), true},
        {"bottom edge", Vector(164, 172), true},
        {"one left", Vector(99, 236), false},
        {"one right", Vector(229, 236), false},
        {"one above", Vector(164, 301), false},
        {"one below", Vector(164, 171), false},
        {"above the corner", Vector(100, 301), false},
        {"left of the corner", Vector(99, 300), false},
        {"right, lower", Vector(229, 200), false},
        {"just inside", Vector(100.001f, 299.999f), true},
        {"just outside", Vector(99.999f, 250), false},
        {"NaN", Vector(NaN, 250), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The polygon's own contains method and both argument orders of testInside must give the
        // same answer for each case.
        EXPECT_EQ(hitBox.contains(position, c.point), c.hit);
        EXPECT_EQ(Collision::testInside(c.point, hitBox, position), c.hit);
        EXPECT_EQ(Collision::testInside(hitBox, position, c.point), c.hit);
    }
}

// Two points hit when they lie no more than VECTOR_MAX_DISTANCE apart. A TestResult converts to
// bool as its hit flag. On a miss the normal points from the second point to the first, here (1,0)
// - (0,0) = (1, 0); on this hit it is (0, 1).
TEST(CollisionTest, PointAndPoint) {
    Collision::TestResult near = Collision::test(Vector(0, 0), Vector(0.005f, 0));
    EXPECT_TRUE(near.hit);
    EXPECT_TRUE(near);
    EXPECT_FLOAT_EQ(near.distance, 0.005f);
    EXPECT_THAT(near.normal, VectorEq(Vector(0, 1, 0, 0)));
    Collision::TestResult apart = Collision::test(Vector(1, 0), Vector(0, 0));
    EXPECT_FALSE(apart);
    EXPECT_EQ(apart.distance, 1.0f);
    EXPECT_THAT(apart.normal, VectorEq(Vector(1, 0, 0, 0)));

    // The limit of 0.01 is inclusive: 0.01 apart still overlaps, 0.011 does not.
    EXPECT_TRUE(Collision::testOverlap(Vector(0, 0), Vector(0.01f, 0)));
    EXPECT_FALSE(Collision::testOverlap(Vector(0, 0), Vector(0.011f, 0)));
    EXPECT_EQ(Collision::VECTOR_MAX_DISTANCE, 0.01f);

    // A default TestResult has no hit, distance 0 and normal (0, 1, 0, 0).
    Collision::TestResult empty;
    EXPECT_FALSE(empty.hit);
    EXPECT_EQ(empty.distance, 0.0f);
    EXPECT_THAT(empty.normal, VectorEq(Vector(0, 1, 0, 0)));
}

// In this reading the first vector is the box's top-left corner and the size reaches right and
// down. Inside points report distance -0 and normal (0, 1); outside points report the distance to
// the nearest box point and a normal from it to the point. Beyond a corner: (13, 14) - (10, 10) =
// (3, 4), length 5, normal (0.6, 0.8).
TEST(CollisionTest, PointAndBoxUseTheCornerReading) {
    // Covers x from 0 to 10 and y from 0 to 10.
    AABB box(Vector(0, 10), Vector(10, 10));
    struct Case {
        const char* name;
        Vector point;
        bool hit;
        float distance;
        Vector normal;
    };
    const Case cases[] = {
        {"inside", Vector(5, 5), true, -0.0f, Vector(0, 1)},
        {"on the bottom edge", Vector(5, 0), true, -0.0f, Vector(0, 1)},
        {"right of it", Vector(15, 5), false, 5, Vector(1, 0)},
        {"below it", Vector(5, -3), false, 3, Vector(0, -1)},
        {"above it", Vector(5, 12), false, 2, Vector(0, 1)},
        {"beyond a corner", Vector(13, 14), false, 5, Vector(0.6f, 0.8f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collision::TestResult result = Collision::test(c.point, box);
        EXPECT_EQ(result.hit, c.hit);
        EXPECT_FLOAT_EQ(result.distance, c.distance);
        // EXPECT_FLOAT_EQ treats -0 and +0 as equal, so signbit checks that inside points report a
        // negative zero.
        EXPECT_EQ(std::signbit(result.distance), std::signbit(c.distance));
        EXPECT_THAT(result.normal, VectorNear(c.normal, 1e-6));
        EXPECT_EQ(Collision::testInside(c.point, box), c.hit);
        EXPECT_EQ(Collision::testInside(box, c.point), c.hit);
        EXPECT_EQ(Collision::testOverlap(c.point, box), c.hit);
    }
    // NaN: outside for the containment test, inside for the overlap test.
    EXPECT_FALSE(Collision::testInside(Vector(NaN, 5), box));
    // The same NaN point that fails containment is reported as overlapping the box, so the two
    // queries disagree on NaN here.
    EXPECT_TRUE(Collision::testOverlap(Vector(NaN, 5), box));
}

// The ray starts at the origin, runs along +x and ends at length 10. A point on it hits with
// distance -0 and normal (0, 1). A point 3 below misses with distance 3 and normal (0, -1), toward
// the point.
TEST(CollisionTest, PointAndRay) {
    Ray ray(Vector(0, 0), Vector(1, 0), 10);
    Collision::TestResult on = Collision::test(Vector(4, 0), ray);
    EXPECT_TRUE(on.hit);
    EXPECT_EQ(on.distance, 0.0f);
    EXPECT_TRUE(std::signbit(on.distance));
    EXPECT_THAT(on.normal, VectorEq(Vector(0, 1, 0, 0)));
    Collision::TestResult off = Collision::test(Vector(4, -3), ray);
    EXPECT_FALSE(off.hit);
    EXPECT_EQ(off.distance, 3.0f);
    EXPECT_THAT(off.normal, VectorEq(Vector(0, -1, 0, 0)));
    // Past the end the distance is taken to the endpoint (10, 0): hypot(3, 4) = 5.
    Collision::TestResult past = Collision::test(Vector(13, 4), ray);
    EXPECT_EQ(past.distance, 5.0f);
    // The on-ray tolerance lies between 0.0009 and 0.0011 off the line.
    EXPECT_TRUE(Collision::test(Vector(4, 0.0009f), ray).hit);
    EXPECT_FALSE(Collision::test(Vector(4, 0.0011f), ray).hit);
}

TEST(CollisionTest, PointDepthInAPolygon) {
    ConvexPolygon triangle = polygonOf({Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    struct Case {
        const char* name;
        Vector point;
        Vector position;
        bool hit;
        float distance;
        Vector normal;
    };
    const Case cases[] = {
        {"on the slanted edge", Vector(5, 5), Vector(0, 0), true, 0, Vector(H, H)},
        {"far outside", Vector(20, 20), Vector(0, 0), false, -21.213203f, Vector(H, H)},
        {"inside, nearest the bottom", Vector(3, 1), Vector(0, 0), true, 1, Vector(0, -1)},
        {"moved with the polygon", Vector(103, 1), Vector(100, 0), true, 1, Vector(0, -1)},
        {"left of it", Vector(-2, 5), Vector(0, 0), false, -2, Vector(-1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case also checks the swapped argument order and the polygon's getDistance for the
        // same depth.
        Collision::TestResult result = Collision::test(c.point, triangle, c.position);
        EXPECT_EQ(result.hit, c.hit);
        EXPECT_NEAR(result.distance, c.distance, 1e-4f);
        EXPECT_THAT(result.normal, VectorNear(c.normal, 1e-6));
        EXPECT_NEAR(Collision::test(triangle, c.position, c.point).distance, c.distance, 1e-4f);
        EXPECT_NEAR(triangle.getDistance(c.position, c.point), c.distance, 1e-4f);
    }
}

// The triangle is placed at (10, 20). testOverlap tests the triangle itself, edges included, while
// testInside for a point answers by the polygon's bounding box. (18, 28) is local (8, 8): beyond
// the slanted edge but within the 10-by-10 bounds.
TEST(CollisionTest, PointInAPolygonCountsItsEdges) {
    ConvexPolygon triangle = polygonOf({Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    const Vector at(10, 20);
    struct Case {
        const char* name;
        Vector point;
        bool overlaps;
        bool insideBounds;
    };
    const Case cases[] = {
        {"inside", Vector(12, 22), true, true},
        {"corner", Vector(10, 20), true, true},
        {"on the slanted edge", Vector(15, 25), true, true},
        // In the bounding box, outside the triangle: only the overlap test sees the difference.
        {"beyond the slanted edge", Vector(18, 28), false, true},
        {"left of it", Vector(9, 22), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Collision::testOverlap(c.point, triangle, at), c.overlaps);
        EXPECT_EQ(Collision::testOverlap(triangle, at, c.point), c.overlaps);
        EXPECT_EQ(Collision::testInside(c.point, triangle, at), c.insideBounds);
    }
}

TEST(CollisionTest, APolygonContainsItselfAndItsCorners) {
    // The edge from (0, 0) to (2, 7) has a rounded unit normal that is not
    // exactly square to it.
    struct Case {
        const char* name;
        ConvexPolygon polygon;
        Vector position;
    };
    const Case cases[] = {
        {"slanted triangle", polygonOf({Vector(0, 0), Vector(2, 7), Vector(-5, 3)}), Vector(0, 0)},
        // A placed polygon stands exactly at its position; this one makes
        // corner + position exact in float, so the corners are its own.
        {"slanted triangle, placed", polygonOf({Vector(0, 0), Vector(2, 7), Vector(-5, 3)}), Vector(0.25f, -7.125f)},
        {"box", ConvexPolygon(Vector(0, 0), Vector(128, 128)), Vector(100, 300)},
        {"box of zero width", ConvexPolygon(Vector(0, 0), Vector(0, 10)), Vector(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Collision::testInside(c.polygon, c.position, c.polygon, c.position));
        // Each corner, moved by the polygon's position, must overlap the polygon it came from,
        // even across the slanted edge whose rounded normal is not square to it.
        for (unsigned i = 0; i < c.polygon.getPointCount(); ++i) {
            EXPECT_TRUE(Collision::testOverlap(c.polygon.getPoint(i) + c.position, c.polygon, c.position)) << i;
        }
    }
    // The zero-width box still has a top and a bottom.
    ConvexPolygon line(Vector(0, 0), Vector(0, 10));
    // The zero-width box at the origin spans y -10 to 0 along x = 0, so (0, -5) is on it and
    // points above 0 or below -10 are not.
    EXPECT_TRUE(Collision::testOverlap(Vector(0, -5), line, Vector(0, 0)));
    EXPECT_FALSE(Collision::testOverlap(Vector(0, 1), line, Vector(0, 0)));
    EXPECT_FALSE(Collision::testOverlap(Vector(0, -11), line, Vector(0, 0)));
    // Moved up by 1, the zero-width box no longer lies within itself at the origin.
    EXPECT_FALSE(Collision::testInside(line, Vector(0, 0), line, Vector(0, 1)));
}

// Box polygons that share only an edge or a corner do not overlap. Overlap starts once they share
// area, as at 9 apart with 1 unit in common. Each case is checked in both orders and with the
// other box given as an AABB at the same place.
TEST(CollisionTest, BoxPolygonsTouchingDoNotOverlap) {
    ConvexPolygon box(Vector(0, 0), Vector(10, 10));
    struct Case {
        const char* name;
        Vector other;
        bool overlaps;
    };
    const Case cases[] = {
        {"10 apart in x", Vector(10, 0), false},
        {"9 apart in x", Vector(9, 0), true},
        {"10 apart in y", Vector(0, -10), false},
        {"corner to corner", Vector(10, 10), false},
        {"far away", Vector(50, 0), false},
        {"same place", Vector(0, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Collision::testOverlap(box, Vector(0, 0), box, c.other), c.overlaps);
        EXPECT_EQ(Collision::testOverlap(box, c.other, box, Vector(0, 0)), c.overlaps);
        // The same as a box given as such.
        AABB bounds(c.other, Vector(10, 10));
        EXPECT_EQ(Collision::testOverlap(bounds, box, Vector(0, 0)), c.overlaps);
        EXPECT_EQ(Collision::testOverlap(box, Vector(0, 0), bounds), c.overlaps);
    }
    // Equal boxes at the same position contain each other, and a shift of one unit breaks
    // containment.
    EXPECT_TRUE(Collision::testInside(box, Vector(3, 4), box, Vector(3, 4)));
    EXPECT_FALSE(Collision::testInside(box, Vector(3, 4), box, Vector(4, 4)));
}

// The AABBs use the corner reading: AABB(Vector(9, 10), Vector(6, 4)) covers x 9 to 15 and y 6 to
// 10. "filling the corner" spans 0 to 5 on both axes, so its corner (5, 5) lies on the slanted
// edge and still counts as inside. "touching the left edge" spans x -2 to 0 and shares only the
// line x = 0.
TEST(CollisionTest, BoxAndPolygonReadTheBoxOneWay) {
    ConvexPolygon triangle = polygonOf({Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    struct Case {
        const char* name;
        AABB box;
        bool overlaps;
        bool boxInside;
    };
    const Case cases[] = {
        // Covers x 9 to 15 and y 6 to 10: past the slanted edge.
        {"apart beyond the slanted edge", AABB(Vector(9, 10), Vector(6, 4)), false, false},
        {"across the slanted edge", AABB(Vector(4, 8), Vector(4, 4)), true, false},
        {"inside", AABB(Vector(1, 3), Vector(2, 2)), true, true},
        {"filling the corner", AABB(Vector(0, 5), Vector(5, 5)), true, true},
        {"touching the left edge from outside", AABB(Vector(-2, 5), Vector(2, 2)), false, false},
        {"around the triangle", AABB(Vector(-1, 11), Vector(12, 12)), true, false},
        {"below", AABB(Vector(0, -1), Vector(10, 5)), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Collision::testOverlap(c.box, triangle, Vector(0, 0)), c.overlaps);
        EXPECT_EQ(triangle.overlaps(Vector(0, 0), c.box), c.overlaps);
        EXPECT_EQ(Collision::testInside(c.box, triangle, Vector(0, 0)), c.boxInside);
        EXPECT_EQ(triangle.contains(Vector(0, 0), c.box), c.boxInside);
        // Moving everything by one offset changes nothing.
        EXPECT_EQ(Collision::testOverlap(c.box + Vector(7, -3), triangle, Vector(7, -3)), c.overlaps);
        EXPECT_EQ(Collision::testInside(c.box + Vector(7, -3), triangle, Vector(7, -3)), c.boxInside);
    }
}

// The expected answers fit a reading where each box spans up and right from its position by its
// size. The box at (10, 10) then meets a only at the corner (10, 10) and still overlaps, unlike
// the polygon tests where touching does not count. Raising it by 0.5 separates them.
TEST(CollisionTest, BoxesKeepTheirSpanReading) {
    AABB a(Vector(0, 0), Vector(10, 10));
    EXPECT_TRUE(Collision::testOverlap(a, AABB(Vector(10, 10), Vector(1, 1))));
    EXPECT_FALSE(Collision::testOverlap(a, AABB(Vector(10, 10.5f), Vector(1, 1))));
    EXPECT_TRUE(Collision::testInside(a, AABB(Vector(0, 0), Vector(10, 10))));
    // A 1-by-1 box and the 10-by-10 box in this argument order give no containment, while equal
    // boxes do.
    EXPECT_FALSE(Collision::testInside(AABB(Vector(2, 2), Vector(1, 1)), a));
}

// Pairings without an implementation throw NotImplementedException whose message is "Not
// Implemented: " followed by a full function signature. The two-polygon call reports the
// box-and-box signature, and both box-polygon orders report the same signature.
TEST(CollisionTest, UnimplementedTestsThrowTheirSignatures) {
    ConvexPolygon box(Vector(0, 0), Vector(10, 10));
    AABB bounds(Vector(0, 0), Vector(1, 1));
    Ray ray(Vector(0, 0), Vector(1, 0), 1);
    const Vector at(0, 0);
    const std::string boxBox = "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                               "Engine::Physics2D::AABB&, const Engine::Physics2D::AABB&)";
    const std::string boxPolygon = "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                                   "Engine::Physics2D::AABB&, const Engine::Physics2D::ConvexPolygon&, const "
                                   "Engine::Math::Vector&)";
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string signature;
    };
    const Case cases[] = {
        {"point and polygon", [&] { Collision::test(at, Engine::Physics2D::Polygon(), at); },
         "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const Engine::Math::Vector&, "
         "const Engine::Physics2D::Polygon&, const Engine::Math::Vector&)"},
        {"point and concave polygon", [&] { Collision::test(at, Engine::Physics2D::ConcavePolygon(), at); },
         "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const Engine::Math::Vector&, "
         "const Engine::Physics2D::ConcavePolygon&, const Engine::Math::Vector&)"},
        {"box and box", [&] { Collision::test(bounds, bounds); }, boxBox},
        {"two polygons", [&] { Collision::test(box, at, box, at); }, boxBox},
        {"box and ray", [&] { Collision::test(bounds, ray); },
         "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
         "Engine::Physics2D::AABB&, const Engine::Physics2D::Ray&)"},
        {"box and polygon", [&] { Collision::test(bounds, box, at); }, boxPolygon},
        {"polygon and box", [&] { Collision::test(box, at, bounds); }, boxPolygon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownMessage<Engine::NotImplementedException>(c.action), "Not Implemented: " + c.signature);
    }
}

// For 3000 random pairs every answer must be symmetric and unchanged by a shared whole-number
// shift. A clipped area above 1e-6 demands an overlap and a gap above 1e-4 demands none. Pairs
// between the two limits touch or nearly touch and are not judged.
TEST(CollisionTest, PolygonOverlapAgreesWithClippingOverRandomPolygons) {
    std::mt19937 random(41);
    int overlapping = 0;
    int apart = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ConvexPolygon a = randomPolygon(random, 10);
        ConvexPolygon b = randomPolygon(random, 10);
        Vector positionA = randomOffset(random, 8);
        Vector positionB = randomOffset(random, 8);
        bool overlaps = Collision::testOverlap(a, positionA, b, positionB);
        ASSERT_EQ(Collision::testOverlap(b, positionB, a, positionA), overlaps);
        Vector shift = randomOffset(random, 50);
        ASSERT_EQ(Collision::testOverlap(a, positionA + shift, b, positionB + shift), overlaps);

        std::vector<Point> cornersA = cornersOf(a, positionA);
        std::vector<Point> cornersB = cornersOf(b, positionB);
        // clip treats cornersB as a counter-clockwise clipper, so this relies on getPoint
        // returning the hull's corners in that order.
        if (area(clip(cornersA, cornersB)) > 1e-6) {
            ASSERT_TRUE(overlaps);
            ++overlapping;
        } else if (gap(cornersA, cornersB) > 1e-4) {
            ASSERT_FALSE(overlaps);
            ++apart;
        }
    }
    // Both branches must be taken often enough, so the test cannot pass by skipping almost every
    // pair.
    EXPECT_GT(overlapping, 500);
    EXPECT_GT(apart, 500);
}

// a is drawn from a wider range than b, so b often fits inside it. b lies in convex a exactly when
// every corner of b does, so the least corner margin decides. Margins within 1e-4 of zero are too
// close to the boundary to judge and are skipped.
TEST(CollisionTest, PolygonContainmentOverRandomPolygons) {
    std::mt19937 random(43);
    int inside = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ConvexPolygon a = randomPolygon(random, 12);
        ConvexPolygon b = randomPolygon(random, 4);
        Vector positionA = randomOffset(random, 3);
        Vector positionB = randomOffset(random, 6);
        ASSERT_TRUE(Collision::testInside(a, positionA, a, positionA));
        ASSERT_TRUE(a.contains(positionA, a, positionA));

        std::vector<Point> cornersA = cornersOf(a, positionA);
        double least = std::numeric_limits<double>::infinity();
        for (const Point& p : cornersOf(b, positionB)) {
            least = std::min(least, margin(p, cornersA));
        }
        if (std::fabs(least) < 1e-4) {
            continue;
        }
        // testInside(a, positionA, b, positionB) asks whether b lies in a.
        ASSERT_EQ(Collision::testInside(a, positionA, b, positionB), least > 0);
        inside += least > 0 ? 1 : 0;
    }
    EXPECT_GT(inside, 100);
}

// Each AABB is rebuilt as a ConvexPolygon from its point 2 and its size, and every box query must
// match its polygon counterpart. Sides may be 0, so degenerate boxes are included.
TEST(CollisionTest, BoxesAgreeWithTheSameBoxAsAPolygon) {
    std::mt19937 random(47);
    std::uniform_int_distribution<int> side(0, 12);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ConvexPolygon polygon = randomPolygon(random, 10);
        Vector position = randomOffset(random, 5);
        AABB box(randomOffset(random, 12), Vector(static_cast<float>(side(random)), static_cast<float>(side(random))));
        ConvexPolygon boxPolygon(box.getPoint(2), box.getSize());
        const Vector origin(0, 0);
        ASSERT_EQ(Collision::testOverlap(box, polygon, position),
                  Collision::testOverlap(boxPolygon, origin, polygon, position));
        // Both sides ask whether the box lies in the polygon: the AABB form takes the box first,
        // the polygon form takes the container first.
        ASSERT_EQ(Collision::testInside(box, polygon, position),
                  Collision::testInside(polygon, position, boxPolygon, origin));
        Vector point = randomOffset(random, 14);
        ASSERT_EQ(Collision::testInside(point, box), Collision::testInside(point, boxPolygon, origin));
        ASSERT_EQ(Collision::testOverlap(point, box), Collision::testOverlap(point, boxPolygon, origin));
        ASSERT_EQ(Collision::test(point, box).hit, Collision::test(point, boxPolygon, origin).hit);
    }
}

// getClosestInside works in the polygon's own frame, so no position is used. Its result may lie at
// most 1e-4 outside, and a point already inside or on the edge must come back unchanged within
// 1e-4.
TEST(CollisionTest, ClosestInsideLiesInThePolygonOverRandomInput) {
    std::mt19937 random(53);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        ConvexPolygon polygon = randomPolygon(random, 10);
        Vector point = randomOffset(random, 15);
        Vector closest = polygon.getClosestInside(point);
        double depth = margin({closest.x, closest.y}, cornersOf(polygon, Vector(0, 0)));
        ASSERT_GT(depth, -1e-4);
        if (margin({point.x, point.y}, cornersOf(polygon, Vector(0, 0))) >= 0) {
            ASSERT_THAT(closest, VectorNear(point, 1e-4));
        }
    }
}

namespace {

// Exact reference geometry: polygons placed exactly at their positions, all
// signs from big integers.
using TestSupport::ExactPoint;

// TestSupport::exactPoint forms corner plus position exactly, so the reference sees the placed
// corner without float rounding.
std::vector<ExactPoint> exactCorners(const std::vector<Vector>& corners, const Vector& position) {
    std::vector<ExactPoint> placed;
    for (const Vector& p : corners) {
        placed.push_back(TestSupport::exactPoint(p, position));
    }
    return placed;
}

// The least turn of p over the counter-clockwise polygon's edges: 1 strictly inside, 0 on, -1 outside.
int exactDepth(const std::vector<ExactPoint>& polygon, const ExactPoint& p) {
    // Starting at 1 caps the result at "strictly inside"; any edge where p turns clockwise brings
    // it to -1.
    int least = 1;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        least = std::min(least, TestSupport::exactTurn(polygon[i], polygon[(i + 1) % polygon.size()], p));
    }
    return least;
}

// b lies in a when none of its corners is strictly outside; corners on a's edges count as inside.
// For convex a the corners are enough.
bool exactInside(const std::vector<ExactPoint>& a, const std::vector<ExactPoint>& b) {
    for (const ExactPoint& p : b) {
        if (exactDepth(a, p) < 0) {
            return false;
        }
    }
    return true;
}

// A polygon of the family, or false when its points have no area.
bool hostilePolygon(std::mt19937& random, const TestSupport::PointFamilyCase& family, ConvexPolygon& polygon) {
    try {
        polygon.setPoints(TestSupport::hostilePoints(random, family));
        return true;
    } catch (const Engine::GameLogicException&) {
        return false;
    }
}

// A triangle on the outer side of the polygon's edge i, sharing that edge: it only touches.
bool touchingTriangle(const ConvexPolygon& polygon, unsigned i, ConvexPolygon& triangle) {
    Vector p = polygon.getPoint(i);
    Vector q = polygon.getPoint((i + 1) % polygon.getPointCount());
    // outside is p plus the edge vector turned a quarter turn clockwise, which points away from a
    // counter-clockwise polygon. For p = (0, 0) and q = (10, 0) it is (0, -10), below the edge.
    Vector outside(p.x + (q.y - p.y), p.y - (q.x - p.x));
    try {
        triangle.setPoints({p, q, outside});
        // The float sums for outside may round, so the triangle is used only when its third corner
        // lies strictly right of p→q in exact arithmetic; then it shares the edge and touches
        // without overlapping.
        return TestSupport::exactTurn(TestSupport::exactPoint(p), TestSupport::exactPoint(q),
                                      TestSupport::exactPoint(outside)) < 0;
    } catch (const Engine::GameLogicException&) {
        return false;
    }
}

// Real offsets in (-range, range), rounded to float, so corner + position sums round, unlike the
// whole-number offsets.
Vector hostileOffset(std::mt19937& random, double range) {
    std::uniform_real_distribution<double> unit(-1, 1);
    return Vector(static_cast<float>(unit(random) * range), static_cast<float>(unit(random) * range));
}

} // namespace

TEST(CollisionTest, TouchingSlantedPolygonsDoNotOverlap) {
    // The polygons are built from strings of corners. Placed at (4, -5), a has the edge from (8,
    // -9) to (5, 0); b at (5, 0) has the corner (7, -6), one third of the way along that edge.
    ConvexPolygon a("polygon;-4,-4;4,-4;1,5");
    ConvexPolygon b("polygon;2,-6;5,-4;3,-3");
    // The corner (7, -6) lies exactly on the other polygon's slanted edge.
    EXPECT_FALSE(Collision::testOverlap(a, Vector(4, -5), b, Vector(5, 0)));
    EXPECT_FALSE(Collision::testOverlap(b, Vector(5, 0), a, Vector(4, -5)));
    // At x = 4.9 the corner moves to (6.9, -6), inside a, so the pair overlaps.
    EXPECT_TRUE(Collision::testOverlap(a, Vector(4, -5), b, Vector(4.9f, 0)));
    ConvexPolygon slanted(std::vector<Vector>{Vector(0, 0), Vector(3, 1), Vector(1, 3)});
    // At (2, 2) the slanted edge runs from (5, 3) to (3, 5), through the box's corner (4, 4).
    EXPECT_FALSE(Collision::testOverlap(AABB(Vector(4, 8), Vector(4, 4)), slanted, Vector(2, 2)));
    EXPECT_TRUE(Collision::testOverlap(AABB(Vector(3.9f, 8), Vector(4, 4)), slanted, Vector(2, 2)));
}

TEST(CollisionTest, QueriesAgreeWithTheExactReferenceOverHostileInput) {
    // For each hostile point family, 400 rounds compare every query with the exact reference.
    // Every third round places both polygons at the origin, so unrounded corners are also covered.
    std::mt19937 random(1703);
    for (const TestSupport::PointFamilyCase& family : TestSupport::hostileFamilies()) {
        SCOPED_TRACE(family.name);
        int overlapping = 0;
        for (int i = 0; i < 400; ++i) {
            ConvexPolygon a;
            ConvexPolygon b;
            if (!hostilePolygon(random, family, a) || !hostilePolygon(random, family, b)) {
                continue;
            }
            Vector positionA = i % 3 == 0 ? Vector() : hostileOffset(random, family.range / 8);
            Vector positionB = i % 3 == 0 ? Vector() : hostileOffset(random, family.range / 8);
            std::vector<ExactPoint> exactA = exactCorners(TestSupport::cornerList(a), positionA);
            std::vector<ExactPoint> exactB = exactCorners(TestSupport::cornerList(b), positionB);
            bool overlap = TestSupport::exactOverlap(exactA, exactB);
            overlapping += overlap ? 1 : 0;
            ASSERT_EQ(Collision::testOverlap(a, positionA, b, positionB), overlap) << i;
            ASSERT_EQ(Collision::testInside(a, positionA, b, positionB), exactInside(exactA, exactB)) << i;
            // Corners of the other polygon and points near them test the point queries.
            for (unsigned j = 0; j < b.getPointCount(); ++j) {
                Vector point = b.getPoint(j) + positionB;
                ASSERT_EQ(Collision::testOverlap(point, a, positionA),
                          exactDepth(exactA, TestSupport::exactPoint(point)) >= 0)
                    << i << " corner " << j;
            }
            ConvexPolygon touching;
            // The edge index cycles with i, so each edge of a gets a touching triangle over the
            // rounds.
            unsigned edge = static_cast<unsigned>(i) % a.getPointCount();
            if (touchingTriangle(a, edge, touching)) {
                ASSERT_FALSE(Collision::testOverlap(a, positionA, touching, positionA)) << i;
                ASSERT_FALSE(Collision::testOverlap(touching, positionA, a, positionA)) << i;
            }
            // A square of side range / 4 placed by a random real offset is checked for overlap and
            // containment against the exact reference.
            AABB box(hostileOffset(random, family.range / 4), Vector(static_cast<float>(family.range / 4),
                                                                      static_cast<float>(family.range / 4)));
            std::vector<ExactPoint> exactBox = exactCorners(TestSupport::cornerList(box), Vector());
            ASSERT_EQ(Collision::testOverlap(box, a, positionA), TestSupport::exactOverlap(exactBox, exactA)) << i;
            ASSERT_EQ(Collision::testInside(box, a, positionA), exactInside(exactA, exactBox)) << i;
        }
        // Each family must give at least one overlapping pair, so the overlap branch is exercised
        // for every family.
        EXPECT_GT(overlapping, 0);
    }
}

// Small whole numbers touch often: every pair agrees with the exact reference.
TEST(CollisionTest, SmallWholePolygonsAgreeWithTheExactReference) {
    // Coordinates within ±6 and offsets within ±5 are exact in float, so every pair is judged,
    // touching ones included, with no skipped margin.
    std::mt19937 random(1709);
    for (int i = 0; i < 4000; ++i) {
        ConvexPolygon a = randomPolygon(random, 6);
        ConvexPolygon b = randomPolygon(random, 6);
        Vector positionA = randomOffset(random, 5);
        Vector positionB = randomOffset(random, 5);
        std::vector<ExactPoint> exactA = exactCorners(TestSupport::cornerList(a), positionA);
        std::vector<ExactPoint> exactB = exactCorners(TestSupport::cornerList(b), positionB);
        bool overlap = TestSupport::exactOverlap(exactA, exactB);
        ASSERT_EQ(Collision::testOverlap(a, positionA, b, positionB), overlap) << i;
        ASSERT_EQ(Collision::testInside(a, positionA, b, positionB), exactInside(exactA, exactB)) << i;
        // Box sizes cycle through 1 to 5 by 1 to 3 with i.
        AABB box(randomOffset(random, 6), Vector(static_cast<float>(1 + i % 5), static_cast<float>(1 + i % 3)));
        std::vector<ExactPoint> exactBox = exactCorners(TestSupport::cornerList(box), Vector());
        ASSERT_EQ(Collision::testOverlap(box, a, positionA), TestSupport::exactOverlap(exactBox, exactA)) << i;
    }
}

namespace {

// Infinite coordinates make sums infinite and differences such as INF - INF NaN.
const float INF = std::numeric_limits<float>::infinity();

// The box of 10 by 10 covering x 0 to 10 and y -10 to 0, made both ways:
// setBox winds clockwise, the hull of setPoints counter-clockwise.
std::vector<ConvexPolygon> squaresOfBothWindings() {
    return {ConvexPolygon(Vector(0, 0), Vector(10, 10)),
            polygonOf({Vector(0, 0), Vector(10, 0), Vector(10, -10), Vector(0, -10)})};
}

} // namespace

TEST(CollisionTest, NonFiniteInputIsNeverInsideOrOverlapping) {
    struct Case {
        const char* name;
        Vector point;
        Vector position;
    };
    const Case cases[] = {
        {"point right at infinity", Vector(INF, -5), Vector(0, 0)},
        {"point left at infinity", Vector(-INF, -5), Vector(0, 0)},
        {"point below at infinity", Vector(5, -INF), Vector(0, 0)},
        {"point with NaN x", Vector(NaN, -5), Vector(0, 0)},
        {"point with NaN y", Vector(5, NaN), Vector(0, 0)},
        {"placed at -infinity", Vector(5, -5), Vector(-INF, 5)},
        {"placed at +infinity", Vector(5, -5), Vector(INF, 0)},
        {"placed at NaN", Vector(5, -5), Vector(NaN, 0)},
        {"placed at NaN y", Vector(5, -5), Vector(0, NaN)},
        {"both at infinity", Vector(INF, INF), Vector(INF, INF)},
    };
    const ConvexPolygon small(Vector(0, 0), Vector(2, 2));
    const AABB inner(Vector(4, -4), Vector(2, 2));
    const Vector origin(0, 0);
    for (const ConvexPolygon& square : squaresOfBothWindings()) {
        // Only the setBox square has 10 as the x of its second corner, which tells the two
        // windings apart in the trace.
        SCOPED_TRACE(square.getPoint(1).x == 10 ? "clockwise" : "counter-clockwise");
        // Finite, the same questions are all answered yes.
        ASSERT_TRUE(Collision::testOverlap(Vector(5, -5), square, origin));
        ASSERT_TRUE(Collision::testInside(square, origin, small, Vector(4, -4)));
        ASSERT_TRUE(Collision::testInside(inner, square, origin));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(Collision::testOverlap(c.point, square, c.position));
            EXPECT_FALSE(Collision::testOverlap(square, c.position, c.point));
            EXPECT_FALSE(Collision::testInside(c.point, square, c.position));
            EXPECT_FALSE(Collision::testInside(square, c.position, c.point));
            EXPECT_FALSE(square.overlaps(c.position, c.point));
            EXPECT_FALSE(square.contains(c.position, c.point));
            EXPECT_FALSE(Collision::test(c.point, square, c.position).hit);
            // A box standing at the point: at infinity or NaN it meets nothing.
            const AABB placed(c.point + c.position, Vector(1, 1));
            EXPECT_FALSE(Collision::testOverlap(placed, square, origin));
            EXPECT_FALSE(Collision::testInside(placed, square, origin));
            EXPECT_FALSE(Collision::testOverlap(placed, AABB(Vector(0, 0), Vector(10, 10))));
            EXPECT_FALSE(Collision::testInside(AABB(Vector(-1, -1), Vector(20, 20)), placed));
            // The rest needs the square itself to stand at a non-finite position; cases with only
            // a non-finite point stop here.
            if (std::isfinite(c.position.x) && std::isfinite(c.position.y)) {
                continue;
            }
            // A square at a non-finite position does not overlap or contain even an identical
            // square at the same position.
            EXPECT_FALSE(Collision::testOverlap(square, c.position, square, origin));
            EXPECT_FALSE(Collision::testOverlap(square, origin, square, c.position));
            EXPECT_FALSE(Collision::testOverlap(square, c.position, square, c.position));
            EXPECT_FALSE(Collision::testInside(square, origin, small, c.position));
            EXPECT_FALSE(Collision::testInside(square, c.position, small, origin));
            EXPECT_FALSE(Collision::testInside(square, c.position, square, c.position));
            EXPECT_FALSE(square.overlaps(c.position, square, c.position));
            EXPECT_FALSE(square.contains(c.position, square, c.position));
            EXPECT_FALSE(Collision::testOverlap(inner, square, c.position));
            EXPECT_FALSE(Collision::testOverlap(square, c.position, inner));
            EXPECT_FALSE(Collision::testInside(inner, square, c.position));
            EXPECT_FALSE(square.overlaps(c.position, inner));
            EXPECT_FALSE(square.contains(c.position, inner));
        }
    }
}

// Point-to-point overlap fails for a non-finite point, even against itself. An infinite-sized box
// holds no infinite or NaN point.
TEST(CollisionTest, NonFinitePointsAndBoxes) {
    // Corner reading: x 0 to 10, y 0 to 10.
    const AABB box(Vector(0, 10), Vector(10, 10));
    struct Case {
        const char* name;
        Vector point;
        bool overlaps;
    };
    const Case cases[] = {
        {"infinite x", Vector(INF, 5), false},
        {"minus infinite y", Vector(5, -INF), false},
        // The one case kept as the comparisons fall: NaN overlaps a box.
        {"NaN x", Vector(NaN, 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Collision::testOverlap(c.point, box), c.overlaps);
        EXPECT_FALSE(Collision::testInside(c.point, box));
        EXPECT_FALSE(Collision::testInside(box, c.point));
        EXPECT_FALSE(Collision::test(c.point, box).hit);
        EXPECT_FALSE(Collision::testOverlap(c.point, Vector(5, 5)));
        EXPECT_FALSE(Collision::testOverlap(c.point, c.point));
        EXPECT_FALSE(AABB(Vector(0, 0), Vector(INF, INF)).overlaps(c.point));
    }
    // A box without end in x still holds every finite point of its span.
    const AABB endless(Vector(0, 10), Vector(INF, 10));
    // 3e38 is finite and lies within the endless span, while INF itself is neither inside nor
    // overlapping.
    EXPECT_TRUE(Collision::testInside(Vector(3e38f, 5), endless));
    EXPECT_FALSE(Collision::testInside(Vector(INF, 5), endless));
    EXPECT_FALSE(Collision::testOverlap(Vector(INF, 5), endless));
    // Box-box queries read the span up from the position. An infinite width overlaps and contains
    // a finite box inside it, but not a box starting at INF, and a NaN width overlaps nothing.
    EXPECT_TRUE(AABB(Vector(0, 0), Vector(INF, 10)).overlaps(AABB(Vector(5, 2), Vector(2, 2))));
    EXPECT_TRUE(AABB(Vector(0, 0), Vector(INF, 10)).contains(AABB(Vector(5, 2), Vector(2, 2))));
    EXPECT_FALSE(AABB(Vector(0, 0), Vector(INF, 10)).contains(AABB(Vector(INF, 2), Vector(2, 2))));
    EXPECT_FALSE(AABB(Vector(0, 0), Vector(NaN, 10)).overlaps(AABB(Vector(5, 2), Vector(2, 2))));
}

// Each square is 2 by 2: once as setBox, spanning down from its position, and once as a
// counter-clockwise hull. "touching the top" spans y 0 to 2 and meets the box's top y = 0 without
// sharing area. "across the left side" spans x -1 to 1.
TEST(CollisionTest, BoxesWithoutEndMeetSquaresInsideThem) {
    // Corner reading: x from 0 on without end, y from -10 to 0.
    const AABB endless(Vector(0, 0), Vector(INF, 10));
    struct Case {
        const char* name;
        Vector position;
        bool overlaps;
    };
    const Case cases[] = {
        {"inside", Vector(5, -5), true},
        {"far inside", Vector(3e38f, -5), true},
        {"above", Vector(5, 5), false},
        {"touching the top", Vector(5, 2), false},
        {"across the left side", Vector(-1, -5), true},
        {"left of it", Vector(-3, -5), false},
    };
    for (const ConvexPolygon& square : {ConvexPolygon(Vector(0, 0), Vector(2, 2)),
                                        polygonOf({Vector(0, 0), Vector(2, 0), Vector(2, -2), Vector(0, -2)})}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Collision::testOverlap(endless, square, c.position), c.overlaps);
            EXPECT_EQ(square.overlaps(c.position, endless), c.overlaps);
            // A box without end lies in no polygon.
            EXPECT_FALSE(Collision::testInside(endless, square, c.position));
        }
    }
}

namespace {

// A box bounded far beyond every coordinate used with it answers as one without end.
AABB boundedStandIn(const AABB& box) {
    // 1e30 lies far beyond the coordinates used with it (tens), so a bounded box of that size
    // should answer as the endless one does. Point 2 is the corner passed to the constructor, as
    // in BoxesAgreeWithTheSameBoxAsAPolygon.
    Vector size = box.getSize();
    return AABB(box.getPoint(2), Vector(std::isinf(size.x) ? 1e30f : size.x, std::isinf(size.y) ? 1e30f : size.y));
}

} // namespace

TEST(CollisionTest, BoxesWithoutEndAnswerAsVeryLargeBoxes) {
    std::mt19937 random(2207);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> side(0, 12);
    int overlapping = 0;
    int apart = 0;
    for (int i = 0; i < 4000; ++i) {
        SCOPED_TRACE(i);
        // Odd rounds use axis-aligned box polygons of height at least 1 and width possibly 0.
        ConvexPolygon polygon = i % 2 == 0 ? randomPolygon(random, 10)
                                           : ConvexPolygon(randomOffset(random, 10),
                                                           Vector(static_cast<float>(side(random)),
                                                                  static_cast<float>(1 + side(random))));
        Vector position = randomOffset(random, 10);
        // k = 0 makes only x endless, k = 1 only y, and k = 2 both.
        int k = kind(random);
        Vector size(k == 1 ? static_cast<float>(side(random)) : INF, k == 0 ? static_cast<float>(side(random)) : INF);
        AABB endless(randomOffset(random, 12), size);
        AABB standIn = boundedStandIn(endless);
        bool overlaps = Collision::testOverlap(standIn, polygon, position);
        ASSERT_EQ(Collision::testOverlap(endless, polygon, position), overlaps);
        ASSERT_FALSE(Collision::testInside(endless, polygon, position));
        Vector point = randomOffset(random, 14);
        ASSERT_EQ(Collision::testInside(point, endless), Collision::testInside(point, standIn));
        ASSERT_EQ(Collision::testOverlap(point, endless), Collision::testOverlap(point, standIn));
        (overlaps ? overlapping : apart) += 1;
    }
    EXPECT_GT(overlapping, 500);
    EXPECT_GT(apart, 500);
}

namespace {

// A float of random magnitude and sign, from tiny to near the top of float.
float wideFloat(std::mt19937& random) {
    // A mantissa in [1, 2) scaled by 2 to the power -40 up to 127 gives normal floats from about
    // 1e-12 to just below the float maximum. Zero is never returned.
    std::uniform_real_distribution<float> mantissa(1, 2);
    std::uniform_int_distribution<int> exponent(-40, 127);
    std::uniform_int_distribution<int> sign(0, 1);
    return (sign(random) ? -1.0f : 1.0f) * std::ldexp(mantissa(random), exponent(random));
}

// The sign of a - b, exactly, a an exact sum.
int compareExact(const TestSupport::BigInt& a, float b) {
    // BigInt::fromFloat takes the float's exact value, so the sign of the difference is exact even
    // where a float subtraction would round.
    return (a - TestSupport::BigInt::fromFloat(b)).sign();
}

// The point q lies in the box with the given float edges, edges included.
bool exactlyWithin(const ExactPoint& q, float left, float right, float bottom, float top) {
    // The top is the position's y and the bottom lies below it, matching the box's corner reading.
    return compareExact(q.x, left) >= 0 && compareExact(q.x, right) <= 0 && compareExact(q.y, bottom) >= 0 &&
           compareExact(q.y, top) <= 0;
}

} // namespace

TEST(CollisionTest, AcceptedBoxesAgreeWithTheExactReference) {
    std::mt19937 random(2209);
    int accepted = 0;
    int refused = 0;
    int inside = 0;
    for (int i = 0; i < 20000; ++i) {
        SCOPED_TRACE(i);
        Vector position(wideFloat(random), wideFloat(random));
        Vector size(std::fabs(wideFloat(random)), std::fabs(wideFloat(random)));
        if (i % 4 == 0) {
            // Near the top of float, where the far corners may not fit.
            auto toExponent = [](float value, int exponent) { return std::ldexp(value, exponent - std::ilogb(value)); };
            position = Vector(toExponent(position.x, 127), toExponent(position.y, 127));
            size = Vector(toExponent(size.x, 126), toExponent(size.y, 126));
        }
        ConvexPolygon box;
        // The far sides are computed in float as setBox would need them. When either overflows to
        // infinity, setBox must refuse the box with GameLogicException.
        const float right = position.x + size.x;
        const float bottom = position.y - size.y;
        if (!std::isfinite(right) || !std::isfinite(bottom)) {
            ASSERT_THROW(box.setBox(position, size), Engine::GameLogicException);
            ++refused;
            continue;
        }
        ASSERT_NO_THROW(box.setBox(position, size));
        ++accepted;
        // Points at the corners, just beside them and anywhere, at various placements.
        Vector corner = box.getPoint(static_cast<unsigned>(i) % 4);
        Vector at = i % 3 == 0 ? Vector() : Vector(wideFloat(random), wideFloat(random));
        const float toward[] = {-INF, INF};
        // The points are: a corner placed at at, the next float beyond that corner on each axis, a
        // random point, and the midpoint between the corner and corner 0.
        Vector points[] = {corner + at,
                           Vector(std::nextafter(corner.x + at.x, toward[i % 2]),
                                  std::nextafter(corner.y + at.y, toward[(i / 2) % 2])),
                           Vector(wideFloat(random), wideFloat(random)), (corner + box.getPoint(0)) * 0.5f + at};
        for (const Vector& point : points) {
            // The point in the box's own frame, computed exactly, is compared with the float
            // edges, so rounding in the engine's own sums shows up as a mismatch.
            ExactPoint local = TestSupport::exactPoint(point, Vector(), at);
            bool expected = exactlyWithin(local, position.x, right, bottom, position.y);
            inside += expected ? 1 : 0;
            ASSERT_EQ(Collision::testOverlap(point, box, at), expected) << point.x << ", " << point.y;
            // For a box polygon the bounding box equals the polygon, so the overlap and bounds
            // tests must both give the exact answer.
            ASSERT_EQ(Collision::testInside(point, box, at), expected) << point.x << ", " << point.y;
        }
    }
    // Each branch must occur often: accepted boxes, refused boxes whose sides overflow, and points
    // that land inside.
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(refused, 500);
    EXPECT_GT(inside, 5000);
}

// The polygon's bounding box at a position holds every point that lies in
// the polygon there, however the sums round.
TEST(CollisionTest, BoundingBoxAtAPositionHoldsThePolygon) {
    std::mt19937 random(2211);
    // Real corners within ±1000 and offsets up to 1e6 make corner + position round in float.
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    std::uniform_real_distribution<float> offset(-1e6f, 1e6f);
    int checked = 0;
    for (int i = 0; i < 5000; ++i) {
        SCOPED_TRACE(i);
        std::vector<Vector> points;
        for (int n = 0; n < 4; ++n) {
            points.push_back(Vector(coordinate(random), coordinate(random)));
        }
        ConvexPolygon polygon(points);
        Vector position(offset(random), offset(random));
        for (unsigned j = 0; j < polygon.getPointCount(); ++j) {
            Vector point = polygon.getPoint(j) + position;
            // A placed corner that counts as overlapping after rounding must also pass the
            // bounding-box test, so the box's rounding never leaves out a point the polygon holds.
            if (Collision::testOverlap(point, polygon, position)) {
                ASSERT_TRUE(Collision::testInside(point, polygon, position)) << j;
                ++checked;
            }
        }
    }
    // Enough corners must count as overlapping for the check to mean something.
    EXPECT_GT(checked, 3000);
}
