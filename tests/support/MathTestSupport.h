#pragma once
// Printers and comparisons for the math types in tests: vectors and matrices
// print as their components, and compare exactly or within a tolerance.

#include "engine/math/TMatrix.h"
#include "engine/math/TVector.h"
#include "engine/math/predicates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

namespace Engine {
namespace Math {

// Found by gtest through argument-dependent lookup.
void PrintTo(const TVector<float>& v, std::ostream* os);
void PrintTo(const TVector<int>& v, std::ostream* os);
void PrintTo(const TVector<double>& v, std::ostream* os);
void PrintTo(const TMatrix& m, std::ostream* os);

} // namespace Math
} // namespace Engine

namespace TestSupport {

// The corners of a shape (a polygon or a box), in their stored order.
template <typename Shape>
std::vector<Engine::Math::Vector> cornerList(const Shape& shape) {
    std::vector<Engine::Math::Vector> corners;
    for (unsigned i = 0; i < shape.getPointCount(); ++i) {
        corners.push_back(shape.getPoint(i));
    }
    return corners;
}

// Exact equality of two components, NaN matching NaN (+0 matches -0).
template <typename T>
bool sameComponent(T a, T b) {
    if constexpr (std::is_floating_point<T>::value) {
        if (std::isnan(a) && std::isnan(b)) {
            return true;
        }
    }
    return a == b;
}

template <typename T>
bool nearComponent(T a, T b, double tolerance) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= tolerance;
}

// All four components equal (NaN matches NaN).
MATCHER_P(VectorEq, expected, "equals " + ::testing::PrintToString(expected)) {
    for (int i = 0; i < 4; ++i) {
        if (!sameComponent(arg[i], expected[i])) {
            return false;
        }
    }
    return true;
}

// All four components within the tolerance.
MATCHER_P2(VectorNear, expected, tolerance,
           "within " + ::testing::PrintToString(tolerance) + " of " + ::testing::PrintToString(expected)) {
    for (int i = 0; i < 4; ++i) {
        if (!nearComponent(arg[i], expected[i], tolerance)) {
            return false;
        }
    }
    return true;
}

// All sixteen elements within the tolerance.
MATCHER_P2(MatrixNear, expected, tolerance,
           "within " + ::testing::PrintToString(tolerance) + " of " + ::testing::PrintToString(expected)) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!nearComponent(arg[r][c], expected[r][c], tolerance)) {
                return false;
            }
        }
    }
    return true;
}

// Runs work and returns true once it has ended. A running computation cannot be
// stopped, so one that overruns the limit ends the test binary with a failure
// line naming the test, instead of hanging it or running on behind the tests.
bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work);

} // namespace TestSupport

namespace TestSupport {

// An exact integer of any size, sign and magnitude: the slow, plainly correct
// reference for geometric signs. A float enters as its value times 2^149 and
// a double as its value times 2^1074 (every float is a whole multiple of
// 2^-149, every double of 2^-1074), so sums of either are exact and a product
// of two such sums carries twice the scale.
class BigInt {
public:
    BigInt() {}
    static BigInt fromFloat(float value);
    static BigInt fromDouble(double value);

    BigInt operator+(const BigInt& other) const;
    BigInt operator-(const BigInt& other) const;
    BigInt operator*(const BigInt& other) const;
    int sign() const;

private:
    // |value| * 2^shift for a finite value that is a whole multiple of 2^-shift.
    static BigInt scaled(double value, int shift);
    // Magnitudes only: -1, 0 or +1 as a is less, equal or greater.
    static int compareMagnitude(const BigInt& a, const BigInt& b);
    static BigInt addMagnitudes(const BigInt& a, const BigInt& b);
    static BigInt subtractMagnitudes(const BigInt& larger, const BigInt& smaller);
    void trim();

    // Least significant first, no zero limb at the top: zero has none.
    std::vector<uint32_t> limbs;
    bool negative = false;
};

// A point whose coordinates are exact sums of floats (a corner plus a position).
struct ExactPoint {
    BigInt x;
    BigInt y;
};

ExactPoint exactPoint(const Engine::Math::Vector& p, const Engine::Math::Vector& plus = Engine::Math::Vector(),
                      const Engine::Math::Vector& minus = Engine::Math::Vector());
// The sign of (b - a) x (c - a): +1 for a counter-clockwise turn.
int exactTurn(const ExactPoint& a, const ExactPoint& b, const ExactPoint& c);

// The sign of (b - a) x (c - a) for finite doubles, x and y only.
int exactTurn(const Engine::Math::TVector<double>& a, const Engine::Math::TVector<double>& b,
              const Engine::Math::TVector<double>& c);

// The convex hull's corners by the monotone chain, counter-clockwise, each
// corner once, points on edges left out; x and y only.
std::vector<Engine::Math::Vector> referenceHull(const std::vector<Engine::Math::Vector>& points);

// A convex region given exactly by its corners, counter-clockwise, each once:
// three or more with area, two for a segment, one for a point.
using ExactRegion = std::vector<ExactPoint>;

// The exact convex hull of the points, each placed at p + plus - minus.
ExactRegion exactHull(const std::vector<Engine::Math::Vector>& points,
                      const Engine::Math::Vector& plus = Engine::Math::Vector(),
                      const Engine::Math::Vector& minus = Engine::Math::Vector());
// q lies in the region or on its boundary.
bool exactHolds(const ExactRegion& region, const ExactPoint& q);
// Every corner of b lies in a: b inside a, boundaries included.
bool exactHoldsAll(const ExactRegion& a, const ExactRegion& b);
// The regions share a point inside both in their own dimension (the inside
// of a region with area, the open segment, the point), and do not all lie in
// one line: exactly when no line has one on each side, lines included. So
// touching is no overlap, two points never overlap, and a point overlaps a
// region with area that holds it strictly inside.
bool exactOverlap(const ExactRegion& a, const ExactRegion& b);

} // namespace TestSupport

