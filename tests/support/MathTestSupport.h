#pragma once
// Printers and comparisons for the math types in tests: vectors and matrices
// print as their components, and compare exactly or within a tolerance.

#include "engine/math/TMatrix.h"
#include "engine/math/TVector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>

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

// Runs work on its own thread and waits at most limit: a computation that
// never ends fails the test instead of hanging it (the thread is left behind).
bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work);

} // namespace TestSupport
