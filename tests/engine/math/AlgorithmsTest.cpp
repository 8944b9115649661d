#include "engine/math/algorithms.h"

#include "engine/physics/2d/ConvexPolygon.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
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

// Stops only a run that hangs: slowness alone is left to the ratios below.
constexpr std::chrono::seconds HANG_LIMIT(300);

// Runs the hull under a watchdog that only stops a walk that never ends: its
// limit is far past any run of a busy machine, and below the runner's own.
template <typename T>
std::vector<TVector<T>> hullWithinLimit(const std::vector<TVector<T>>& in) {
    auto input = std::make_shared<const std::vector<TVector<T>>>(in);
    auto output = std::make_shared<std::vector<TVector<T>>>();
    bool finished = TestSupport::finishesWithin(HANG_LIMIT, [input, output]() {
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

namespace {

// Units that place a small lattice of whole numbers among ordinary values,
// among the smallest subnormals, or near the top of the type's range (powers
// of two, so that points in line on the lattice stay exactly in line).
template <typename T>
struct Units {
    static T ordinary() { return 1; }
    static T tiny() { return std::is_integral<T>::value ? T(1) : std::numeric_limits<T>::denorm_min(); }
    static T huge() {
        if constexpr (std::is_integral<T>::value) {
            return T(1) << 22;
        } else {
            return std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 14);
        }
    }
};

template <typename T>
T onLattice(long long k, T unit) {
    return static_cast<T>(k) * unit;
}

// Each point carries its input position in z and w, so that a comparison
// sees which of several equal points was listed.
template <typename T>
void tagPositions(std::vector<TVector<T>>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].z = static_cast<T>(i);
        points[i].w = static_cast<T>(points.size() - i);
    }
}

// The edge directions of a small lattice polygon: primitive vectors in order
// of angle, so that consecutive edges never run in line.
std::vector<std::pair<int, int>> primitiveDirections(int radius) {
    std::vector<std::pair<int, int>> directions;
    for (int a = -radius; a <= radius; ++a) {
        for (int b = -radius; b <= radius; ++b) {
            if ((a != 0 || b != 0) && a * a + b * b <= radius * radius && std::gcd(a, b) == 1) {
                directions.push_back({a, b});
            }
        }
    }
    auto half = [](const std::pair<int, int>& v) { return v.second > 0 || (v.second == 0 && v.first > 0) ? 0 : 1; };
    std::sort(directions.begin(), directions.end(), [&half](const std::pair<int, int>& p, const std::pair<int, int>& q) {
        if (half(p) != half(q)) {
            return half(p) < half(q);
        }
        return static_cast<long long>(p.first) * q.second - static_cast<long long>(p.second) * q.first > 0;
    });
    return directions;
}

// A convex lattice polygon with every point a corner, walked in angle order
// by steps of stride times each direction, centred on the origin.
std::vector<std::pair<long long, long long>> latticePolygon(int radius, long long stride) {
    std::vector<std::pair<long long, long long>> corners;
    long long x = 0;
    long long y = 0;
    long long minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const std::pair<int, int>& d : primitiveDirections(radius)) {
        x += stride * d.first;
        y += stride * d.second;
        corners.push_back({x, y});
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    for (std::pair<long long, long long>& c : corners) {
        c.first -= (minX + maxX) / 2;
        c.second -= (minY + maxY) / 2;
    }
    return corners;
}

template <typename T>
using PointSetMaker = std::vector<TVector<T>> (*)(std::mt19937&, T unit);

// 3 to 30 points on a 5 x 5 lattice: repeats, runs in line, corners in line.
template <typename T>
std::vector<TVector<T>> latticeWithRepeats(std::mt19937& random, T unit) {
    std::uniform_int_distribution<int> k(-2, 2);
    int count = std::uniform_int_distribution<int>(3, 30)(random);
    std::vector<TVector<T>> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(TVector<T>(onLattice<T>(k(random), unit), onLattice<T>(k(random), unit), 0, 0));
    }
    return points;
}

// Points on one line, a few of them pushed one lattice step off it.
template <typename T>
std::vector<TVector<T>> runsInLine(std::mt19937& random, T unit) {
    std::uniform_int_distribution<int> small(-3, 3);
    int dx = small(random);
    int dy = small(random);
    int count = std::uniform_int_distribution<int>(3, 20)(random);
    bool offTheLine = random() % 2 == 0;
    std::vector<TVector<T>> points;
    for (int i = 0; i < count; ++i) {
        int t = small(random);
        int off = offTheLine && random() % 5 == 0 ? small(random) % 2 : 0;
        points.push_back(TVector<T>(onLattice<T>(t * dx + off, unit), onLattice<T>(t * dy, unit), 0, 0));
    }
    return points;
}

