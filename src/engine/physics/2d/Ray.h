#pragma once
// A bounded ray: an origin, a unit direction and the length it reaches.

#include "engine/math/TVector.h"

namespace Engine {
namespace Physics2D {

class Ray {
public:
    Ray();
    Ray(const Math::Vector& origin, const Math::Vector& direction, float length);

    // The ray's point nearest to point, between the origin and the length.
    Math::Vector getClosestPoint(const Math::Vector& point) const;

private:
    Math::Vector origin;
    Math::Vector direction;
    float length = 0.0f;
};

} // namespace Physics2D
} // namespace Engine
