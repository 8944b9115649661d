#include "engine/math/algorithms.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace Engine::Math;
using TestSupport::VectorEq;
using TestSupport::VectorNear;

namespace {

template <typename T>
std::vector<TVector<T>> points2d(std::initializer_list<std::pair<T, T>> xy) {
    std::vector<TVector<T>> result;
    for (const auto& p : xy) {
        result.push_back(TVector<T>(p.first, p.second, 0, 0));
    }
    return result;
}

template <typename T>
void expectPoints(const std::vector<TVector<T>>& actual, const std::vector<TVector<T>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_THAT(actual[i], VectorEq(expected[i])) << "point " << i;
    }
}

template <typename T>
double cross(const TVector<T>& o, const TVector<T>& a, const TVector<T>& b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

template <typename T>
bool samePoint(const TVector<T>& a, const TVector<T>& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Checks what every caller relies on: corners from the input, each once,
// strictly convex and counter-clockwise, with every input point inside or on it.
template <typename T>
void expectValidHull(const std::vector<TVector<T>>& in, const std::vector<TVector<T>>& hull) {
    ASSERT_FALSE(hull.empty());
    ASSERT_LE(hull.size(), in.size());
    for (std::size_t i = 0; i < hull.size(); ++i) {
        bool fromInput = false;
        for (const TVector<T>& p : in) {
            fromInput = fromInput || samePoint(p, hull[i]);
        }
        ASSERT_TRUE(fromInput) << "corner " << i << " is not an input point";
        for (std::size_t j = i + 1; j < hull.size(); ++j) {
            ASSERT_FALSE(samePoint(hull[i], hull[j])) << "corners " << i << " and " << j << " repeat";
        }
    }
    if (hull.size() < 3) {
        return;
    }
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const TVector<T>& a = hull[i];
        const TVector<T>& b = hull[(i + 1) % hull.size()];
        const TVector<T>& c = hull[(i + 2) % hull.size()];
        ASSERT_GT(cross(a, b, c), 0.0) << "corner " << (i + 1) % hull.size() << " is no left turn";
        for (const TVector<T>& p : in) {
            ASSERT_GE(cross(a, b, p), 0.0) << "a point lies outside edge " << i;
        }
    }
}

// Runs the hull under a time limit; a walk that never ends fails the test.
template <typename T>
std::vector<TVector<T>> hullWithinLimit(const std::vector<TVector<T>>& in) {
    auto input = std::make_shared<const std::vector<TVector<T>>>(in);
    auto output = std::make_shared<std::vector<TVector<T>>>();
    bool finished = TestSupport::finishesWithin(std::chrono::seconds(5), [input, output]() {
        convexHull(*input, *output);
    });
    EXPECT_TRUE(finished) << "the hull walk does not end";
    return finished ? *output : std::vector<TVector<T>>();
}

} // namespace

