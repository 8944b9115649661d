#pragma once
// Exact geometric signs: which side of a line a point lies on, and the sign
// of a projection. Rounding never flips them, so hulls and side tests built on
// them stay consistent for every finite input.

#include "engine/math/TVector.h"

#include <cmath>

namespace Engine {
namespace Math {

// A point with an infinite or NaN x or y lies on no side of anything: every
// sign below is 0 for it, never a side that a NaN happened to round to. Callers
// that must tell such a point from one exactly on the line check it themselves,
// with this.
template <typename T>
bool finiteInPlane(const TVector<T>& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// +1 when c lies left of the directed line from a to b (a counter-clockwise
// turn a, b, c with y upwards), -1 right of it, 0 on it; x and y only. c is
// the exact sum c + plus - minus, so a query can place a point without
// rounding it. Exact for all finite float input, tiny and huge magnitudes included.
int orientation(const Vector& a, const Vector& b, const Vector& c, const Vector& plus = Vector(),
                const Vector& minus = Vector());
// Exact for every int input.
int orientation(const TVector<int>& a, const TVector<int>& b, const TVector<int>& c);
// Exact for all finite double input, from the smallest subnormal to the largest double.
int orientation(const TVector<double>& a, const TVector<double>& b, const TVector<double>& c);

// The sign of direction | ((to + plus - minus) - from) in x and y, exactly.
int projectionSign(const Vector& direction, const Vector& from, const Vector& to, const Vector& plus = Vector(),
                   const Vector& minus = Vector());

namespace Detail {
int exactSumSign(float a, float plus, float b);

// What the double sum s of a and b lost to rounding, exactly (Knuth's two-sum).
inline double sumError(double a, double b, double s) {
    const double bVirtual = s - a;
    const double aVirtual = s - bVirtual;
    return (a - aVirtual) + (b - bVirtual);
}
} // namespace Detail

// The sign of a + plus - b, exactly: on which side of a line of constant x
// or y a placed coordinate lies. Decided in double, inline, wherever the
// rounding cannot flip it or did not happen; 0 for an infinite or NaN input.
inline int sumSign(float a, float plus, float b) {
    const double sum = static_cast<double>(a) + plus;
    const double value = sum - b;
    // Both roundings are below one unit of the last place of their results.
    const double bound = 5e-16 * ((std::fabs(static_cast<double>(a)) + std::fabs(plus)) + std::fabs(b));
    if (std::fabs(value) > bound) {
        return value > 0 ? 1 : -1;
    }
    // Close to the line: exact when neither the sum nor the difference rounded.
    if (Detail::sumError(a, plus, sum) == 0 && Detail::sumError(sum, -static_cast<double>(b), value) == 0) {
        return value > 0 ? 1 : (value < 0 ? -1 : 0);
    }
    return Detail::exactSumSign(a, plus, b);
}

} // namespace Math
} // namespace Engine
