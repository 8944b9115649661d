// The overlap and containment queries answer for the convex hull of a
// polygon's corners as they stand: for boxes of zero width, height or size,
// and after a move whose rounding bends, reverses or flattens a thin polygon.
// Every answer is checked against the exact big-integer reference.

#include "engine/physics/2d/collision/collision.h"

#include "engine/core/Exception.h"
#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/ConvexPolygon.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Engine::Math::Vector;
using Engine::Physics2D::AABB;
using Engine::Physics2D::ConvexPolygon;
using TestSupport::ExactRegion;
namespace Collision = Engine::Physics2D::Collision;

namespace {

// The exact hull of the polygon's corners, placed exactly at the position.
ExactRegion regionOf(const ConvexPolygon& polygon, const Vector& position) {
    // The hull is built from cornerList rather than getHull, so the reference does not rest on the
    // hull the polygon computed itself.
    return TestSupport::exactHull(TestSupport::cornerList(polygon), position);
}

// A box's corners are already placed, so no position is added.
ExactRegion regionOf(const AABB& box) {
    return TestSupport::exactHull(TestSupport::cornerList(box));
}

// Two regions match only when they list the same corners in the same order, compared exactly
// through the sign of each difference; the same hull begun at another corner counts as different.
bool sameRegion(const ExactRegion& a, const ExactRegion& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i].x - b[i].x).sign() != 0 || (a[i].y - b[i].y).sign() != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// In the table, two shapes overlap only when no line has them on opposite sides with both allowed
// to touch it: sharing an edge, a corner or a line is never overlap, two crossing segments are,
// and a point never overlaps a point. Containment is closed, so a point on an edge or corner is
// held and every shape holds itself.
TEST(CollisionHullTest, ZeroSizeBoxesArePointsAndSegments) {
    const ConvexPolygon point(Vector(0, 0), Vector(0, 0));
    // x 0 to 10, y -10 to 0.
    const ConvexPolygon square(Vector(0, 0), Vector(10, 10));
    // x 0, y -10 to 0; and y 0, x 0 to 10; and y 0, x 0 to 4.
    const ConvexPolygon upright(Vector(0, 0), Vector(0, 10));
    const ConvexPolygon level(Vector(0, 0), Vector(10, 0));
    const ConvexPolygon shortLevel(Vector(0, 0), Vector(4, 0));
    struct Case {
        const char* name;
        const ConvexPolygon& a;
        Vector at;
        const ConvexPolygon& b;
        Vector bt;
        bool overlaps;
        bool aHoldsB;
        bool bHoldsA;
    };
    const Case cases[] = {
        {"two points apart", point, Vector(0, 0), point, Vector(100, -50), false, false, false},
        {"two points far apart", point, Vector(0, 0), point, Vector(1e30f, 1e30f), false, false, false},
        {"two points on one spot", point, Vector(3, 4), point, Vector(3, 4), false, true, true},
        {"a point strictly inside a square", square, Vector(0, 0), point, Vector(5, -5), true, true, false},
        {"a point on a square's edge", square, Vector(0, 0), point, Vector(10, -5), false, true, false},
        {"a point at a square's corner", square, Vector(0, 0), point, Vector(0, 0), false, true, false},
        {"a point beside a square", square, Vector(0, 0), point, Vector(11, -5), false, false, false},
        {"a point in the middle of a segment", upright, Vector(0, 0), point, Vector(0, -5), false, true, false},
        {"a point beyond a segment's end", upright, Vector(0, 0), point, Vector(0, -11), false, false, false},
        {"a point beside a segment", upright, Vector(0, 0), point, Vector(1, -5), false, false, false},
        {"a segment across a square's top", square, Vector(0, 0), upright, Vector(5, 3), true, false, false},
        {"a segment from top to bottom of a square", square, Vector(0, 0), upright, Vector(5, 0), true, true, false},
        {"a segment along a square's edge", square, Vector(0, 0), upright, Vector(10, 0), false, true, false},
        {"a segment ending at a square's corner", square, Vector(0, 0), upright, Vector(10, 10), false, false, false},
        {"a segment beside a square", square, Vector(0, 0), upright, Vector(12, 0), false, false, false},
        {"crossing segments", upright, Vector(5, 0), level, Vector(0, -5), true, false, false},
        {"segments meeting at an end", upright, Vector(0, 0), level, Vector(0, -5), false, false, false},
        {"segments meeting end to end", level, Vector(0, 0), upright, Vector(10, 0), false, false, false},
        {"segments in one line, overlapping", level, Vector(0, 0), level, Vector(5, 0), false, false, false},
        {"a segment within another, in one line", level, Vector(0, 0), shortLevel, Vector(3, 0), false, true, false},
        {"parallel segments", level, Vector(0, 0), level, Vector(0, 1), false, false, false},
        {"a segment on itself", upright, Vector(2, 2), upright, Vector(2, 2), false, true, true},
        {"a square on itself", square, Vector(2, 2), square, Vector(2, 2), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overlap must not depend on argument order, while containment is checked in both
        // directions against its own column.
        EXPECT_EQ(Collision::testOverlap(c.a, c.at, c.b, c.bt), c.overlaps);
        EXPECT_EQ(Collision::testOverlap(c.b, c.bt, c.a, c.at), c.overlaps);
        EXPECT_EQ(c.a.overlaps(c.at, c.b, c.bt), c.overlaps);
        EXPECT_EQ(Collision::testInside(c.a, c.at, c.b, c.bt), c.aHoldsB);
        EXPECT_EQ(Collision::testInside(c.b, c.bt, c.a, c.at), c.bHoldsA);
        EXPECT_EQ(c.a.contains(c.at, c.b, c.bt), c.aHoldsB);
        // The reference agrees with the table.
        EXPECT_EQ(TestSupport::exactOverlap(regionOf(c.a, c.at), regionOf(c.b, c.bt)), c.overlaps);
        EXPECT_EQ(TestSupport::exactHoldsAll(regionOf(c.a, c.at), regionOf(c.b, c.bt)), c.aHoldsB);
        // The same shapes given as boxes.
        const AABB boxB(c.b.getPoint(0) + c.bt, c.b.getBoundingBox().getSize());
        // Only b becomes a box, while a keeps its polygon form, so the table's columns still
        // apply.
        EXPECT_EQ(Collision::testOverlap(boxB, c.a, c.at), c.overlaps);
        EXPECT_EQ(c.a.overlaps(c.at, boxB), c.overlaps);
        EXPECT_EQ(Collision::testInside(boxB, c.a, c.at), c.aHoldsB);
        EXPECT_EQ(c.a.contains(c.at, boxB), c.aHoldsB);
    }
}

TEST(CollisionHullTest, PointsInPointsAndSegments) {
    const ConvexPolygon point(Vector(3, 4), Vector(0, 0));
    const ConvexPolygon upright(Vector(0, 0), Vector(0, 10));
    struct Case {
        const char* name;
        const ConvexPolygon& polygon;
        Vector at;
        Vector query;
        bool holds;
    };
    // The next float above 4 is the smallest step off the point there.
    const float justAbove = std::nextafter(4.0f, 5.0f);
    const Case cases[] = {
        {"on the point", point, Vector(0, 0), Vector(3, 4), true},
        {"on the placed point", point, Vector(1024, -2048), Vector(1027, -2044), true},
        // 1e8 + 3 and 4 - 1e8 are no floats: the rounded sum is another point.
        {"near the point placed far away", point, Vector(1e8f, -1e8f), Vector(3 + 1e8f, 4 - 1e8f), false},
        {"one step beside the point", point, Vector(0, 0), Vector(3, justAbove), false},
        {"beside the point", point, Vector(0, 0), Vector(3.5f, 4), false},
        {"an end of the segment", upright, Vector(0, 0), Vector(0, -10), true},
        {"inside the segment", upright, Vector(0, 0), Vector(0, -2.5f), true},
        {"beyond the segment", upright, Vector(0, 0), Vector(0, 1), false},
        {"beside the segment", upright, Vector(0, 0), Vector(1e-30f, -5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For a single query point, an edge or an end counts as a hit, unlike the overlap of two
        // shapes.
        EXPECT_EQ(Collision::testOverlap(c.query, c.polygon, c.at), c.holds);
        EXPECT_EQ(c.polygon.overlaps(c.at, c.query), c.holds);
        // The game's hit test reads the bounding box, which for these is the shape itself.
        EXPECT_EQ(c.polygon.contains(c.at, c.query), c.holds);
    }
}

TEST(CollisionHullTest, BoxesRoundedIntoPointsOrSegments) {
    // At 1e8 floats lie 8 apart: a width of 1 leaves the far corners where
    // the near ones are.
    const ConvexPolygon flat(Vector(1e8f, 0), Vector(1, 10));
    // The two x values round together, leaving a segment along x = 1e8 from y 0 to -10.
    ASSERT_EQ(flat.getHull().corners.size(), 2u);
    const ConvexPolygon dot(Vector(1e8f, 1e8f), Vector(1, 1));
    // Both sides round away, leaving a single corner.
    ASSERT_EQ(dot.getHull().corners.size(), 1u);
    // 1e8 - 64 and 1e8 + 64 are floats, so this square survives whole and the flat segment runs
    // through its inside.
    const ConvexPolygon square(Vector(1e8f - 64, 64), Vector(128, 128));
    EXPECT_TRUE(Collision::testOverlap(square, Vector(), flat, Vector()));
    // A point does not overlap even itself, yet it holds itself.
    EXPECT_FALSE(Collision::testOverlap(dot, Vector(), dot, Vector()));
    EXPECT_TRUE(Collision::testInside(dot, Vector(), dot, Vector()));
    // Moved up by 1e8, the segment's top end lands exactly on the dot, and touching is not
    // overlap.
    EXPECT_FALSE(Collision::testOverlap(dot, Vector(), flat, Vector(0, 1e8f)));
}

namespace {

// How thin a polygon is: from 1e-2 down to 1e-7 of a unit, or a few units in
// the last place of its coordinates.
float thinWidth(std::mt19937& random, float along) {
    // Six kinds in eight give a fixed width, from 1e-2 at k = 0 to 1e-7 at k = 5; the other two
    // give a few units in the last place of along.
    std::uniform_int_distribution<int> kind(0, 7);
    const int k = kind(random);
    if (k < 6) {
        return std::pow(10.0f, static_cast<float>(-2 - k));
    }
    const float ulp = std::nextafter(along, std::numeric_limits<float>::infinity()) - along;
    // k = 6 gives 1 + 2 + 0 = 3 ulps, and k = 7 gives 1 + 3 + 2 = 6 ulps.
    return ulp * static_cast<float>(1 + k % 4 + (k - 6) * 2);
}

// Three to eight points close to a line through the origin's neighbourhood.
std::vector<Vector> thinPoints(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> count(3, 8);
    std::uniform_int_distribution<int> size(0, 2);
    // along is 10, 0.1 or 0.001.
    const float along = std::pow(10.0f, static_cast<float>(1 - 2 * size(random)));
    const float width = thinWidth(random, along);
    // Points spread up to along in this direction and up to width across it.
    const float angle = unit(random) * 3.14159f;
    const float dx = std::cos(angle);
    const float dy = std::sin(angle);
    const Vector centre(unit(random) * 3, unit(random) * 3);
    std::vector<Vector> points;
    for (int n = count(random); n > 0; --n) {
        const float a = unit(random) * along;
        const float b = unit(random) * width;
        // Rotates (a, b) by the angle and adds the centre, which lies within 3 of the origin on
        // each axis.
        points.push_back(Vector(centre.x + a * dx - b * dy, centre.y + a * dy + b * dx));
    }
    return points;
}

// An offset of 1e2 to 1e8 in size.
Vector farOffset(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> magnitude(2, 8);
    // Each coordinate is uniform in plus or minus 10^m, with m from 2 to 8; moving by it rounds
    // the corners to the float spacing there, which is 8 at 1e8.
    const float scale = std::pow(10.0f, static_cast<float>(magnitude(random)));
    return Vector(unit(random) * scale, unit(random) * scale);
}

// What rounding did to the moved corners in their stored order.
enum class Shape { Convex, Reversed, Bent, Flat };

// Fewer than three hull corners means the moved corners have no area. Otherwise the turn at each
// stored corner, in cyclic order, is taken exactly: all positive is Convex, all negative Reversed,
// and any mix or zero turn Bent.
Shape shapeOf(const ConvexPolygon& polygon, const ExactRegion& hull) {
    if (hull.size() < 3) {
        return Shape::Flat;
    }
    std::vector<TestSupport::ExactPoint> corners;
    // The stored corners are used, not the hull, so the tally sees what rounding did to their
    // order.
    for (const Vector& p : TestSupport::cornerList(polygon)) {
        corners.push_back(TestSupport::exactPoint(p));
    }
    int left = 0;
    int right = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        int turn = TestSupport::exactTurn(corners[i], corners[(i + 1) % corners.size()],
                                          corners[(i + 2) % corners.size()]);
        left += turn > 0 ? 1 : 0;
        right += turn < 0 ? 1 : 0;
    }
    if (left == static_cast<int>(corners.size())) {
        return Shape::Convex;
    }
    return right == static_cast<int>(corners.size()) ? Shape::Reversed : Shape::Bent;
}

struct Moved {
    ConvexPolygon polygon;
    // Where it is placed for the queries: back near the origin, so that
    // the rounded corners show at full precision.
    Vector back;
    // This is the reference for every query, computed once after the move.
    ExactRegion hull;
};

// A thin polygon moved far away; false when its points have no area or the
// move is refused, which only happens when the moved corners lose their width or height.
bool movedThinPolygon(std::mt19937& random, Moved& moved) {
    try {
        // setPoints throws when the points have no area, and that draw is skipped.
        moved.polygon.setPoints(thinPoints(random));
    } catch (const Engine::GameLogicException&) {
        return false;
    }
    const Vector offset = farOffset(random);
    // The copy is kept to check a refused move against the corners it would have produced.
    const ConvexPolygon before = moved.polygon;
    try {
        moved.polygon.move(offset);
    } catch (const Engine::GameLogicException&) {
        // Replays the move in float arithmetic: every corner rounding onto the first one's x means
        // no width, and onto its y no height.
        bool noWidth = true;
        bool noHeight = true;
        const Vector first = before.getPoint(0) + offset;
        for (const Vector& p : TestSupport::cornerList(before)) {
            noWidth = noWidth && (p + offset).x == first.x;
            noHeight = noHeight && (p + offset).y == first.y;
        }
        EXPECT_TRUE(noWidth || noHeight);
        // A refused move leaves the polygon as it was.
        EXPECT_EQ(TestSupport::cornerList(moved.polygon).size(), TestSupport::cornerList(before).size());
        EXPECT_EQ(moved.polygon.getPoint(0).x, before.getPoint(0).x);
        return false;
    }
    // Placing the polygon at back undoes the offset, so shapes near the origin can be tested
    // against the far-moved corners.
    moved.back = -offset;
    moved.hull = regionOf(moved.polygon, moved.back);
    return true;
}

// A point near the hull: on a line between two corners, nudged a little, or anywhere near.
Vector pointNear(std::mt19937& random, const Moved& moved, int kind) {
    std::uniform_real_distribution<float> unit(-1, 1);
    // Corners come from the moved hull, so the points follow the rounded positions, not the drawn
    // ones.
    const std::vector<Vector>& hull = moved.polygon.getHull().corners;
    std::uniform_int_distribution<std::size_t> pick(0, hull.size() - 1);
    const Vector a = hull[pick(random)] + moved.back;
    const Vector b = hull[pick(random)] + moved.back;
    // t lies in [0, 1). Kind 0 lies on the line between two corners only up to float rounding,
    // which is why the exact reference decides; kinds 1 to 3 nudge by up to 1e-2, 1e-3 and 1e-4.
    const float t = (unit(random) + 1) / 2;
    const float nudge = kind == 0 ? 0 : std::pow(10.0f, static_cast<float>(-1 - kind));
    // Kind 4 ignores the line and lands within a unit of a corner on each axis.
    if (kind == 4) {
        return Vector(a.x + unit(random), a.y + unit(random));
    }
    return Vector(a.x + (b.x - a.x) * t + unit(random) * nudge, a.y + (b.y - a.y) * t + unit(random) * nudge);
}

// A triangle near the hull: beyond one of its edges by a random distance
// (0.8 included) or made of points near its inside.
std::vector<Vector> triangleNear(std::mt19937& random, const Moved& moved, bool beyond) {
    std::uniform_real_distribution<float> unit(-1, 1);
    const std::vector<Vector>& hull = moved.polygon.getHull().corners;
    std::uniform_int_distribution<std::size_t> pick(0, hull.size() - 1);
    // Near the inside, all three points lie on lines between hull corners, so setPoints may refuse
    // them when they fall on one line.
    if (!beyond) {
        return {pointNear(random, moved, 0), pointNear(random, moved, 0), pointNear(random, moved, 0)};
    }
    const std::size_t i = pick(random);
    const Vector a = hull[i] + moved.back;
    const Vector b = hull[(i + 1) % hull.size()] + moved.back;
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // This is the unit normal of the edge from a to b; a one-corner hull has a zero-length edge,
    // so it takes a fixed direction.
    const Vector out = length > 0 ? Vector((b.y - a.y) / length, (a.x - b.x) / length) : Vector(1, 0);
    const float distances[] = {0.8f, 0.4f, 1e-3f, 1e-6f, 0};
    // A distance of 0 puts the first point on the edge's midpoint, where touching alone must not
    // count as overlap.
    const float d = distances[pick(random) % 5];
    const Vector m((a.x + b.x) / 2 + out.x * d, (a.y + b.y) / 2 + out.y * d);
    // The other two points lie about one and two units further along the normal, each jittered by
    // up to a unit per axis.
    return {m, Vector(m.x + out.x + unit(random), m.y + out.y + unit(random)),
            Vector(m.x + out.x * 2 + unit(random), m.y + out.y * 2 + unit(random))};
}

// A small box near the origin, at times of zero width, height or size.
AABB boxNear(std::mt19937& random, const Moved& moved) {
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<float> unit(0, 1);
    // The box centre is a point near the hull nudged by one of kinds 1 to 3.
    const Vector at = pointNear(random, moved, 1 + static_cast<int>(unit(random) * 3));
    const int k = kind(random);
    // k 0 gives zero width, 1 zero height, 2 zero size, 5 sides below 1e-4, and 3 or 4 sides up to
    // 2.
    const float width = k == 0 || k == 2 ? 0 : unit(random) * (k == 5 ? 1e-4f : 2);
    const float height = k == 1 || k == 2 ? 0 : unit(random) * (k == 5 ? 1e-4f : 2);
    // The first vector is the top-left corner with y growing upward, as the square in the first
    // test shows, so the box is centred on at.
    return AABB(Vector(at.x - width / 2, at.y + height / 2), Vector(width, height));
}

void expectPolygonPair(const ConvexPolygon& a, const Vector& at, const ExactRegion& exactA, const ConvexPolygon& b,
                       const Vector& bt, const ExactRegion& exactB, int& overlapping, int& inside) {
    // Every query form is compared with the exact answer: both argument orders, the member
    // function and containment both ways.
    const bool overlap = TestSupport::exactOverlap(exactA, exactB);
    ASSERT_EQ(Collision::testOverlap(a, at, b, bt), overlap);
    ASSERT_EQ(Collision::testOverlap(b, bt, a, at), overlap);
    ASSERT_EQ(a.overlaps(at, b, bt), overlap);
    const bool aHoldsB = TestSupport::exactHoldsAll(exactA, exactB);
    ASSERT_EQ(Collision::testInside(a, at, b, bt), aHoldsB);
    ASSERT_EQ(a.contains(at, b, bt), aHoldsB);
    ASSERT_EQ(Collision::testInside(b, bt, a, at), TestSupport::exactHoldsAll(exactB, exactA));
    // The counts record how often each answer came up, for the coverage checks at the end.
    overlapping += overlap ? 1 : 0;
    inside += aHoldsB ? 1 : 0;
}

} // namespace

TEST(CollisionHullTest, MovedThinPolygonsAnswerForTheHullOfTheirCorners) {
    // A fixed seed draws the same polygons on every run.
    std::mt19937 random(2717);
    int shapes[4] = {0, 0, 0, 0};
    int pointsIn = 0;
    int overlapping = 0;
    int inside = 0;
    int boxesOverlapping = 0;
    int boxesInside = 0;
    for (int i = 0; i < 12000; ++i) {
        SCOPED_TRACE(i);
        Moved moved;
        // Draws with no area or a refused move are skipped.
        if (!movedThinPolygon(random, moved)) {
            continue;
        }
        const ConvexPolygon& polygon = moved.polygon;
        const Vector back = moved.back;
        // The hull the queries read is the exact hull of the moved corners.
        ASSERT_TRUE(sameRegion(TestSupport::exactHull(polygon.getHull().corners, back), moved.hull));
        ASSERT_EQ(polygon.getHull().corners.size(), moved.hull.size());
        // Tallies what rounding did to the stored order, for the coverage checks below.
        ++shapes[static_cast<int>(shapeOf(polygon, moved.hull))];
        // Each stored corner is already far away, so it is tested at zero offset and must be held,
        // even by a flat hull.
        for (const Vector& corner : TestSupport::cornerList(polygon)) {
            ASSERT_TRUE(Collision::testOverlap(corner, polygon, Vector()));
            ASSERT_TRUE(polygon.contains(Vector(), corner));
        }
        // Ten points cycle through the five kinds, two of each.
        for (int k = 0; k < 10; ++k) {
            const Vector point = pointNear(random, moved, k % 5);
            const bool holds = TestSupport::exactHolds(moved.hull, TestSupport::exactPoint(point));
            ASSERT_EQ(Collision::testOverlap(point, polygon, back), holds) << k;
            ASSERT_EQ(polygon.overlaps(back, point), holds) << k;
            pointsIn += holds ? 1 : 0;
        }
        // The polygon by itself: inside itself, and overlapping itself where it has area.
        ASSERT_TRUE(Collision::testInside(polygon, back, polygon, back));
        // A point or segment has no inside, so only hulls of three or more corners overlap
        // themselves.
        ASSERT_EQ(Collision::testOverlap(polygon, back, polygon, back), moved.hull.size() >= 3);
        // Even k puts the triangle beyond an edge and odd k near the inside; triangles with no
        // area are skipped.
        for (int k = 0; k < 4; ++k) {
            ConvexPolygon triangle;
            try {
                triangle.setPoints(triangleNear(random, moved, k % 2 == 0));
            } catch (const Engine::GameLogicException&) {
                continue;
            }
            expectPolygonPair(polygon, back, moved.hull, triangle, Vector(), regionOf(triangle, Vector()),
                              overlapping, inside);
        }
        for (int k = 0; k < 3; ++k) {
            const AABB box = boxNear(random, moved);
            const ExactRegion exactBox = regionOf(box);
            // The box is compared with the hull both ways, through the free functions and the
            // members.
            const bool overlap = TestSupport::exactOverlap(exactBox, moved.hull);
            const bool boxInside = TestSupport::exactHoldsAll(moved.hull, exactBox);
            ASSERT_EQ(Collision::testOverlap(box, polygon, back), overlap) << k;
            ASSERT_EQ(polygon.overlaps(back, box), overlap) << k;
            ASSERT_EQ(Collision::testInside(box, polygon, back), boxInside) << k;
            ASSERT_EQ(polygon.contains(back, box), boxInside) << k;
            boxesOverlapping += overlap ? 1 : 0;
            boxesInside += boxInside ? 1 : 0;
        }
    }
    // Every rounding outcome and every answer must come up often enough for the comparisons to
    // cover it.
    EXPECT_GT(shapes[static_cast<int>(Shape::Convex)], 1000);
    EXPECT_GT(shapes[static_cast<int>(Shape::Reversed)], 100);
    EXPECT_GT(shapes[static_cast<int>(Shape::Bent)], 100);
    EXPECT_GT(shapes[static_cast<int>(Shape::Flat)], 100);
    EXPECT_GT(pointsIn, 1000);
    EXPECT_GT(overlapping, 1000);
    EXPECT_GT(inside, 100);
    EXPECT_GT(boxesOverlapping, 1000);
    EXPECT_GT(boxesInside, 100);
}

TEST(CollisionHullTest, PairsOfMovedPolygonsAnswerForTheirHulls) {
    // A fixed seed makes the pairs repeat across runs.
    std::mt19937 random(2719);
    std::uniform_real_distribution<float> unit(-1, 1);
    int pairs = 0;
    int overlapping = 0;
    int inside = 0;
    for (int i = 0; i < 12000; ++i) {
        SCOPED_TRACE(i);
        Moved a;
        Moved b;
        // b is drawn only when a succeeded, and the pair is skipped if either fails.
        if (!movedThinPolygon(random, a) || !movedThinPolygon(random, b)) {
            continue;
        }
        ++pairs;
        // Placed near each other: b's corners at a's, with a small shift at times.
        const std::vector<Vector>& hullA = a.polygon.getHull().corners;
        // The target cycles through a's placed hull corners as i grows.
        const Vector target = hullA[static_cast<std::size_t>(i) % hullA.size()] + a.back;
        const Vector source = b.polygon.getHull().corners[0] + b.back;
        // There is no shift when i is a multiple of 3, otherwise up to 10^-(i % 7) per axis: i = 7
        // gives 1, i = 8 gives 0.1, and i = 13 gives 1e-6.
        const float shift = i % 3 == 0 ? 0 : std::pow(10.0f, static_cast<float>(-(i % 7)));
        // Places b so that its first hull corner lands on the target before the shift.
        const Vector bt = b.back + Vector(target.x - source.x + unit(random) * shift,
                                          target.y - source.y + unit(random) * shift);
        // b's reference hull is rebuilt at bt, while a's is reused from the move.
        expectPolygonPair(a.polygon, a.back, a.hull, b.polygon, bt, regionOf(b.polygon, bt), overlapping, inside);
        // A polygon holds a copy of itself moved the same way.
        ConvexPolygon copy = a.polygon;
        ASSERT_TRUE(Collision::testInside(a.polygon, a.back, copy, a.back));
    }
    // Enough pairs must survive the skips, and enough of them must overlap or nest, for the checks
    // to mean something.
    EXPECT_GT(pairs, 5000);
    EXPECT_GT(overlapping, 500);
    EXPECT_GT(inside, 10);
}
