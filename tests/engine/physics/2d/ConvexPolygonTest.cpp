#include "engine/physics/2d/ConvexPolygon.h"

#include "engine/core/Exception.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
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
    try {
        action();
    } catch (const E& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "nothing was thrown";
    return "";
}

void expectCorners(const ConvexPolygon& polygon, const std::vector<Vector>& corners) {
    ASSERT_EQ(polygon.getPointCount(), corners.size());
    for (unsigned i = 0; i < corners.size(); ++i) {
        EXPECT_THAT(polygon.getPoint(i), VectorEq(corners[i])) << "corner " << i;
    }
}

void expectNormals(const ConvexPolygon& polygon, const std::vector<Vector>& normals) {
    ASSERT_EQ(polygon.getPointCount(), normals.size());
    for (unsigned i = 0; i < normals.size(); ++i) {
        EXPECT_THAT(polygon.getEdgeNormal(i), VectorNear(normals[i], 1e-6)) << "normal " << i;
    }
}

const std::string MINUS_ONE_FIVE = "[   -1.0000     5.0000     0.0000     0.0000]";
const float H = 0.70710677f;

} // namespace

TEST(ConvexPolygonTest, SetBoxHangsDownFromTheTopLeftCorner) {
    ConvexPolygon box(Vector(10, 20), Vector(128, 128));
    expectCorners(box, {Vector(10, 20), Vector(138, 20), Vector(138, -108), Vector(10, -108)});
    expectNormals(box, {Vector(0, 1), Vector(1, 0), Vector(0, -1), Vector(-1, 0)});
    AABB bounds = box.getBoundingBox();
    EXPECT_THAT(bounds.getSize(), VectorEq(Vector(128, 128)));
    EXPECT_THAT(bounds.getPoint(2), VectorEq(Vector(10, 20)));
    EXPECT_THAT(bounds.getExtentMin(), VectorEq(Vector(10, -108)));
    EXPECT_THAT(bounds.getExtentMax(), VectorEq(Vector(138, 20)));
}

TEST(ConvexPolygonTest, SetBoxChecksTheSize) {
    EXPECT_NO_THROW(ConvexPolygon(Vector(0, 0), Vector(0, 5)));
    EXPECT_EQ(thrownMessage<Engine::GameLogicException>([] { ConvexPolygon(Vector(0, 0), Vector(-1, 5)); }),
              "Invalid AABB dimension: " + MINUS_ONE_FIVE);
    ConvexPolygon kept(Vector(1, 1), Vector(2, 2));
    EXPECT_THROW(kept.setBox(Vector(0, 0), Vector(3, -1)), Engine::GameLogicException);
    expectCorners(kept, {Vector(1, 1), Vector(3, 1), Vector(3, -1), Vector(1, -1)});
}

