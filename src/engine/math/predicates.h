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

} // namespace Math
} // namespace Engine
