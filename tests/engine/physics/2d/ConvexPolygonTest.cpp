/*
 * Exercises the convex polygon shape: building it from a box or a point set, the outward normals
 * and hull it derives, reading and writing text definitions, bounding boxes that must hold every
 * corner despite float rounding, moves, support and closest points, and the forwarding query
 * members. Many cases start from the box at (1, 1) sized 2 and check that refused input leaves it
 * unchanged. Helpers compare corners, normals and hull with expected lists. exactSign uses BigInt
 * for rounding-free checks. Random runs with fixed seeds test invariants over thousands of
 * polygons, or compare polygons whose points carry stray z and w with plain ones.
 */
#include "engine/physics/2d/ConvexPolygon.h"

#include "engine/core/Exception.h"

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
using TestSupport::VectorEq;
using TestSupport::VectorNear;

namespace {

// The message of the engine exception that action throws, or "" with a failure.
template <typename E>
std::string thrownMessage(const std::function<void()>& action) {
    // Only E is caught, so any other exception escapes to the test and fails it. With nothing
    // thrown, a non-fatal failure is recorded and "" is returned, which no expected message
    // equals.
    try {
        action();
    } catch (const E& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

void expectCorners(const ConvexPolygon& polygon, const std::vector<Vector>& corners) {
    // ASSERT_EQ in a void helper returns early on a count mismatch, so the loop never indexes past
    // either list.
    ASSERT_EQ(polygon.getPointCount(), corners.size());
    for (unsigned i = 0; i < corners.size(); ++i) {
        EXPECT_THAT(polygon.getPoint(i), VectorEq(corners[i])) << "corner " << i;
    }
}

void expectNormals(const ConvexPolygon& polygon, const std::vector<Vector>& normals) {
    ASSERT_EQ(polygon.getPointCount(), normals.size());
    for (unsigned i = 0; i < normals.size(); ++i) {
        // Normals are unit vectors like (H, H), so they are compared within 1e-6 rather than
        // exactly.
        EXPECT_THAT(polygon.getEdgeNormal(i), VectorNear(normals[i], 1e-6)) << "normal " << i;
    }
}

// A vector as it appears in exception messages: x, y, z and w in fields of width ten with four
// decimals, here for the size (-1, 5).
const std::string MINUS_ONE_FIVE = "[   -1.0000     5.0000     0.0000     0.0000]";
// The float nearest the square root of one half: each component of the unit normal along (1, 1).
const float H = 0.70710677f;

} // namespace

TEST(ConvexPolygonTest, SetBoxHangsDownFromTheTopLeftCorner) {
    // Corners start at the top-left position and go right, then down, then left: (10, 20), (10 +
    // 128, 20), (138, 20 - 128 = -108), (10, -108). Normal i belongs to the edge from corner i to
    // i + 1, so the top edge gets (0, 1).
    ConvexPolygon box(Vector(10, 20), Vector(128, 128));
    expectCorners(box, {Vector(10, 20), Vector(138, 20), Vector(138, -108), Vector(10, -108)});
    expectNormals(box, {Vector(0, 1), Vector(1, 0), Vector(0, -1), Vector(-1, 0)});
    AABB bounds = box.getBoundingBox();
    EXPECT_THAT(bounds.getSize(), VectorEq(Vector(128, 128)));
    // The bounding box's corner 2 is its top-left, matching the polygon's first corner.
    EXPECT_THAT(bounds.getPoint(2), VectorEq(Vector(10, 20)));
    EXPECT_THAT(bounds.getExtentMin(), VectorEq(Vector(10, -108)));
    EXPECT_THAT(bounds.getExtentMax(), VectorEq(Vector(138, 20)));
}

TEST(ConvexPolygonTest, SetBoxChecksTheSize) {
    // A zero width is accepted, while a negative one is refused with the size shown in the
    // message.
    EXPECT_NO_THROW(ConvexPolygon(Vector(0, 0), Vector(0, 5)));
    EXPECT_EQ(thrownMessage<Engine::GameLogicException>([] { ConvexPolygon(Vector(0, 0), Vector(-1, 5)); }),
              "Invalid AABB dimension: " + MINUS_ONE_FIVE);
    ConvexPolygon kept(Vector(1, 1), Vector(2, 2));
    // The failed setBox keeps the corners of the earlier box.
    EXPECT_THROW(kept.setBox(Vector(0, 0), Vector(3, -1)), Engine::GameLogicException);
    expectCorners(kept, {Vector(1, 1), Vector(3, 1), Vector(3, -1), Vector(1, -1)});
}

TEST(ConvexPolygonTest, SetPointsBuildsTheHullWithOutwardNormals) {
    ConvexPolygon triangle(std::vector<Vector>{Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    expectCorners(triangle, {Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    // The counter-clockwise triangle keeps its given order: edge (0, 0)→(10, 0) faces (0, -1), the
    // slanted edge faces (H, H), and (0, 10)→(0, 0) faces (-1, 0).
    expectNormals(triangle, {Vector(0, -1), Vector(H, H), Vector(-1, 0)});
    // Points given clockwise, with an inner one, come out counter-clockwise.
    ConvexPolygon square(std::vector<Vector>{Vector(0, 10), Vector(10, 10), Vector(5, 5), Vector(10, 0), Vector(0, 0)});
    // The inner point (5, 5) is dropped and the rest wind counter-clockwise from (0, 10), the
    // first given point of least x.
    expectCorners(square, {Vector(0, 10), Vector(0, 0), Vector(10, 0), Vector(10, 10)});
    expectNormals(square, {Vector(-1, 0), Vector(0, -1), Vector(1, 0), Vector(0, 1)});
    EXPECT_THAT(square.getBoundingBox().getExtentMin(), VectorEq(Vector(0, 0)));
    EXPECT_THAT(square.getBoundingBox().getExtentMax(), VectorEq(Vector(10, 10)));
}

TEST(ConvexPolygonTest, SetPointsRefusesShapesWithoutArea) {
    struct Case {
        const char* name;
        std::vector<Vector> points;
        std::string message;
    };
    // Fewer than three points gets its own message, while point sets without area show their
    // bounding size. The slanted line has size (10, 10) yet is still refused, so the check is not
    // only on width and height.
    const Case cases[] = {
        {"two points", {Vector(0, 0), Vector(1, 1)}, "Polygon needs at least 3 points"},
        {"no points", {}, "Polygon needs at least 3 points"},
        {"one spot", {Vector(5, 5), Vector(5, 5), Vector(5, 5)},
         "Invalid polygon size: [    0.0000     0.0000     0.0000     0.0000] (points overlap?)"},
        {"horizontal line", {Vector(0, 0), Vector(5, 0), Vector(10, 0)},
         "Invalid polygon size: [   10.0000     0.0000     0.0000     0.0000] (points overlap?)"},
        // Positive width and height, but every point on one slanted line.
        {"slanted line", {Vector(0, 0), Vector(5, 5), Vector(10, 10), Vector(5, 5)},
         "Invalid polygon size: [   10.0000    10.0000     0.0000     0.0000] (points overlap?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh polygon for each case lets the checks below show that the refused setPoints
        // changed nothing.
        ConvexPolygon polygon(Vector(1, 1), Vector(2, 2));
        EXPECT_EQ(thrownMessage<Engine::GameLogicException>([&] { polygon.setPoints(c.points); }), c.message);
        // A refused point set leaves the polygon as it was.
        expectCorners(polygon, {Vector(1, 1), Vector(3, 1), Vector(3, -1), Vector(1, -1)});
        EXPECT_EQ(polygon.getBoundingBox().getSize().x, 2.0f);
    }
}

TEST(ConvexPolygonTest, ReadsDefinitions) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Vector> corners;
    };
    // The box form is "box;w,h" with an optional ";x,y" position, and blanks may surround its
    // separators. The polygon form needs at least three pairs. A match may sit inside other text.
    // In "hitbox;1,2" after a polygon, the box reading is taken.
    const Case cases[] = {
        {"box at the origin", "box;128,64", {Vector(0, 0), Vector(128, 0), Vector(128, -64), Vector(0, -64)}},
        {"placed box with blanks", "box ; 128 , 64 ; 10 , 20",
         {Vector(10, 20), Vector(138, 20), Vector(138, -44), Vector(10, -44)}},
        {"placed box, many digits", "box;1,2;-100,2000",
         {Vector(-100, 2000), Vector(-99, 2000), Vector(-99, 1998), Vector(-100, 1998)}},
        {"triangle", "polygon;0,0;10,0;0,10", {Vector(0, 0), Vector(10, 0), Vector(0, 10)}},
        {"box inside other text", "shape box;1,2 end", {Vector(0, 0), Vector(1, 0), Vector(1, -2), Vector(0, -2)}},
        // Text before the match does not shift the numbers read.
        {"box after a polygon", "polygon;0,0;10,0;0,10 hitbox;1,2",
         {Vector(0, 0), Vector(1, 0), Vector(1, -2), Vector(0, -2)}},
        {"polygon after other numbers", "7;8 polygon;0,0;10,0;0,10",
         {Vector(0, 0), Vector(10, 0), Vector(0, 10)}},
        {"polygon followed by more text", "polygon;0,0;10,0;0,10;x,9",
         {Vector(0, 0), Vector(10, 0), Vector(0, 10)}},
        {"polygon with negative numbers", "polygon ;-5, -5;5,-5;  0,5",
         {Vector(-5, -5), Vector(5, -5), Vector(0, 5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ConvexPolygon::isValidShapeDefinition(c.text));
        ConvexPolygon polygon(c.text);
        expectCorners(polygon, c.corners);
    }
}

TEST(ConvexPolygonTest, RefusesUnknownDefinitions) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Keywords are case-sensitive, signs may only be minus, a box needs both numbers, and a
    // polygon's pairs stop at a blank before ';', leaving one pair, too few.
    const Case cases[] = {
        {"two pairs", "polygon;0,0;10,0"},
        {"capital keyword", "Box;1,1"},
        {"empty", ""},
        {"no height", "box;1"},
        {"blank before a pair", "polygon;0,0 ;10,0;0,10"},
        {"plus sign", "box;+1,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ConvexPolygon::isValidShapeDefinition(c.text));
        // Unrecognised text is quoted whole in the message, and the constructor refuses exactly
        // what isValidShapeDefinition rejects.
        EXPECT_EQ(thrownMessage<Engine::GameLogicException>([&] { ConvexPolygon polygon(c.text); }),
                  "Unknown shape definition: \"" + c.text + "\"");
    }
    // Found, but the values are refused by setBox and setPoints.
    EXPECT_EQ(thrownMessage<Engine::GameLogicException>([] { ConvexPolygon polygon("box;-1,5"); }),
              "Invalid AABB dimension: " + MINUS_ONE_FIVE);
    EXPECT_THROW(ConvexPolygon("polygon;0,0;5,5;10,10"), Engine::GameLogicException);
}

TEST(ConvexPolygonTest, VeryLongDefinitionsAreRead) {
    // Twenty thousand points on the parabola y = x * x / 100, with x from -10000 to 9999. The
    // largest x * x is 1e8, which fits in int, and the text passes 200000 characters.
    std::string text = "polygon";
    for (int i = 0; i < 20000; ++i) {
        int x = i - 10000;
        text += ";" + std::to_string(x) + "," + std::to_string(x * x / 100);
    }
    ASSERT_GT(text.size(), 200000u);
    EXPECT_TRUE(ConvexPolygon::isValidShapeDefinition(text));
    // 60000 leading blanks and 60000 trailing separators still leave the triangle's three corners.
    ConvexPolygon polygon(std::string(60000, ' ') + "polygon;0,0;10,0;0,10" + std::string(60000, ';'));
    EXPECT_EQ(polygon.getPointCount(), 3u);
    // Long runs of digits before and blanks after a box with no height do not make it valid. Long
    // blanks between the keyword and ';' do not spoil a valid one.
    EXPECT_FALSE(ConvexPolygon::isValidShapeDefinition(std::string(100000, '1') + "box;1," + std::string(100000, ' ')));
    EXPECT_TRUE(ConvexPolygon::isValidShapeDefinition("box" + std::string(100000, ' ') + ";1,1"));
}

TEST(ConvexPolygonTest, WritesDefinitions) {
    // An empty polygon writes no text. Otherwise each corner is written as "x,y;" after
    // "polygon;", in shortest number form such as 1e+06 and 0.0001.
    EXPECT_EQ(ConvexPolygon().getShapeDefinition(), "");
    EXPECT_EQ(ConvexPolygon(Vector(0, 0), Vector(128, 128)).getShapeDefinition(),
              "polygon;0,0;128,0;128,-128;0,-128;");
    ConvexPolygon odd(std::vector<Vector>{Vector(-0.5f, 0), Vector(1000000, 0), Vector(0, 0.0001f)});
    EXPECT_EQ(odd.getShapeDefinition(), "polygon;-0.5,0;1e+06,0;0,0.0001;");
    // Read back, the box keeps its corners, starting from the first of least x.
    ConvexPolygon box(Vector(0, 0), Vector(128, 128));
    ConvexPolygon readBack(box.getShapeDefinition());
    // Read back, the corners wind counter-clockwise from (0, 0), the first given point of least x,
    // instead of the box's clockwise order.
    expectCorners(readBack, {Vector(0, 0), Vector(0, -128), Vector(128, -128), Vector(128, 0)});
}

TEST(ConvexPolygonTest, SupportTakesTheEarliestOnTies) {
    ConvexPolygon box(Vector(0, 0), Vector(128, 128));
    // Along (1, 0), corners 1 and 2 tie at x = 128, and the earlier one, (128, 0), wins. Along (0,
    // 1), corners 0 and 1 tie at y = 0, and (0, 0) wins.
    EXPECT_THAT(box.getSupport(Vector(1, 0)), VectorEq(Vector(128, 0)));
    EXPECT_THAT(box.getSupport(Vector(-1, -1)), VectorEq(Vector(0, -128)));
    EXPECT_THAT(box.getSupport(Vector(0, 1)), VectorEq(Vector(0, 0)));
}

TEST(ConvexPolygonTest, MoveShiftsPointsAndBoundsButNotNormals) {
    ConvexPolygon triangle(std::vector<Vector>{Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    triangle.move(Vector(5, 5));
    expectCorners(triangle, {Vector(5, 5), Vector(15, 5), Vector(5, 15)});
    expectNormals(triangle, {Vector(0, -1), Vector(H, H), Vector(-1, 0)});
    EXPECT_THAT(triangle.getBoundingBox().getExtentMin(), VectorEq(Vector(5, 5)));
    EXPECT_THAT(triangle.getBoundingBox().getExtentMax(), VectorEq(Vector(15, 15)));
    // setBox accepts zero width, but move refuses to carry such a polygon.
    ConvexPolygon flat(Vector(0, 0), Vector(0, 5));
    EXPECT_THROW(flat.move(Vector(1, 1)), Engine::GameLogicException);
}

TEST(ConvexPolygonTest, ClearAndCopy) {
    ConvexPolygon box(Vector(1, 2), Vector(3, 4));
    ConvexPolygon copy(box);
    box.clear();
    EXPECT_EQ(box.getPointCount(), 0u);
    // clear removes the corners but leaves the bounding box's size as it was. The copy made before
    // keeps all four corners.
    EXPECT_THAT(box.getBoundingBox().getSize(), VectorEq(Vector(3, 4)));
    EXPECT_EQ(copy.getPointCount(), 4u);
    ConvexPolygon assigned;
    assigned = copy;
    expectCorners(assigned, {Vector(1, 2), Vector(4, 2), Vector(4, -2), Vector(1, -2)});
}

TEST(ConvexPolygonTest, ClosestInside) {
    ConvexPolygon triangle(std::vector<Vector>{Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    struct Case {
        const char* name;
        Vector point;
        Vector expected;
    };
    const Case cases[] = {
        {"inside stays", Vector(2, 2), Vector(2, 2)},
        {"on an edge stays", Vector(5, 5), Vector(5, 5)},
        // Inside the bounding box but outside the triangle: moved onto the slanted edge.
        {"outside the slanted edge", Vector(8, 8), Vector(5, 5)},
        {"below", Vector(4, -3), Vector(4, 0)},
        {"left", Vector(-2, 3), Vector(0, 3)},
        {"beyond a corner", Vector(12, -1), Vector(10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(triangle.getClosestInside(c.point), VectorNear(c.expected, 1e-5));
    }
}

// Each unimplemented member throws NotImplementedException, whose message carries a function
// signature. The two getDistance cases expect the signature of a Collision::test overload.
TEST(ConvexPolygonTest, UnimplementedDistancesThrowTheirSignatures) {
    ConvexPolygon box(Vector(0, 0), Vector(10, 10));
    ConvexPolygon other(Vector(5, 5), Vector(10, 10));
    AABB bounds(Vector(0, 0), Vector(1, 1));
    const Vector at(1, 1);
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string signature;
    };
    const Case cases[] = {
        {"in direction of a point", [&] { box.getDistanceInDirection(at, at, at); },
         "float Engine::Physics2D::ConvexPolygon::getDistanceInDirection(const Engine::Math::Vector&, const "
         "Engine::Math::Vector&, const Engine::Math::Vector&) const"},
        {"in direction of a polygon", [&] { box.getDistanceInDirection(at, other, at, at); },
         "float Engine::Physics2D::ConvexPolygon::getDistanceInDirection(const Engine::Math::Vector&, const "
         "Engine::Physics2D::ConvexPolygon&, const Engine::Math::Vector&, const Engine::Math::Vector&) const"},
        {"in direction of a box", [&] { box.getDistanceInDirection(at, bounds, at); },
         "float Engine::Physics2D::ConvexPolygon::getDistanceInDirection(const Engine::Math::Vector&, const "
         "Engine::Physics2D::AABB&, const Engine::Math::Vector&) const"},
        {"to a polygon", [&] { box.getDistance(at, other, at); },
         "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
         "Engine::Physics2D::AABB&, const Engine::Physics2D::AABB&)"},
        {"to a box", [&] { box.getDistance(at, bounds); },
         "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
         "Engine::Physics2D::AABB&, const Engine::Physics2D::ConvexPolygon&, const Engine::Math::Vector&)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownMessage<Engine::NotImplementedException>(c.action), "Not Implemented: " + c.signature);
    }
}

TEST(ConvexPolygonTest, QueryMembersForwardToTheCollisionQueries) {
    ConvexPolygon box(Vector(0, 0), Vector(128, 128));
    // At (100, 300), the 128 box spans x 100..228 and y 172..300. Points on its corner count as
    // inside, and (110, 236) is 10 inside from the left edge.
    const Vector at(100, 300);
    EXPECT_TRUE(box.contains(at, Vector(228, 172)));
    EXPECT_FALSE(box.contains(at, Vector(229, 200)));
    EXPECT_TRUE(box.overlaps(at, Vector(164, 236)));
    EXPECT_FALSE(box.overlaps(at, Vector(99, 236)));
    EXPECT_FLOAT_EQ(box.getDistance(at, Vector(110, 236)), 10.0f);
    ConvexPolygon small(Vector(0, 0), Vector(10, 10));
    // The small box at (225, 250) spans x 225..235: it overlaps but is not contained. At (228,
    // 250) it only touches x = 228, which is not an overlap.
    EXPECT_TRUE(box.contains(at, small, Vector(150, 250)));
    EXPECT_FALSE(box.contains(at, small, Vector(225, 250)));
    EXPECT_TRUE(box.overlaps(at, small, Vector(225, 250)));
    EXPECT_FALSE(box.overlaps(at, small, Vector(228, 250)));
    EXPECT_TRUE(box.contains(at, AABB(Vector(150, 250), Vector(10, 10))));
    EXPECT_TRUE(box.overlaps(at, AABB(Vector(220, 250), Vector(10, 10))));
    EXPECT_FALSE(box.overlaps(at, AABB(Vector(228, 250), Vector(10, 10))));
}

TEST(ConvexPolygonTest, NearlyCollinearTextGivesEveryTrueCornerOnce) {
    // The eight points lie close to one line, so rounding could wrongly keep or drop a corner.
    // Seven come out as corners, each once, in counter-clockwise order, and one point is left out.
    ConvexPolygon polygon("polygon;-31103,-72573;-66027,-154062;-39873,-93037;33174,77406;71836,167616;13070,30495;"
                          "-32027,-74729;82011,191358");
    expectCorners(polygon, {Vector(-66027, -154062), Vector(-39873, -93037), Vector(13070, 30495),
                            Vector(71836, 167616), Vector(82011, 191358), Vector(33174, 77406),
                            Vector(-31103, -72573)});
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        EXPECT_TRUE(polygon.overlaps(Vector(), polygon.getPoint(i))) << "corner " << i;
    }
}

TEST(ConvexPolygonTest, TinyAndHugePolygonsHaveUnitNormals) {
    struct Case {
        const char* name;
        std::vector<Vector> points;
        Vector outside;
        Vector inside;
    };
    // Squares of these coordinates fall outside float's range (1e-60 and 1e40), yet every normal
    // must keep unit length. The inside points have x + y below the hypotenuse and the outside
    // ones above it. Distance is positive inside and negative outside.
    const Case cases[] = {
        {"tiny", {Vector(0, 0), Vector(1e-30f, 0), Vector(0, 1e-30f)}, Vector(1e-30f, 1e-30f),
         Vector(2e-31f, 2e-31f)},
        {"huge", {Vector(0, 0), Vector(1e20f, 0), Vector(0, 1e20f)}, Vector(1e20f, 1e20f), Vector(2e19f, 2e19f)},
        {"edge of float", {Vector(-3e38f, -3e38f), Vector(3e38f, -3e38f), Vector(-3e38f, 3e38f)},
         Vector(3e38f, 3e38f), Vector(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The triangle whose extent of 6e38 exceeds float's largest value is handled by name
        // inside the same loop.
        if (std::string(c.name) == "edge of float") {
            // Its extent does not fit in float: refused rather than boxed by infinities.
            EXPECT_THROW(ConvexPolygon{c.points}, Engine::GameLogicException);
            continue;
        }
        ConvexPolygon polygon(c.points);
        ASSERT_EQ(polygon.getPointCount(), 3u);
        for (unsigned i = 0; i < 3; ++i) {
            Vector n = polygon.getEdgeNormal(i);
            EXPECT_NEAR(std::hypot(n.x, n.y), 1.0, 1e-6) << "normal " << i;
        }
        EXPECT_THAT(polygon.getEdgeNormal(1), VectorNear(Vector(H, H), 1e-6));
        EXPECT_FALSE(polygon.overlaps(Vector(), c.outside));
        EXPECT_TRUE(polygon.overlaps(Vector(), c.inside));
        EXPECT_GT(polygon.getDistance(Vector(), c.inside), 0);
        EXPECT_LT(polygon.getDistance(Vector(), c.outside), 0);
    }
}

TEST(ConvexPolygonTest, RefusedInputLeavesThePolygonAsItWas) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(ConvexPolygon&)> action;
        std::string message;
    };
    const Case cases[] = {
        {"infinite point", [=](ConvexPolygon& p) { p.setPoints({Vector(0, 0), Vector(inf, 0), Vector(0, 1)}); },
         "Invalid polygon point: [       inf     0.0000     0.0000     0.0000]"},
        {"NaN point", [=](ConvexPolygon& p) { p.setPoints({Vector(0, 0), Vector(1, 0), Vector(0, nan)}); },
         "Invalid polygon point: [    0.0000        nan     0.0000     0.0000]"},
        {"extent beyond float",
         [](ConvexPolygon& p) { p.setPoints({Vector(-3e38f, 0), Vector(3e38f, 0), Vector(0, 1)}); },
         "Invalid polygon size: [       inf     1.0000     0.0000     0.0000] (points overlap?)"},
        {"move by NaN", [=](ConvexPolygon& p) { p.move(Vector(nan, 0)); },
         "Invalid polygon size: [       nan     2.0000     0.0000     0.0000] (points overlap?)"},
        // Rounding merges the corners: no width is left.
        {"move far away", [](ConvexPolygon& p) { p.move(Vector(3.4e38f, 0)); },
         "Invalid polygon size: [    0.0000     2.0000     0.0000     0.0000] (points overlap?)"},
        {"NaN box", [=](ConvexPolygon& p) { p.setBox(Vector(0, 0), Vector(nan, 1)); },
         "Invalid AABB dimension: [       nan     1.0000     0.0000     0.0000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexPolygon polygon(Vector(1, 1), Vector(2, 2));
        EXPECT_EQ(thrownMessage<Engine::GameLogicException>([&] { c.action(polygon); }), c.message);
        expectCorners(polygon, {Vector(1, 1), Vector(3, 1), Vector(3, -1), Vector(1, -1)});
        EXPECT_THAT(polygon.getBoundingBox().getSize(), VectorEq(Vector(2, 2)));
    }
}

namespace {

using TestSupport::BigInt;

// The sign of a + b - c - d, exactly.
int exactSign(float a, float b = 0, float c = 0, float d = 0) {
    // BigInt holds each float exactly, so the sum has no rounding and its sign is the true one.
    return (BigInt::fromFloat(a) + BigInt::fromFloat(b) - BigInt::fromFloat(c) - BigInt::fromFloat(d)).sign();
}

std::vector<Vector> cornersOf(const ConvexPolygon& polygon) {
    std::vector<Vector> corners;
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        corners.push_back(polygon.getPoint(i));
    }
    return corners;
}

// The bounding box covers every corner, exactly and as its float extents give
// it, and no float size one step smaller would.
void expectBoxCoversCorners(const ConvexPolygon& polygon) {
    const AABB box = polygon.getBoundingBox();
    const Vector min = box.getExtentMin();
    const Vector max = box.getExtentMax();
    const Vector position = box.getPoint(2);
    const Vector size = box.getSize();
    float greatestX = -std::numeric_limits<float>::infinity();
    float leastY = std::numeric_limits<float>::infinity();
    for (const Vector& p : cornersOf(polygon)) {
        ASSERT_GE(p.x, min.x);
        ASSERT_LE(p.x, max.x);
        ASSERT_GE(p.y, min.y);
        ASSERT_LE(p.y, max.y);
        // Exactly, position.x + size.x - p.x >= 0, so the right edge reaches every corner.
        ASSERT_GE(exactSign(position.x, size.x, p.x), 0) << "x " << p.x;
        // Exactly, position.y - size.y - p.y <= 0, so the bottom edge lies at or below every
        // corner.
        ASSERT_LE(exactSign(position.y, 0, size.y, p.y), 0) << "y " << p.y;
        ASSERT_TRUE(polygon.contains(Vector(), p)) << p.x << ", " << p.y;
        greatestX = std::max(greatestX, p.x);
        leastY = std::min(leastY, p.y);
    }
    // With each size one float step toward zero, the edge must fall short of the extreme corner,
    // so the stored size is the least that covers.
    ASSERT_LT(exactSign(position.x, std::nextafter(size.x, 0.0f), greatestX), 0) << "width not the least";
    ASSERT_GT(exactSign(position.y, 0, std::nextafter(size.y, 0.0f), leastY), 0) << "height not the least";
}

} // namespace

TEST(ConvexPolygonTest, BoundingBoxHoldsEveryCorner) {
    struct Case {
        const char* name;
        std::vector<Vector> points;
        Vector corner;
    };
    const Case cases[] = {
        // Rounded to nearest, the width 2.1 would end the box at 1.99999988.
        {"width rounded down", {Vector(-0.1f, 0), Vector(2, 0), Vector(0, 1)}, Vector(2, 0)},
        // 16777217 is no float: the nearest width would end the box at 16777216.
        {"width beyond float's integers", {Vector(1, 0), Vector(16777218, 0), Vector(1, 5)}, Vector(16777218, 0)},
        {"height rounded down", {Vector(0, 0.1f), Vector(1, -2), Vector(0, -2)}, Vector(1, -2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexPolygon polygon(c.points);
        expectBoxCoversCorners(polygon);
        EXPECT_TRUE(polygon.contains(Vector(), c.corner));
        EXPECT_TRUE(polygon.overlaps(Vector(), c.corner));
    }
}

TEST(ConvexPolygonTest, BoundingBoxCoversEveryCornerOverRandomPolygons) {
    // A fixed seed makes the 20000 random polygons, of 3 to 8 points each, the same on every run.
    // Each is checked again after a random move of up to 1e5 on each axis.
    std::mt19937 random(2201);
    std::uniform_real_distribution<float> coordinate(-1000, 1000);
    std::uniform_real_distribution<float> offset(-1e5f, 1e5f);
    std::uniform_int_distribution<int> count(3, 8);
    for (int i = 0; i < 20000; ++i) {
        SCOPED_TRACE(i);
        std::vector<Vector> points;
        for (int n = count(random); n > 0; --n) {
            points.push_back(Vector(coordinate(random), coordinate(random)));
        }
        ConvexPolygon polygon(points);
        expectBoxCoversCorners(polygon);
        polygon.move(Vector(offset(random), offset(random)));
        expectBoxCoversCorners(polygon);
    }
}

TEST(ConvexPolygonTest, SetBoxRefusesWhatItCannotHold) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vector position;
        Vector size;
        std::string shown;
    };
    const Case cases[] = {
        {"infinite width", Vector(0, 0), Vector(inf, 10), "[       inf    10.0000     0.0000     0.0000]"},
        {"infinite height", Vector(0, 0), Vector(10, inf), "[   10.0000        inf     0.0000     0.0000]"},
        {"NaN height", Vector(0, 0), Vector(10, nan), "[   10.0000        nan     0.0000     0.0000]"},
        {"infinite position", Vector(-inf, 5), Vector(10, 10), "[      -inf     5.0000     0.0000     0.0000]"},
        {"NaN position", Vector(0, nan), Vector(10, 10), "[    0.0000        nan     0.0000     0.0000]"},
        // 3e38 + 1e38 is beyond float: the right edge would lie at infinity.
        {"right edge beyond float", Vector(3e38f, 0), Vector(1e38f, 10),
         fmt::format("{}", Vector(1e38f, 10))},
        {"bottom edge beyond float", Vector(0, -3e38f), Vector(10, 1e38f), fmt::format("{}", Vector(10, 1e38f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexPolygon polygon(Vector(1, 1), Vector(2, 2));
        EXPECT_EQ(thrownMessage<Engine::GameLogicException>([&] { polygon.setBox(c.position, c.size); }),
                  "Invalid AABB dimension: " + c.shown);
        expectCorners(polygon, {Vector(1, 1), Vector(3, 1), Vector(3, -1), Vector(1, -1)});
        EXPECT_THAT(polygon.getBoundingBox().getSize(), VectorEq(Vector(2, 2)));
        EXPECT_THROW(ConvexPolygon(c.position, c.size), Engine::GameLogicException);
    }
    // The largest boxes that fit are kept whole.
    const float max = std::numeric_limits<float>::max();
    // From (-max, max) with size (max, max), the right edge is -max + max = 0 and the bottom edge
    // max - max = 0, both exact, so the box is kept whole.
    ConvexPolygon wide(Vector(-max, max), Vector(max, max));
    expectCorners(wide, {Vector(-max, max), Vector(0, max), Vector(0, 0), Vector(-max, 0)});
    EXPECT_TRUE(wide.contains(Vector(), Vector(-1e38f, 1e38f)));
    EXPECT_TRUE(wide.overlaps(Vector(), Vector(-1e38f, 1e38f)));
    EXPECT_FALSE(wide.overlaps(Vector(), Vector(1e-38f, 1e38f)));
}

namespace {

const float FAR = 3e38f;

// Components that must change nothing when they stand in z or w.
std::vector<float> strayComponents() {
    return {0.0f, FAR, -FAR, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(), 1e-30f};
}

Vector withStray(const Vector& v, std::mt19937& random) {
    const std::vector<float> stray = strayComponents();
    std::uniform_int_distribution<std::size_t> pick(0, stray.size() - 1);
    // z and w are picked independently, so any pair of stray values can occur.
    return Vector(v.x, v.y, stray[pick(random)], stray[pick(random)]);
}

} // namespace

TEST(ConvexPolygonTest, ZAndWChangeNothing) {
    ConvexPolygon stray(std::vector<Vector>{Vector(0, 0, FAR, 0), Vector(10, 0, -FAR, 0), Vector(0, 10, 0, 0)});
    ConvexPolygon plain(std::vector<Vector>{Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    expectNormals(stray, {Vector(0, -1), Vector(H, H), Vector(-1, 0)});
    EXPECT_TRUE(stray.overlaps(Vector(), Vector(2, 2)));
    EXPECT_TRUE(stray.contains(Vector(), stray, Vector()));
    EXPECT_TRUE(stray.overlaps(Vector(), stray, Vector()));
    // Stored points keep their z and w, as the hull carries them along.
    EXPECT_EQ(stray.getPoint(0).z, FAR);

    std::mt19937 random(2203);
    // Whole coordinates from -20 to 20 keep every result exact, so plain and stray polygons must
    // agree bit for bit.
    std::uniform_int_distribution<int> coordinate(-20, 20);
    auto whole = [&] { return Vector(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random))); };
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        std::vector<Vector> points;
        std::vector<Vector> strayPoints;
        for (int n = 0; n < 5; ++n) {
            points.push_back(whole());
            strayPoints.push_back(withStray(points.back(), random));
        }
        ConvexPolygon flat;
        try {
            flat.setPoints(points);
        } catch (const Engine::GameLogicException&) {
            EXPECT_THROW(ConvexPolygon{strayPoints}, Engine::GameLogicException);
            continue;
        }
        ConvexPolygon bent(strayPoints);
        ASSERT_EQ(bent.getPointCount(), flat.getPointCount());
        for (unsigned j = 0; j < flat.getPointCount(); ++j) {
            ASSERT_EQ(bent.getPoint(j).x, flat.getPoint(j).x);
            ASSERT_EQ(bent.getPoint(j).y, flat.getPoint(j).y);
            ASSERT_THAT(bent.getEdgeNormal(j), VectorEq(flat.getEdgeNormal(j)));
        }
        ASSERT_THAT(bent.getBoundingBox().getSize(), VectorEq(flat.getBoundingBox().getSize()));
        const Vector point = whole();
        const Vector strayPoint = withStray(point, random);
        const Vector position = whole();
        const Vector strayPosition = withStray(position, random);
        ASSERT_EQ(bent.overlaps(strayPosition, strayPoint), flat.overlaps(position, point));
        ASSERT_EQ(bent.contains(strayPosition, strayPoint), flat.contains(position, point));
        ASSERT_EQ(bent.getDistance(strayPosition, strayPoint), flat.getDistance(position, point));
        Vector closest = bent.getClosestInside(strayPoint);
        Vector expected = flat.getClosestInside(point);
        ASSERT_EQ(closest.x, expected.x);
        ASSERT_EQ(closest.y, expected.y);
        // Sizes from 1 to 7 and from 1 to 5 never give a zero-width box.
        const AABB box(whole(), Vector(static_cast<float>(1 + i % 7), static_cast<float>(1 + i % 5)));
        const AABB strayBox(withStray(box.getPoint(2), random), withStray(box.getSize(), random));
        ASSERT_EQ(bent.overlaps(strayPosition, strayBox), flat.overlaps(position, box));
        ASSERT_EQ(bent.contains(strayPosition, strayBox), flat.contains(position, box));
        ASSERT_EQ(bent.overlaps(strayPosition, bent, strayPoint), flat.overlaps(position, flat, point));
        ASSERT_EQ(bent.contains(strayPosition, bent, strayPoint), flat.contains(position, flat, point));
        ConvexPolygon movedFlat = flat;
        ConvexPolygon movedBent = bent;
        movedFlat.move(position);
        movedBent.move(strayPosition);
        ASSERT_THAT(movedBent.getBoundingBox().getSize(), VectorEq(movedFlat.getBoundingBox().getSize()));
        ASSERT_EQ(movedBent.overlaps(Vector(), strayPoint), movedFlat.overlaps(Vector(), point));
        ++compared;
    }
    // This guards that most random point sets were not refused and skipped, so the comparisons did
    // run.
    EXPECT_GT(compared, 2000);
}

TEST(ConvexPolygonTest, SetBoxIgnoresZAndW) {
    // A NaN, infinite or large z or w in position or size changes nothing: the box still covers x
    // 0..10 and y 0..10.
    ConvexPolygon box(Vector(0, 10, std::numeric_limits<float>::quiet_NaN(), FAR),
                      Vector(10, 10, std::numeric_limits<float>::infinity(), -FAR));
    EXPECT_TRUE(box.overlaps(Vector(), Vector(5, 5)));
    EXPECT_TRUE(box.contains(Vector(), Vector(5, 5)));
    EXPECT_TRUE(box.contains(Vector(), box, Vector()));
    EXPECT_FALSE(box.overlaps(Vector(), Vector(15, 5)));
}

// At 3e7 floats lie 2 apart: the corners round to (3e7, 0), (3e7, 0.5) and
// (3e7 + 2, 1), which turn clockwise. The move is carried out all the same.
TEST(ConvexPolygonTest, MoveCarriesOutARoundedFold) {
    ConvexPolygon thin(std::vector<Vector>{Vector(0, 0), Vector(1, 0.5f), Vector(2, 1.0000001f)});
    const std::vector<Vector> normals = {thin.getEdgeNormal(0), thin.getEdgeNormal(1), thin.getEdgeNormal(2)};
    // The folded corners are kept as given rather than refused, and the normals keep the values
    // they had before the move.
    ASSERT_NO_THROW(thin.move(Vector(3e7f, 0)));
    expectCorners(thin, {Vector(3e7f, 0), Vector(3e7f, 0.5f), Vector(3e7f + 2, 1.0000001f)});
    expectNormals(thin, normals);
    // Placed back near the origin the corners stand at (0, 0), (0, 0.5) and (2, 1.0000001).
    const Vector back(-3e7f, 0);
    // Offsetting by -3e7 brings the folded triangle back near the origin. Point and box queries
    // must then answer as for the triangle the rounded corners form.
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(thin.overlaps(back, thin.getPoint(i) + back)) << i;
    }
    EXPECT_TRUE(thin.overlaps(back, Vector(0.5f, 0.5f)));
    EXPECT_TRUE(thin.overlaps(back, Vector(1, 0.6f)));
    EXPECT_FALSE(thin.overlaps(back, Vector(0.5f, 0.7f)));
    EXPECT_FALSE(thin.overlaps(back, Vector(-0.1f, 0.25f)));
    EXPECT_TRUE(thin.contains(back, thin, back));
    EXPECT_TRUE(thin.overlaps(back, thin, back));
    EXPECT_TRUE(thin.overlaps(back, AABB(Vector(0.25f, 0.5f), Vector(0.5f, 0.1f))));
    EXPECT_TRUE(thin.contains(back, AABB(Vector(0.5f, 0.5f), Vector(0.25f, 0.1f))));
    EXPECT_FALSE(thin.contains(back, AABB(Vector(0.5f, 0.5f), Vector(0.25f, 0.125f))));
    EXPECT_FALSE(thin.overlaps(back, AABB(Vector(-1, 2), Vector(0.5f, 0.5f))));
    // Only a width or height of 0 is refused: here every corner rounds to one x.
    ConvexPolygon narrow(std::vector<Vector>{Vector(0, 0), Vector(0.5f, 1), Vector(0, 2)});
    EXPECT_EQ(thrownMessage<Engine::GameLogicException>([&] { narrow.move(Vector(3e7f, 0)); }),
              "Invalid polygon size: [    0.0000     2.0000     0.0000     0.0000] (points overlap?)");
    expectCorners(narrow, {Vector(0, 0), Vector(0.5f, 1), Vector(0, 2)});
}

namespace {

void expectHull(const ConvexPolygon& polygon, const std::vector<Vector>& corners) {
    // getHull exposes the hull's corner list and its least and greatest x and y.
    const std::vector<Vector>& hull = polygon.getHull().corners;
    ASSERT_EQ(hull.size(), corners.size());
    for (unsigned i = 0; i < corners.size(); ++i) {
        EXPECT_THAT(hull[i], VectorEq(corners[i])) << "hull corner " << i;
    }
}

} // namespace

TEST(ConvexPolygonTest, TheHullFollowsTheCorners) {
    // A box winds clockwise; its hull counter-clockwise.
    ConvexPolygon box(Vector(10, 20), Vector(128, 128));
    // The box's hull runs counter-clockwise from its bottom-left corner, the reverse of getPoint's
    // order, and its min and max come from the same corners.
    expectHull(box, {Vector(10, -108), Vector(138, -108), Vector(138, 20), Vector(10, 20)});
    EXPECT_EQ(box.getHull().minX, 10);
    EXPECT_EQ(box.getHull().maxX, 138);
    EXPECT_EQ(box.getHull().minY, -108);
    EXPECT_EQ(box.getHull().maxY, 20);
    // Boxes of zero width or height give hulls of one or two points rather than an error.
    expectHull(ConvexPolygon(Vector(1, 2), Vector(0, 0)), {Vector(1, 2)});
    expectHull(ConvexPolygon(Vector(1, 2), Vector(0, 5)), {Vector(1, 2), Vector(1, -3)});
    expectHull(ConvexPolygon(Vector(1, 2), Vector(5, 0)), {Vector(1, 2), Vector(6, 2)});
    // The first point carries z 7 and w 8, yet its hull corner compares equal to Vector(0, 0).
    ConvexPolygon triangle(std::vector<Vector>{Vector(0, 0, 7, 8), Vector(10, 0), Vector(0, 10)});
    // x and y only.
    expectHull(triangle, {Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    triangle.move(Vector(5, 5));
    expectHull(triangle, {Vector(5, 5), Vector(15, 5), Vector(5, 15)});
    // A refused move leaves the hull as it was, and clear empties it.
    EXPECT_THROW(triangle.move(Vector(3.4e38f, 0)), Engine::GameLogicException);
    expectHull(triangle, {Vector(5, 5), Vector(15, 5), Vector(5, 15)});
    ConvexPolygon copy(triangle);
    triangle.clear();
    EXPECT_TRUE(triangle.getHull().corners.empty());
    EXPECT_EQ(copy.getHull().corners.size(), 3u);
}

// The rounded fold of a thin triangle: the points keep their order and the
// normals stay, while the hull holds the same corners counter-clockwise.
TEST(ConvexPolygonTest, AFoldedPolygonKeepsItsPointsAndGetsAHull) {
    ConvexPolygon thin(std::vector<Vector>{Vector(0, 0), Vector(1, 0.5f), Vector(2, 1.0000001f)});
    const std::vector<Vector> normals = {thin.getEdgeNormal(0), thin.getEdgeNormal(1), thin.getEdgeNormal(2)};
    thin.move(Vector(3e7f, 0));
    expectCorners(thin, {Vector(3e7f, 0), Vector(3e7f, 0.5f), Vector(3e7f + 2, 1.0000001f)});
    expectNormals(thin, normals);
    // The hull lists the same three rounded corners in reverse, giving counter-clockwise order.
    expectHull(thin, {Vector(3e7f + 2, 1.0000001f), Vector(3e7f, 0.5f), Vector(3e7f, 0)});
    // Laid flat: every corner rounds onto one slanted line.
    ConvexPolygon flat(std::vector<Vector>{Vector(0, 0), Vector(8, 8.5f), Vector(16, 16)});
    // At 1e8 floats lie 8 apart, so 1e8 + 8.5 rounds to 1e8 + 8 and all three corners fall on one
    // line. Width and height stay 16, so the move goes ahead: the corners keep their order and the
    // hull keeps only the two ends.
    flat.move(Vector(1e8f, 1e8f));
    expectCorners(flat, {Vector(1e8f, 1e8f), Vector(1e8f + 16, 1e8f + 16), Vector(1e8f + 8, 1e8f + 8)});
    expectHull(flat, {Vector(1e8f, 1e8f), Vector(1e8f + 16, 1e8f + 16)});
}
