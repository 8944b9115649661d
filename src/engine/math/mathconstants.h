#pragma once
// Angle constants of the engine's math and the single-precision sine and
// cosine pair.

#include <cmath>

namespace Engine {
namespace Math {

constexpr double PI = 3.141592653589793;
constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;

// Angle in radians; the sine is written first, then the cosine.
inline void sincos(float angle, float& s, float& c) {
    s = std::sin(angle);
    c = std::cos(angle);
}

} // namespace Math
} // namespace Engine
