#include "engine/physics/2d/collision/collision.h"

#include "engine/core/Exception.h"
#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/ConcavePolygon.h"
#include "engine/physics/2d/ConvexPolygon.h"
#include "engine/physics/2d/Polygon.h"
#include "engine/physics/2d/Ray.h"

namespace Engine {
namespace Physics2D {
namespace Collision {

using Math::Vector;

namespace {

const Vector DEFAULT_NORMAL(0, 1, 0, 0);

// Corner reading for both boxes; boxes that touch count, so that this only
// rejects pairs that cannot meet.
bool extentsOverlap(const AABB& a, const AABB& b) {
    Vector minA = a.getExtentMin();
    Vector maxA = a.getExtentMax();
    Vector minB = b.getExtentMin();
    Vector maxB = b.getExtentMax();
    return minA.x <= maxB.x && minB.x <= maxA.x && minA.y <= maxB.y && minB.y <= maxA.y;
}

// Corner reading, edges included; NaN gives false.
bool insideExtent(const Vector& point, const AABB& box) {
    Vector min = box.getExtentMin();
    Vector max = box.getExtentMax();
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
}

// The box corner farthest along direction, in the corner reading.
Vector cornerSupport(const AABB& box, const Vector& direction) {
    Vector best = box.getPoint(0);
    for (unsigned i = 1; i < box.getPointCount(); ++i) {
        if ((box.getPoint(i) | direction) > (best | direction)) {
            best = box.getPoint(i);
        }
    }
    return best;
}

// Divides by the length only where there is one; a zero or NaN length keeps the default.
Vector directionOf(const Vector& offset, float length) {
    return length > 0 ? offset / length : DEFAULT_NORMAL;
}

// Whether point lies strictly outside the edge from corner to next, whose
// outward unit normal is given. Decided by the side of the edge rather than
// by the dot product with the normal: the rounded unit normal is not exactly
// square to a slanted edge, which would put a polygon's own corners outside
// it. A zero-length edge (a box of zero width) has no side: its normal decides.
bool outsideEdge(const Vector& corner, const Vector& next, const Vector& normal, const Vector& point) {
    Vector edge = next - corner;
    Vector offset = point - corner;
    float outward = edge.x * normal.y - edge.y * normal.x;
    if (outward == 0) {
        return (offset | normal) > 0;
    }
    float side = edge.x * offset.y - edge.y * offset.x;
    return outward > 0 ? side > 0 : side < 0;
}

// Whether point lies outside edge i of the polygon placed at position.
bool outsidePolygonEdge(const ConvexPolygon& polygon, const Vector& position, unsigned i, const Vector& point) {
    unsigned next = (i + 1) % polygon.getPointCount();
    return outsideEdge(polygon.getPoint(i) + position, polygon.getPoint(next) + position, polygon.getEdgeNormal(i),
                       point);
}

// No corner of b (moved by positionB) lies outside any edge of a.
bool cornersInside(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    for (unsigned i = 0; i < a.getPointCount(); ++i) {
        for (unsigned j = 0; j < b.getPointCount(); ++j) {
            if (outsidePolygonEdge(a, positionA, i, b.getPoint(j) + positionB)) {
                return false;
            }
        }
    }
    return true;
}

// Some edge of a has all of b (moved) on its outer side or on it: a depth of 0 separates.
bool separatedByEdgeOf(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b,
                       const Vector& positionB) {
    for (unsigned i = 0; i < a.getPointCount(); ++i) {
        Vector n = a.getEdgeNormal(i);
        Vector deepest = b.getSupport(-n) + positionB;
        if ((((a.getPoint(i) + positionA) - deepest) | n) <= 0) {
            return true;
        }
    }
    return false;
}

} // namespace

TestResult test(const Vector& a, const Vector& b) {
    TestResult result;
    float d = Math::VectorLength(a - b);
    result.hit = d <= VECTOR_MAX_DISTANCE;
    result.distance = d;
    result.normal = result.hit ? DEFAULT_NORMAL : Math::VectorNormalize(a - b);
    return result;
}

TestResult test(const Vector& point, const AABB& box) {
    Vector closest = Math::VectorClamp(box.getExtentMin(), point, box.getExtentMax());
    float length = Math::VectorLength(point - closest);
    TestResult result;
    result.hit = insideExtent(point, box);
    result.distance = result.hit ? -length : length;
    result.normal = directionOf(point - closest, length);
    return result;
}

TestResult test(const Vector& point, const Ray& ray) {
    Vector closest = ray.getClosestPoint(point);
    float length = Math::VectorLength(point - closest);
    TestResult result;
    result.hit = length < 0.001f;
    result.distance = result.hit ? -length : length;
    result.normal = directionOf(point - closest, length);
    return result;
}

TestResult test(const Vector& point, const ConvexPolygon& polygon, const Vector& position) {
    TestResult result;
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        float depth = ((polygon.getPoint(i) + position) - point) | polygon.getEdgeNormal(i);
        if (i == 0 || depth < result.distance) {
            result.distance = depth;
            result.normal = polygon.getEdgeNormal(i);
        }
    }
    result.hit = polygon.getPointCount() > 0 && result.distance >= 0;
    return result;
}

TestResult test(const Vector&, const Polygon&, const Vector&) {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                                  "Engine::Math::Vector&, const Engine::Physics2D::Polygon&, const "
                                  "Engine::Math::Vector&)");
}

TestResult test(const Vector&, const ConcavePolygon&, const Vector&) {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                                  "Engine::Math::Vector&, const Engine::Physics2D::ConcavePolygon&, const "
                                  "Engine::Math::Vector&)");
}

