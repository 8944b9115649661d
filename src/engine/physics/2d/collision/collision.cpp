#include "engine/physics/2d/collision/collision.h"

#include "engine/core/Exception.h"
#include "engine/math/predicates.h"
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

// Corner reading, edges included; NaN gives false.
bool insideExtent(const Vector& point, const AABB& box) {
    Vector min = box.getExtentMin();
    Vector max = box.getExtentMax();
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
}

// Divides by the length only where there is one; a zero or NaN length keeps the default.
Vector directionOf(const Vector& offset, float length) {
    return length > 0 ? offset / length : DEFAULT_NORMAL;
}

// The sign of how deep the exact point p + plus - minus lies behind the edge
// from corner to next with the given outward normal: +1 inside, 0 on the
// edge's line, -1 outside. The edge itself decides, exactly, for either
// winding; a rounded unit normal is not square to a slanted edge and would
// misplace points on it. A zero-length edge (a box of zero width) has only its normal.
int depthSign(const Vector& corner, const Vector& next, const Vector& normal, const Vector& p, const Vector& plus,
              const Vector& minus) {
    double outward = (static_cast<double>(next.x) - corner.x) * normal.y -
                     (static_cast<double>(next.y) - corner.y) * normal.x;
    if (outward != 0) {
        int turn = Math::orientation(corner, next, p, plus, minus);
        return outward < 0 ? turn : -turn;
    }
    return -Math::projectionSign(normal, corner, p, plus, minus);
}

// depthSign behind edge i of the polygon, p + plus - minus in its local frame.
int depthSign(const ConvexPolygon& polygon, unsigned i, const Vector& p, const Vector& plus, const Vector& minus) {
    unsigned next = (i + 1) % polygon.getPointCount();
    return depthSign(polygon.getPoint(i), polygon.getPoint(next), polygon.getEdgeNormal(i), p, plus, minus);
}

// depthSign behind edge i of the box in the corner reading.
int depthSign(const AABB& box, unsigned i, const Vector& p, const Vector& plus, const Vector& minus) {
    unsigned next = (i + 1) % box.getPointCount();
    return depthSign(box.getPoint(i), box.getPoint(next), box.getEdgeNormal(i), p, plus, minus);
}

// No point of b (placed at positionB) lies outside any edge of a (placed at
// positionA). Each shape is a polygon or a box in the corner reading.
template <typename ShapeA, typename ShapeB>
bool pointsInside(const ShapeA& a, const Vector& positionA, const ShapeB& b, const Vector& positionB) {
    for (unsigned i = 0; i < a.getPointCount(); ++i) {
        for (unsigned j = 0; j < b.getPointCount(); ++j) {
            if (depthSign(a, i, b.getPoint(j), positionB, positionA) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Some edge of a has all of b on its outer side or on its line: a depth of 0 separates.
template <typename ShapeA, typename ShapeB>
bool separatedByEdgeOf(const ShapeA& a, const Vector& positionA, const ShapeB& b, const Vector& positionB) {
    for (unsigned i = 0; i < a.getPointCount(); ++i) {
        bool separates = true;
        for (unsigned j = 0; j < b.getPointCount() && separates; ++j) {
            separates = depthSign(a, i, b.getPoint(j), positionB, positionA) <= 0;
        }
        if (separates) {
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

// Every corner of the box lies in the polygon or on its edges. Decided by the
// exact side tests alone: a bounding-box pre-test in float could round a
// touching pair apart.
bool testInside(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    if (polygon.getPointCount() == 0) {
        return false;
    }
    return pointsInside(polygon, position, box, Vector());
}

bool testInside(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    if (a.getPointCount() == 0 || b.getPointCount() == 0) {
        return false;
    }
    return pointsInside(a, positionA, b, positionB);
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
    if (polygon.getPointCount() == 0) {
        return false;
    }
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        if (depthSign(polygon, i, point, Vector(), position) < 0) {
            return false;
        }
    }
    return true;
}

bool testOverlap(const AABB& a, const AABB& b) {
    return a.overlaps(b);
}

// Separating axes from the edges of both shapes, each decided exactly by the
// side of the edge; shapes that only touch are separated.
bool testOverlap(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    if (polygon.getPointCount() == 0) {
        return false;
    }
    return !separatedByEdgeOf(box, Vector(), polygon, position) &&
           !separatedByEdgeOf(polygon, position, box, Vector());
}

bool testOverlap(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    if (a.getPointCount() == 0 || b.getPointCount() == 0) {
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
