#include "engine/physics/2d/Ray.h"

namespace Engine {
namespace Physics2D {

using Math::Vector;

Ray::Ray() {}

Ray::Ray(const Vector& origin, const Vector& direction, float length)
    : origin(origin), direction(direction), length(length) {}

Vector Ray::getClosestPoint(const Vector& point) const {
    float t = (point - origin) | direction;
    if (length < t) {
        t = length;
    }
    // Written so that a NaN t also falls back to the origin.
    if (!(0 < t)) {
        t = 0;
    }
    return origin + direction * t;
}

} // namespace Physics2D
} // namespace Engine