TestResult test(const AABB&, const AABB&) {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                                  "Engine::Physics2D::AABB&, const Engine::Physics2D::AABB&)");
}

TestResult test(const AABB&, const Ray&) {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                                  "Engine::Physics2D::AABB&, const Engine::Physics2D::Ray&)");
}

TestResult test(const AABB&, const ConvexPolygon&, const Vector&) {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "Engine::Physics2D::Collision::TestResult Engine::Physics2D::Collision::test(const "
                                  "Engine::Physics2D::AABB&, const Engine::Physics2D::ConvexPolygon&, const "
                                  "Engine::Math::Vector&)");
}

TestResult test(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    return test(a.getBoundingBox() + positionA, b.getBoundingBox() + positionB);
}

TestResult test(const ConvexPolygon& polygon, const Vector& position, const AABB& box) {
    return test(box, polygon, position);
}

TestResult test(const ConvexPolygon& polygon, const Vector& position, const Vector& point) {
    return test(point, polygon, position);
}

bool testInside(const Vector& point, const AABB& box) {
    return insideExtent(point, box);
}

bool testInside(const Vector& point, const ConvexPolygon& polygon, const Vector& position) {
    return insideExtent(point, polygon.getBoundingBox() + position);
}

bool testInside(const AABB& a, const AABB& b) {
    return a.contains(b);
}

bool testInside(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    if (!extentsOverlap(box, polygon.getBoundingBox() + position)) {
        return false;
    }
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        for (unsigned j = 0; j < box.getPointCount(); ++j) {
            if (outsidePolygonEdge(polygon, position, i, box.getPoint(j))) {
                return false;
            }
        }
    }
    return true;
}

bool testInside(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    if (!extentsOverlap(a.getBoundingBox() + positionA, b.getBoundingBox() + positionB)) {
        return false;
    }
    return cornersInside(a, positionA, b, positionB);
}

bool testInside(const ConvexPolygon& polygon, const Vector& position, const AABB& box) {
    return testInside(box, polygon, position);
}

bool testInside(const ConvexPolygon& polygon, const Vector& position, const Vector& point) {
    return testInside(point, polygon, position);
}

bool testInside(const AABB& box, const Vector& point) {
    return testInside(point, box);
}

bool testOverlap(const Vector& a, const Vector& b) {
    return Math::VectorLengthSqr(a - b) <= 0.0001f;
}

bool testOverlap(const Vector& point, const AABB& box) {
    Vector min = box.getExtentMin();
    Vector max = box.getExtentMax();
    return !(point.x < min.x || point.x > max.x || point.y < min.y || point.y > max.y);
}

bool testOverlap(const Vector& point, const ConvexPolygon& polygon, const Vector& position) {
    Vector local = point - position;
    if (!insideExtent(local, polygon.getBoundingBox())) {
        return false;
    }
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        if (outsidePolygonEdge(polygon, Vector(), i, local)) {
            return false;
        }
    }
    return true;
}

bool testOverlap(const AABB& a, const AABB& b) {
    return a.overlaps(b);
}

bool testOverlap(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    if (!extentsOverlap(box, polygon.getBoundingBox() + position)) {
        return false;
    }
    for (unsigned i = 0; i < box.getPointCount(); ++i) {
        Vector n = box.getEdgeNormal(i);
        Vector deepest = polygon.getSupport(-n) + position;
        if (((box.getPoint(i) - deepest) | n) <= 0) {
            return false;
        }
    }
    for (unsigned j = 0; j < polygon.getPointCount(); ++j) {
        Vector n = polygon.getEdgeNormal(j);
        Vector deepest = cornerSupport(box, -n) - position;
        if (((polygon.getPoint(j) - deepest) | n) <= 0) {
            return false;
        }
    }
    return true;
}

bool testOverlap(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    if (!extentsOverlap(a.getBoundingBox() + positionA, b.getBoundingBox() + positionB)) {
        return false;
    }
    return !separatedByEdgeOf(a, positionA, b, positionB) && !separatedByEdgeOf(b, positionB, a, positionA);
}

bool testOverlap(const ConvexPolygon& polygon, const Vector& position, const AABB& box) {
    return testOverlap(box, polygon, position);
}

bool testOverlap(const ConvexPolygon& polygon, const Vector& position, const Vector& point) {
    return testOverlap(point, polygon, position);
}

} // namespace Collision
} // namespace Physics2D
} // namespace Engine