// Every point a corner (with stride 2 the middle of each edge is a lattice
// point, which is added now and then), shuffled, some corners given twice.
template <typename T>
std::vector<TVector<T>> allOnTheHull(std::mt19937& random, T unit) {
    std::vector<std::pair<long long, long long>> corners = latticePolygon(2 + random() % 3, 2);
    std::vector<TVector<T>> points;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::pair<long long, long long>& c = corners[i];
        const std::pair<long long, long long>& n = corners[(i + 1) % corners.size()];
        points.push_back(TVector<T>(onLattice<T>(c.first, unit), onLattice<T>(c.second, unit), 0, 0));
        if (random() % 4 == 0) {
            points.push_back(points.back());
        }
        if (random() % 4 == 0) {
            points.push_back(TVector<T>(onLattice<T>((c.first + n.first) / 2, unit),
                                        onLattice<T>((c.second + n.second) / 2, unit), 0, 0));
        }
    }
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

// Zero, the lattice unit, one, and the largest values of the type with their
// neighbours, mixed in one set.
template <typename T>
std::vector<TVector<T>> mixedMagnitudes(std::mt19937& random, T unit) {
    const T top = std::numeric_limits<T>::max();
    T below = top - 1;
    if constexpr (!std::is_integral<T>::value) {
        below = std::nextafter(top, T(0));
    }
    const T values[] = {0, unit, T(3) * unit, 1, 3, top, below, T(-unit), T(-1), T(-top), T(-below)};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
    int count = std::uniform_int_distribution<int>(3, 12)(random);
    std::vector<TVector<T>> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(TVector<T>(values[pick(random)], values[pick(random)], 0, 0));
    }
    return points;
}

// Points rounded onto a line through random places of the unit's scale.
template <typename T>
std::vector<TVector<T>> nearALine(std::mt19937& random, T unit) {
    std::uniform_real_distribution<double> spread(-64, 64);
    double slope = spread(random) / 16;
    double offset = spread(random);
    int count = std::uniform_int_distribution<int>(3, 12)(random);
    std::vector<TVector<T>> points;
    for (int i = 0; i < count; ++i) {
        double x = spread(random);
        points.push_back(TVector<T>(static_cast<T>(x * unit), static_cast<T>((slope * x + offset) * unit), 0, 0));
    }
    return points;
}

template <typename T>
class ConvexHullAgainstGiftWrapTest : public ::testing::Test {};

using HullTypes = ::testing::Types<float, int, double>;
TYPED_TEST_SUITE(ConvexHullAgainstGiftWrapTest, HullTypes);

} // namespace

// The fast hull must list what the quadratic walk lists: the same corners, the
// same one of repeated points, the same start, for every finite input.
TYPED_TEST(ConvexHullAgainstGiftWrapTest, ListsExactlyWhatTheWalkLists) {
    using T = TypeParam;
    struct Case {
        const char* name;
        PointSetMaker<T> make;
        T unit;
    };
    const Case cases[] = {
        {"lattice with repeats", latticeWithRepeats<T>, Units<T>::ordinary()},
        {"subnormal lattice with repeats", latticeWithRepeats<T>, Units<T>::tiny()},
        {"huge lattice with repeats", latticeWithRepeats<T>, Units<T>::huge()},
        {"runs in line", runsInLine<T>, Units<T>::ordinary()},
        {"subnormal runs in line", runsInLine<T>, Units<T>::tiny()},
        {"huge runs in line", runsInLine<T>, Units<T>::huge()},
        {"all on the hull", allOnTheHull<T>, Units<T>::ordinary()},
        {"subnormal, all on the hull", allOnTheHull<T>, Units<T>::tiny()},
        {"huge, all on the hull", allOnTheHull<T>, Units<T>::huge()},
        {"mixed magnitudes", mixedMagnitudes<T>, Units<T>::tiny()},
        {"near a line", nearALine<T>, Units<T>::ordinary()},
        {"huge, near a line", nearALine<T>, Units<T>::huge()},
    };
    std::mt19937 random(4099);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 1500; ++i) {
            std::vector<TVector<T>> in = c.make(random, c.unit);
            tagPositions(in);
            std::vector<TVector<T>> hull;
            convexHull(in, hull);
            expectPoints(hull, TestSupport::giftWrapHull(in));
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "set " << i << ": " << ::testing::PrintToString(in);
                return;
            }
        }
    }
}

// Input that is not finite has no hull to match, but the call must end and
// list only input points, each at most once.
TEST(ConvexHullTest, NonFiniteInputEndsWithInputPoints) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0, 1, 10, -inf, inf, nan};
    std::mt19937 random(31);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        std::vector<Vector> in;
        for (int k = 0; k < 3 + i % 10; ++k) {
            in.push_back(Vector(values[pick(random)], values[pick(random)], 0, 0));
        }
        tagPositions(in);
        std::vector<Vector> hull = hullWithinLimit(in);
        ASSERT_LE(hull.size(), in.size());
        for (std::size_t k = 0; k < hull.size(); ++k) {
            std::size_t position = static_cast<std::size_t>(hull[k].z);
            ASSERT_LT(position, in.size());
            EXPECT_THAT(hull[k], VectorEq(in[position]));
            for (std::size_t j = k + 1; j < hull.size(); ++j) {
                ASSERT_NE(hull[k].z, hull[j].z) << "a point is listed twice";
            }
        }
    }
}

