/*
 * Implements the box's queries under the readings of position named in its header. Corner queries
 * offset position right by the width and down by the height. The span tests first reject unplaced
 * input and then compare the ends with plain float comparisons. The support query adds or
 * subtracts size on each axis.
 */
#include "engine/physics/2d/AABB.h"

#include "engine/math/predicates.h"

#include <cmath>

namespace Engine {
namespace Physics2D {

using Math::finiteInPlane;
using Math::Vector;

AABB::AABB() {}

AABB::AABB(const Vector& position, const Vector& size) : position(position), size(size) {}

AABB::AABB(const AABB& other) = default;

AABB& AABB::operator=(const AABB& other) = default;

AABB::~AABB() {}

Vector AABB::getExtentMin() const {
    return position - Vector(0, size.y, 0, 0);
}

Vector AABB::getExtentMax() const {
    return position + Vector(size.x, 0, 0, 0);
}

// Example: position (0, 5) and size (2, 3) give (2, 2), (2, 5), (0, 5) and (0, 2) for indices 0 to
// 3.
Vector AABB::getPoint(unsigned index) const {
    switch (index) {
    case 0: return position + Vector(size.x, -size.y, 0, 0);
    case 1: return position + Vector(size.x, 0, 0, 0);
    case 2: return position;
    default: return position + Vector(0, -size.y, 0, 0);
    }
}

// Each normal faces out of the matching getPoint edge: edge 0 runs from (x+w, y-h) up to (x+w, y),
// so it faces +x.
Vector AABB::getEdgeNormal(unsigned index) const {
    switch (index) {
    case 0: return Vector(1, 0, 0, 0);
    case 1: return Vector(0, 1, 0, 0);
    case 2: return Vector(-1, 0, 0, 0);
    default: return Vector(0, -1, 0, 0);
    }
}

Vector AABB::getClosestPoint(const Vector& point) const {
    return Math::VectorClamp(position, point, position + size);
}

namespace {

// A box placed at infinity or at NaN, or with a NaN size, holds nothing and
// meets nothing; an infinite size is a box without end on that side.
bool placed(const Vector& position, const Vector& size) {
    return finiteInPlane(position) && !std::isnan(size.x) && !std::isnan(size.y);
}

} // namespace

bool AABB::contains(const AABB& other) const {
    if (!placed(position, size) || !placed(other.position, other.size)) {
        return false;
    }
    // With an infinite size the far test holds for any finite end of other.
    return other.position.x >= position.x && position.x + size.x >= other.position.x + other.size.x &&
           other.position.y >= position.y && position.y + size.y >= other.position.y + other.size.y;
}

bool AABB::overlaps(const Vector& point) const {
    if (!finiteInPlane(point)) {
        return false;
    }
    // A NaN size fails the far comparisons, so the box holds no point. Edges count: size (2, 3) at
    // the origin holds (2, 3).
    return position.x <= point.x && point.x <= position.x + size.x && position.y <= point.y &&
           point.y <= position.y + size.y;
}

bool AABB::overlaps(const AABB& other) const {
    if (!placed(position, size) || !placed(other.position, other.size)) {
        return false;
    }
    // Equal ends count as overlap: spans [0, 2] and [2, 4] meet at 2.
    if (position.x > other.position.x + other.size.x || other.position.x > position.x + size.x) {
        return false;
    }
    return !(position.y > other.position.y + other.size.y || other.position.y > position.y + size.y);
}

Vector AABB::getSupport(const Vector& direction) const {
    // Example: direction (0, -0) with size (1, 2) gives position + (1, -2).
    float x = std::signbit(direction.x) ? -size.x : size.x;
    float y = std::signbit(direction.y) ? -size.y : size.y;
    return position + Vector(x, y, 0, 0);
}

AABB AABB::translated(const Vector& offset) const {
    return AABB(position + offset, size);
}

AABB AABB::operator+(const Vector& offset) const {
    return translated(offset);
}

} // namespace Physics2D
} // namespace Engine
