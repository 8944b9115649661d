#pragma once
// Printers and comparisons for the math types in tests: vectors and matrices
// print as their components, and compare exactly or within a tolerance.

#include "engine/math/TMatrix.h"
#include "engine/math/TVector.h"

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

// An exact integer of up to 640 bits, sign and magnitude: the slow, plainly
// correct reference for geometric signs. A float enters as its value times
// 2^149 (every float is a whole multiple of 2^-149), so sums of floats are
// exact and a product of two such sums carries the scale 2^298.
class BigInt {
public:
    BigInt() {}
    static BigInt fromFloat(float value);

    BigInt operator+(const BigInt& other) const;
    BigInt operator-(const BigInt& other) const;
    BigInt operator*(const BigInt& other) const;
    int sign() const;

private:
    static constexpr int LIMBS = 20;
    // Magnitudes only: -1, 0 or +1 as a is less, equal or greater.
    static int compareMagnitude(const BigInt& a, const BigInt& b);
    static BigInt addMagnitudes(const BigInt& a, const BigInt& b);
    static BigInt subtractMagnitudes(const BigInt& larger, const BigInt& smaller);

    uint32_t limbs[LIMBS] = {};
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

// The convex hull's corners by the monotone chain, counter-clockwise, each
// corner once, points on edges left out; x and y only.
std::vector<Engine::Math::Vector> referenceHull(const std::vector<Engine::Math::Vector>& points);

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