// Products of the coordinates of these squares leave the range of double; the
// hull still finds the four corners and passes over the centre.
TEST(ConvexHullTest, DoubleSquaresAtTheEdgesOfTheRange) {
    const double top = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* name;
        double low;
        double side;
    };
    const Case cases[] = {
        {"side 1e-170", 0, 1e-170},
        {"side 1e200", 0, 1e200},
        {"side of two subnormal steps", 0, 2 * tiny},
        {"side 2^-1060, among the subnormals", 0, 0x1p-1060},
        {"the largest square", -top, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double high = c.low == -top ? top : c.low + c.side;
        double middle = c.low == -top ? 0 : c.low + c.side / 2;
        std::vector<TVector<double>> in = {TVector<double>(high, high, 0, 0), TVector<double>(middle, middle, 0, 0),
                                           TVector<double>(c.low, c.low, 0, 0), TVector<double>(high, c.low, 0, 0),
                                           TVector<double>(c.low, high, 0, 0)};
        std::vector<TVector<double>> hull;
        convexHull(in, hull);
        expectPoints(hull, {in[2], in[3], in[0], in[4]});
    }
}

namespace {

// A shuffled convex lattice polygon of about count corners, all of them on
// the hull, within float's whole numbers (under 2^24) up to 200,000 corners.
std::vector<Vector> shuffledConvexPolygon(std::size_t count) {
    // About 1.9 r^2 primitive directions lie within radius r.
    int radius = static_cast<int>(std::sqrt(static_cast<double>(count) / 2));
    while (primitiveDirections(radius).size() < count) {
        radius += 1 + radius / 16;
    }
    std::vector<Vector> points;
    for (const std::pair<long long, long long>& c : latticePolygon(radius, 1)) {
        points.push_back(Vector(static_cast<float>(c.first), static_cast<float>(c.second), 0, 0));
    }
    std::mt19937 random(static_cast<unsigned>(count));
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

// The least processor time of a few runs, in seconds. Processor time, as on a
// busy machine a long run waits for the processor far more often than a short
// one, which the wall clock would count against it; the noise left only adds.
double bestSeconds(int runs, const std::function<void()>& work) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        std::clock_t begin = std::clock();
        work();
        best = std::min(best, static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC);
    }
    return best;
}

// Hull time per point for a polygon of about count corners, all of them kept.
double hullSecondsPerPoint(std::size_t count) {
    std::vector<Vector> in = shuffledConvexPolygon(count);
    std::vector<Vector> hull;
    double seconds = bestSeconds(count < 50000 ? 9 : 3, [&in, &hull]() {
        hull.clear();
        convexHull(in, hull);
    });
    EXPECT_EQ(hull.size(), in.size()) << "a corner was lost";
    return seconds / static_cast<double>(in.size());
}

} // namespace

// A walk over all points for each corner takes seconds at 20,000 corners and
// minutes at 200,000: the time per point must stay about flat instead.
TEST(ConvexHullTest, TimePerPointStaysFlatFrom5000To200000Corners) {
    bool finished = TestSupport::finishesWithin(HANG_LIMIT, []() {
        double small = hullSecondsPerPoint(5000);
        double large = hullSecondsPerPoint(200000);
        // n log n allows about 1.5 times; the rest is slack for caches and a noisy machine.
        EXPECT_LT(large, 4 * small) << "per point: " << small * 1e9 << " ns at 5,000, " << large * 1e9
                                    << " ns at 200,000";
    });
    EXPECT_TRUE(finished);
}

namespace {

// "polygon;x,y;x,y;..." of a convex polygon of about count corners.
std::string polygonText(std::size_t count, std::size_t& corners) {
    std::vector<Vector> points = shuffledConvexPolygon(count);
    corners = points.size();
    std::string text = "polygon";
    for (const Vector& p : points) {
        text += ";" + std::to_string(static_cast<long long>(p.x)) + "," + std::to_string(static_cast<long long>(p.y));
    }
    return text;
}

// Time per pair to read a shape text of about count pairs into a polygon.
double readingSecondsPerPair(std::size_t count) {
    std::size_t corners = 0;
    std::string text = polygonText(count, corners);
    Engine::Physics2D::ConvexPolygon polygon;
    double seconds = bestSeconds(count < 50000 ? 9 : 3, [&text, &polygon]() { polygon.setFromDefinition(text); });
    EXPECT_EQ(polygon.getPointCount(), corners) << "a corner was lost";
    return seconds / static_cast<double>(corners);
}

} // namespace

// A shape text is outside input: reading one of 100,000 pairs (1.5 MB) must
// take about as long per pair as reading one of 5,000.
TEST(ConvexHullTest, ShapeTextIsReadInTimeProportionalToItsLength) {
    bool finished = TestSupport::finishesWithin(HANG_LIMIT, []() {
        double small = readingSecondsPerPair(5000);
        double large = readingSecondsPerPair(100000);
        EXPECT_LT(large, 4 * small) << "per pair: " << small * 1e9 << " ns at 5,000, " << large * 1e9
                                    << " ns at 100,000";
    });
    EXPECT_TRUE(finished);
}
