#pragma once
// The answer of a collision test: whether the shapes touch, a signed distance
// or depth (its sign convention is the test's own) and the direction that
// belongs to it.

#include "engine/math/TVector.h"

namespace Engine {
namespace Physics2D {
namespace Collision {

struct TestResult {
    bool hit = false;
    float distance = 0.0f;
    Math::Vector normal = Math::Vector(0, 1, 0, 0);

    operator bool() const { return hit; }
};

} // namespace Collision
} // namespace Physics2D
} // namespace Engine