namespace TestSupport {

// Kinds of hostile point sets for property tests: whole numbers near a line
// within +-range, non-integer floats near a line whose coordinates are about
// range in size (tiny and huge ranges included), and plain random floats.
enum class PointFamily { WholeNearLine, FloatNearLine, RandomFloat };

struct PointFamilyCase {
    const char* name;
    PointFamily family;
    double range;
};

// The families and ranges the geometry must hold over.
std::vector<PointFamilyCase> hostileFamilies();

// Three to eight points of the family.
std::vector<Engine::Math::Vector> hostilePoints(std::mt19937& random, const PointFamilyCase& family);

} // namespace TestSupport

namespace TestSupport {

// The hull by gift wrapping, one corner after the other, each found by a walk
// over all points: quadratic, but plainly right, so the fast hull must give
// exactly its list (the same corners, the same points of repeated ones, the
// same start) for every finite input.
namespace GiftWrap {

template <typename T>
bool samePoint(const Engine::Math::TVector<T>& a, const Engine::Math::TVector<T>& b) {
    return a.x == b.x && a.y == b.y;
}

// The first point of least x that is a corner: of several points in line at
// the least x only the lowest and the highest are corners.
template <typename T>
std::size_t start(const std::vector<Engine::Math::TVector<T>>& in) {
    T minX = in[0].x;
    for (const Engine::Math::TVector<T>& p : in) {
        minX = p.x < minX ? p.x : minX;
    }
    T minY = in[0].y;
    T maxY = in[0].y;
    bool seen = false;
    for (const Engine::Math::TVector<T>& p : in) {
        if (!(p.x == minX)) {
            continue;
        }
        minY = !seen || p.y < minY ? p.y : minY;
        maxY = !seen || p.y > maxY ? p.y : maxY;
        seen = true;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i].x == minX && (in[i].y == minY || in[i].y == maxY)) {
            return i;
        }
    }
    return 0;
}

// Whether q lies farther from the corner p than c, both on one ray from p.
template <typename T>
bool farther(const Engine::Math::TVector<T>& p, const Engine::Math::TVector<T>& q,
             const Engine::Math::TVector<T>& c) {
    if (q.x != c.x) {
        return q.x > c.x ? q.x > p.x : q.x < p.x;
    }
    if (q.y != c.y) {
        return q.y > c.y ? q.y > p.y : q.y < p.y;
    }
    return false;
}

// The next corner after p: every other point on its left or in line before it.
template <typename T>
std::size_t next(const std::vector<Engine::Math::TVector<T>>& in, const Engine::Math::TVector<T>& p) {
    std::size_t candidate = 0;
    for (std::size_t q = 1; q < in.size(); ++q) {
        if (samePoint(in[q], p)) {
            continue;
        }
        if (samePoint(in[candidate], p)) {
            candidate = q;
            continue;
        }
        int turn = Engine::Math::orientation(p, in[candidate], in[q]);
        if (turn < 0 || (turn == 0 && farther(p, in[q], in[candidate]))) {
            candidate = q;
        }
    }
    return candidate;
}

} // namespace GiftWrap

// The hull's corners counter-clockwise from the first input point of least x
// that is a corner; up to two points are copied as they are.
template <typename T>
std::vector<Engine::Math::TVector<T>> giftWrapHull(const std::vector<Engine::Math::TVector<T>>& in) {
    if (in.size() <= 2) {
        return in;
    }
    std::vector<Engine::Math::TVector<T>> out;
    const Engine::Math::TVector<T> first = in[GiftWrap::start(in)];
    Engine::Math::TVector<T> current = first;
    for (std::size_t corners = 0; corners < in.size(); ++corners) {
        out.push_back(current);
        current = in[GiftWrap::next(in, current)];
        if (GiftWrap::samePoint(current, first)) {
            break;
        }
    }
    return out;
}

} // namespace TestSupport