TEST(ConvexHullTest, ListsCornersCounterClockwiseFromFirstLeastX) {
    struct Case {
        const char* name;
        std::vector<Vector> in;
        std::vector<Vector> expected;
    };
    const Case cases[] = {
        {"square with an inner point", points2d<float>({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 6}}),
         points2d<float>({{0, 0}, {10, 0}, {10, 10}, {0, 10}})},
        {"start is the first point of least x", points2d<float>({{3, 6}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}),
         points2d<float>({{0, 10}, {0, 0}, {10, 0}, {10, 10}})},
        {"clockwise triangle", points2d<float>({{0, 0}, {0, 10}, {10, 0}}), points2d<float>({{0, 0}, {10, 0}, {0, 10}})},
        {"repeated corners", points2d<float>({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {0, 10}, {0, 10}, {0, 0}}),
         points2d<float>({{0, 0}, {10, 0}, {0, 10}})},
        {"points on the edges", points2d<float>({{0, 0}, {5, 0}, {10, 0}, {5, 5}, {0, 10}, {0, 5}}),
         points2d<float>({{0, 0}, {10, 0}, {0, 10}})},
        // The first point of least x lies between two others: the walk starts at a corner.
        {"first least x inside an edge", points2d<float>({{0, 5}, {0, 0}, {0, 10}, {10, 5}}),
         points2d<float>({{0, 0}, {10, 5}, {0, 10}})},
        {"three in a line", points2d<float>({{0, 0}, {5, 5}, {10, 10}}), points2d<float>({{0, 0}, {10, 10}})},
        {"vertical line", points2d<float>({{0, 3}, {0, 1}, {0, 2}, {0, 1}}), points2d<float>({{0, 3}, {0, 1}})},
        {"all equal", points2d<float>({{5, 5}, {5, 5}, {5, 5}}), points2d<float>({{5, 5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vector> out = hullWithinLimit(c.in);
        expectPoints(out, c.expected);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ConvexHullTest, AppendsToOutAndCarriesZAndW) {
    std::vector<Vector> in = {Vector(0, 0, 1, 2), Vector(10, 0, 3, 4), Vector(10, 10, 5, 6), Vector(0, 10, 7, 8)};
    std::vector<Vector> out = {Vector(99, 99)};
    EXPECT_TRUE(convexHull(in, out));
    ASSERT_EQ(out.size(), 5u);
    EXPECT_THAT(out[0], VectorEq(Vector(99, 99)));
    EXPECT_THAT(out[1], VectorEq(Vector(0, 0, 1, 2)));
    EXPECT_THAT(out[3], VectorEq(Vector(10, 10, 5, 6)));
}

TEST(ConvexHullTest, UpToTwoPointsReplaceOut) {
    std::vector<Vector> out = {Vector(99, 99)};
    std::vector<Vector> two = {Vector(5, 1), Vector(2, 3)};
    EXPECT_TRUE(convexHull(two, out));
    expectPoints(out, two);
    std::vector<Vector> none;
    EXPECT_TRUE(convexHull(none, out));
    EXPECT_TRUE(out.empty());
}

TEST(ConvexHullTest, IntAndDoubleForms) {
    std::vector<TVector<int>> out;
    convexHull(points2d<int>({{3, 6}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {5, 0}}), out);
    expectPoints(out, points2d<int>({{0, 10}, {0, 0}, {10, 0}, {10, 10}}));
    std::vector<TVector<double>> outD;
    convexHull(points2d<double>({{0.5, 0.5}, {2, 0}, {1, 3}}), outD);
    expectPoints(outD, points2d<double>({{0.5, 0.5}, {2, 0}, {1, 3}}));
}

TEST(ConvexHullTest, GridsWithDuplicatesAndLinesEndAndAreValid) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> coordinate(0, 4);
    std::uniform_int_distribution<int> count(3, 40);
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        std::vector<TVector<int>> in;
        int n = count(random);
        for (int k = 0; k < n; ++k) {
            // Every fourth set lies on one line through the grid.
            int a = coordinate(random);
            in.push_back(i % 4 == 0 ? TVector<int>(a, 2 * a, 0, 0) : TVector<int>(a, coordinate(random), 0, 0));
        }
        std::vector<TVector<int>> hull = hullWithinLimit(in);
        expectValidHull(in, hull);
        if (i % 4 == 0) {
            EXPECT_LE(hull.size(), 2u);
        }
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ConvexHullTest, RandomFloatPointsGiveValidHulls) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        std::vector<Vector> in;
        for (int k = 0; k < 3 + i % 50; ++k) {
            in.push_back(Vector(coordinate(random), coordinate(random)));
        }
        std::vector<Vector> hull = hullWithinLimit(in);
        expectValidHull(in, hull);
        if (HasFailure()) {
            return;
        }
        // The walk starts at the first point of least x.
        std::size_t first = 0;
        for (std::size_t k = 1; k < in.size(); ++k) {
            first = in[k].x < in[first].x ? k : first;
        }
        EXPECT_THAT(hull[0], VectorEq(in[first]));
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ClosestPointToLineSegmentTest, ClampsToTheSegment) {
    struct Case {
        const char* name;
        Vector p;
        Vector expected;
    };
    const Case cases[] = {
        {"above the middle", Vector(5, 5), Vector(5, 0)},
        {"before the start", Vector(-3, 2), Vector(0, 0)},
        {"past the end", Vector(12, -1), Vector(10, 0)},
        {"on the segment", Vector(2.5f, 0), Vector(2.5f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(closestPointToLineSegment(c.p, Vector(0, 0), Vector(10, 0)), VectorNear(c.expected, 1e-6));
    }
    EXPECT_THAT(closestPointToLineSegment(Vector(0, 10), Vector(0, 0), Vector(10, 10)), VectorNear(Vector(5, 5), 1e-6));
}

TEST(ClosestPointToLineSegmentTest, IntFormGivesAnEnd) {
    TVector<int> a(0, 0, 0, 0);
    TVector<int> b(10, 0, 0, 0);
    EXPECT_THAT(closestPointToLineSegment(TVector<int>(5, 5, 0, 0), a, b), VectorEq(a));
    EXPECT_THAT(closestPointToLineSegment(TVector<int>(10, 3, 0, 0), a, b), VectorEq(b));
    EXPECT_THAT(closestPointToLineSegment(TVector<double>(5, 5, 0, 0), TVector<double>(0, 0, 0, 0),
                                          TVector<double>(10, 0, 0, 0)),
                VectorEq(TVector<double>(5, 0, 0, 0)));
}

TEST(ClosestPointToLineSegmentTest, ZeroLengthSegmentGivesItsPoint) {
    EXPECT_THAT(closestPointToLineSegment(Vector(5, 5), Vector(1, 2), Vector(1, 2)), VectorEq(Vector(1, 2)));
}

namespace {

// The engine's start rule: the first input point of least x that is the
// lowest or the highest of those at the least x.
Vector expectedStart(const std::vector<Vector>& in) {
    float minX = in[0].x;
    for (const Vector& p : in) {
        minX = std::min(minX, p.x);
    }
    float minY = std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    for (const Vector& p : in) {
        if (p.x == minX) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    for (const Vector& p : in) {
        if (p.x == minX && (p.y == minY || p.y == maxY)) {
            return p;
        }
    }
    return in[0];
}

// The hull must list the exact hull's corners, each once, counter-clockwise,
// from the start rule's point.
void expectExactHull(const std::vector<Vector>& in, const std::vector<Vector>& hull) {
    std::vector<Vector> reference = TestSupport::referenceHull(in);
    ASSERT_EQ(hull.size(), reference.size());
    Vector start = expectedStart(in);
    ASSERT_TRUE(hull[0].x == start.x && hull[0].y == start.y);
    std::size_t offset = 0;
    while (offset < reference.size() && !(reference[offset].x == start.x && reference[offset].y == start.y)) {
        ++offset;
    }
    ASSERT_LT(offset, reference.size()) << "the start is no corner";
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Vector& expected = reference[(offset + i) % reference.size()];
        ASSERT_TRUE(hull[i].x == expected.x && hull[i].y == expected.y) << "corner " << i;
    }
}

} // namespace

TEST(ConvexHullTest, AgreesWithTheExactHullOverHostileInput) {
    std::mt19937 random(1701);
    for (const TestSupport::PointFamilyCase& family : TestSupport::hostileFamilies()) {
        SCOPED_TRACE(family.name);
        for (int i = 0; i < 2000; ++i) {
            std::vector<Vector> in = TestSupport::hostilePoints(random, family);
            std::vector<Vector> hull;
            convexHull(in, hull);
            expectExactHull(in, hull);
            if (HasFailure()) {
                ADD_FAILURE() << "set " << i << ": " << ::testing::PrintToString(in);
                return;
            }
        }
    }
}

TEST(ConvexHullTest, NearlyCollinearCasesKeepEveryCornerOnce) {
    struct Case {
        const char* name;
        std::vector<Vector> in;
        std::size_t corners;
    };
    const Case cases[] = {
        {"whole numbers near a line",
         points2d<float>({{-31103, -72573}, {-66027, -154062}, {-39873, -93037}, {33174, 77406}, {71836, 167616},
                          {13070, 30495}, {-32027, -74729}, {82011, 191358}}),
         7},
        // Products near 1e-60 underflow float but the turn is still exact.
        {"tiny triangle", points2d<float>({{0, 0}, {1e-30f, 0}, {0, 1e-30f}}), 3},
        {"denormal triangle", points2d<float>({{0, 0}, {1e-44f, 0}, {0, 1e-44f}}), 3},
        {"huge triangle", points2d<float>({{-3e38f, -3e38f}, {3e38f, -3e38f}, {0, 3e38f}}), 3},
        {"huge points in line", points2d<float>({{-3e38f, -3e38f}, {0, 0}, {3e38f, 3e38f}}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vector> hull;
        convexHull(c.in, hull);
        EXPECT_EQ(hull.size(), c.corners);
        expectExactHull(c.in, hull);
    }
}

// Points equal in x and y are one point of the plane, whatever their z and w.
TEST(ConvexHullTest, ComparesInThePlaneOnly) {
    std::vector<Vector> in = {Vector(0, 0, 0, 0), Vector(10, 0, 0, 0), Vector(0, 10, 0, 0), Vector(0, 0, 5, 0),
                              Vector(10, 0, 0, 3)};
    std::vector<Vector> hull;
    convexHull(in, hull);
    expectPoints(hull, {Vector(0, 0, 0, 0), Vector(10, 0, 0, 0), Vector(0, 10, 0, 0)});
}