TEST(ConvexPolygonTest, SetPointsBuildsTheHullWithOutwardNormals) {
    ConvexPolygon triangle(std::vector<Vector>{Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    expectCorners(triangle, {Vector(0, 0), Vector(10, 0), Vector(0, 10)});
    expectNormals(triangle, {Vector(0, -1), Vector(H, H), Vector(-1, 0)});
    // Points given clockwise, with an inner one, come out counter-clockwise.
    ConvexPolygon square(std::vector<Vector>{Vector(0, 10), Vector(10, 10), Vector(5, 5), Vector(10, 0), Vector(0, 0)});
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
        EXPECT_EQ(thrownMessage<Engine::GameLogicException>([&] { ConvexPolygon polygon(c.text); }),
                  "Unknown shape definition: \"" + c.text + "\"");
    }
    // Found, but the values are refused by setBox and setPoints.
    EXPECT_EQ(thrownMessage<Engine::GameLogicException>([] { ConvexPolygon polygon("box;-1,5"); }),
              "Invalid AABB dimension: " + MINUS_ONE_FIVE);
    EXPECT_THROW(ConvexPolygon("polygon;0,0;5,5;10,10"), Engine::GameLogicException);
}

TEST(ConvexPolygonTest, VeryLongDefinitionsAreRead) {
    std::string text = "polygon";
    for (int i = 0; i < 20000; ++i) {
        int x = i - 10000;
        text += ";" + std::to_string(x) + "," + std::to_string(x * x / 100);
    }
    ASSERT_GT(text.size(), 200000u);
    EXPECT_TRUE(ConvexPolygon::isValidShapeDefinition(text));
    ConvexPolygon polygon(std::string(60000, ' ') + "polygon;0,0;10,0;0,10" + std::string(60000, ';'));
    EXPECT_EQ(polygon.getPointCount(), 3u);
    EXPECT_FALSE(ConvexPolygon::isValidShapeDefinition(std::string(100000, '1') + "box;1," + std::string(100000, ' ')));
    EXPECT_TRUE(ConvexPolygon::isValidShapeDefinition("box" + std::string(100000, ' ') + ";1,1"));
}

TEST(ConvexPolygonTest, WritesDefinitions) {
    EXPECT_EQ(ConvexPolygon().getShapeDefinition(), "");
    EXPECT_EQ(ConvexPolygon(Vector(0, 0), Vector(128, 128)).getShapeDefinition(),
              "polygon;0,0;128,0;128,-128;0,-128;");
    ConvexPolygon odd(std::vector<Vector>{Vector(-0.5f, 0), Vector(1000000, 0), Vector(0, 0.0001f)});
    EXPECT_EQ(odd.getShapeDefinition(), "polygon;-0.5,0;1e+06,0;0,0.0001;");
    // Read back, the box keeps its corners, starting from the first of least x.
    ConvexPolygon box(Vector(0, 0), Vector(128, 128));
    ConvexPolygon readBack(box.getShapeDefinition());
    expectCorners(readBack, {Vector(0, 0), Vector(0, -128), Vector(128, -128), Vector(128, 0)});
}

TEST(ConvexPolygonTest, SupportTakesTheEarliestOnTies) {
    ConvexPolygon box(Vector(0, 0), Vector(128, 128));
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
    ConvexPolygon flat(Vector(0, 0), Vector(0, 5));
    EXPECT_THROW(flat.move(Vector(1, 1)), Engine::GameLogicException);
}

TEST(ConvexPolygonTest, ClearAndCopy) {
    ConvexPolygon box(Vector(1, 2), Vector(3, 4));
    ConvexPolygon copy(box);
    box.clear();
    EXPECT_EQ(box.getPointCount(), 0u);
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
    const Vector at(100, 300);
    EXPECT_TRUE(box.contains(at, Vector(228, 172)));
    EXPECT_FALSE(box.contains(at, Vector(229, 200)));
    EXPECT_TRUE(box.overlaps(at, Vector(164, 236)));
    EXPECT_FALSE(box.overlaps(at, Vector(99, 236)));
    EXPECT_FLOAT_EQ(box.getDistance(at, Vector(110, 236)), 10.0f);
    ConvexPolygon small(Vector(0, 0), Vector(10, 10));
    EXPECT_TRUE(box.contains(at, small, Vector(150, 250)));
    EXPECT_FALSE(box.contains(at, small, Vector(225, 250)));
    EXPECT_TRUE(box.overlaps(at, small, Vector(225, 250)));
    EXPECT_FALSE(box.overlaps(at, small, Vector(228, 250)));
    EXPECT_TRUE(box.contains(at, AABB(Vector(150, 250), Vector(10, 10))));
    EXPECT_TRUE(box.overlaps(at, AABB(Vector(220, 250), Vector(10, 10))));
    EXPECT_FALSE(box.overlaps(at, AABB(Vector(228, 250), Vector(10, 10))));
}

TEST(ConvexPolygonTest, NearlyCollinearTextGivesEveryTrueCornerOnce) {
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
    const Case cases[] = {
        {"tiny", {Vector(0, 0), Vector(1e-30f, 0), Vector(0, 1e-30f)}, Vector(1e-30f, 1e-30f),
         Vector(2e-31f, 2e-31f)},
        {"huge", {Vector(0, 0), Vector(1e20f, 0), Vector(0, 1e20f)}, Vector(1e20f, 1e20f), Vector(2e19f, 2e19f)},
        {"edge of float", {Vector(-3e38f, -3e38f), Vector(3e38f, -3e38f), Vector(-3e38f, 3e38f)},
         Vector(3e38f, 3e38f), Vector(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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

// Rounding the moved corners of a thin polygon would fold it: the move is refused.
TEST(ConvexPolygonTest, MoveThatFoldsThePolygonIsRefused) {
    ConvexPolygon thin(std::vector<Vector>{Vector(0, 0), Vector(1, 0.5f), Vector(2, 1.0000001f)});
    ConvexPolygon before = thin;
    // At 3e7 the corners round to (3e7, 0), (3e7, 0.5), (3e7 + 2, 1): a clockwise turn.
    EXPECT_THROW(thin.move(Vector(3e7f, 0)), Engine::GameLogicException);
    for (unsigned i = 0; i < thin.getPointCount(); ++i) {
        EXPECT_THAT(thin.getPoint(i), VectorEq(before.getPoint(i)));
    }
}
