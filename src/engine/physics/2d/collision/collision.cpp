#include "engine/physics/2d/collision/collision.h"

#include "engine/core/Exception.h"
#include "engine/math/predicates.h"
#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/ConcavePolygon.h"
#include "engine/physics/2d/ConvexPolygon.h"
#include "engine/physics/2d/Polygon.h"
#include "engine/physics/2d/Ray.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Engine {
namespace Physics2D {
namespace Collision {

// An infinite or NaN point or placement lies nowhere: it is never inside and
// overlaps nothing, whichever way a polygon winds.
using Math::finiteInPlane;
using Math::Vector;

namespace {

const Vector DEFAULT_NORMAL(0, 1, 0, 0);
const Vector NO_OFFSET;

using Corners = std::vector<Vector>;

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

// A box in the corner reading as the bounds of its edges. Only the right and
// the bottom can be infinite (an infinite size, or a far corner beyond float):
// the box then reaches that way without end.
struct Bounds {
    float left;
    float right;
    float bottom;
    float top;
};

Bounds boundsOf(const AABB& box) {
    Vector min = box.getExtentMin();
    Vector max = box.getExtentMax();
    return {min.x, max.x, min.y, max.y};
}

// A NaN, inverted or wholly infinite box holds no point.
bool coversNothing(const Bounds& b) {
    const float inf = std::numeric_limits<float>::infinity();
    return !(b.left <= b.right) || !(b.bottom <= b.top) || b.left == inf || b.right == -inf ||
           b.bottom == inf || b.top == -inf;
}

bool bounded(const Bounds& b) {
    return std::isfinite(b.right) && std::isfinite(b.bottom);
}

// Corner i of the box as AABB::getPoint gives it.
Vector cornerOf(const Bounds& b, unsigned i) {
    return Vector(i < 2 ? b.right : b.left, i == 1 || i == 2 ? b.top : b.bottom, 0, 0);
}

// The hull's edges: edge i runs from corner i to the next, with the region on
// its left. A segment has two, one along each side, and a point none, so that
// a point lies behind every edge exactly where it lies in the region.
unsigned edgeCount(const Corners& hull) {
    return hull.size() >= 2 ? static_cast<unsigned>(hull.size()) : 0;
}

// The sign of how deep the exact point p + plus - minus (in the hull's own
// frame) lies behind edge i: +1 inside, 0 on the edge's line, -1 outside. The
// edge itself decides, exactly; a rounded unit normal is not square to a
// slanted edge and would misplace points on it.
int depthSign(const Corners& hull, unsigned i, const Vector& p, const Vector& plus, const Vector& minus) {
    const unsigned next = i + 1 < hull.size() ? i + 1 : 0;
    return Math::orientation(hull[i], hull[next], p, plus, minus);
}

// The exact point p + plus - minus is a itself.
bool samePlace(const Vector& a, const Vector& p, const Vector& plus, const Vector& minus) {
    return Math::projectionSign(Vector(1, 0), a, p, plus, minus) == 0 &&
           Math::projectionSign(Vector(0, 1), a, p, plus, minus) == 0;
}

// The exact point p + plus - minus lies on the segment from a to b (ends included).
bool onSegment(const Vector& a, const Vector& b, const Vector& p, const Vector& plus, const Vector& minus) {
    if (Math::orientation(a, b, p, plus, minus) != 0) {
        return false;
    }
    const int aboveA = Math::projectionSign(Vector(0, 1), a, p, plus, minus);
    const int aboveB = Math::projectionSign(Vector(0, 1), b, p, plus, minus);
    const int rightOfA = Math::projectionSign(Vector(1, 0), a, p, plus, minus);
    const int rightOfB = Math::projectionSign(Vector(1, 0), b, p, plus, minus);
    return aboveA * aboveB <= 0 && rightOfA * rightOfB <= 0;
}

// The exact point p + plus - minus lies in the hull or on its boundary.
bool holds(const Corners& hull, const Vector& p, const Vector& plus, const Vector& minus) {
    if (hull.size() >= 3) {
        for (unsigned i = 0; i < hull.size(); ++i) {
            if (depthSign(hull, i, p, plus, minus) < 0) {
                return false;
            }
        }
        return true;
    }
    if (hull.size() == 2) {
        return onSegment(hull[0], hull[1], p, plus, minus);
    }
    return hull.size() == 1 && samePlace(hull[0], p, plus, minus);
}

// Every corner of b (placed at positionB) lies in a (placed at positionA).
bool holdsAll(const Corners& a, const Vector& positionA, const Corners& b, const Vector& positionB) {
    for (const Vector& corner : b) {
        if (!holds(a, corner, positionB, positionA)) {
            return false;
        }
    }
    return true;
}

// Some edge of a has all of b on its outer side or on its line: a depth of 0 separates.
bool separatedByEdgeOf(const Corners& a, const Vector& positionA, const Corners& b, const Vector& positionB) {
    for (unsigned i = 0; i < edgeCount(a); ++i) {
        bool separates = true;
        for (unsigned j = 0; j < b.size() && separates; ++j) {
            separates = depthSign(a, i, b[j], positionB, positionA) <= 0;
        }
        if (separates) {
            return true;
        }
    }
    return false;
}

// The signs of the inward direction of edge i, in x and y.
void inwardSigns(const Corners& hull, unsigned i, int& sx, int& sy) {
    const Vector& from = hull[i];
    const Vector& to = hull[i + 1 < hull.size() ? i + 1 : 0];
    const int dx = to.x > from.x ? 1 : (to.x < from.x ? -1 : 0);
    const int dy = to.y > from.y ? 1 : (to.y < from.y ? -1 : 0);
    sx = -dy;
    sy = dx;
}

// depthSign of corner j of the box, which may lie at infinity: there it is as
// deep as the box reaches along the edge's inward direction.
int cornerDepth(const Corners& hull, const Vector& position, unsigned i, const Bounds& b, unsigned j) {
    const Vector corner = cornerOf(b, j);
    if (finiteInPlane(corner)) {
        return depthSign(hull, i, corner, NO_OFFSET, position);
    }
    int sx = 0;
    int sy = 0;
    inwardSigns(hull, i, sx, sy);
    // Only the right (+infinity) and the bottom (-infinity) can be infinite.
    const int reachX = std::isinf(corner.x) ? sx : 0;
    const int reachY = std::isinf(corner.y) ? -sy : 0;
    if (reachX != 0 || reachY != 0) {
        // Opposite reaches only arise where the box's other corners lie on both sides anyway.
        return reachX != 0 ? reachX : reachY;
    }
    // The infinite coordinate runs along the edge: the finite one decides.
    const Vector along(std::isinf(corner.x) ? b.left : corner.x, std::isinf(corner.y) ? b.top : corner.y, 0, 0);
    return depthSign(hull, i, along, NO_OFFSET, position);
}

bool separatedByEdgeOf(const Corners& hull, const Vector& position, const Bounds& box) {
    for (unsigned i = 0; i < edgeCount(hull); ++i) {
        bool separates = true;
        for (unsigned j = 0; j < 4 && separates; ++j) {
            separates = cornerDepth(hull, position, i, box, j) <= 0;
        }
        if (separates) {
            return true;
        }
    }
    return false;
}

// A side of the box has the whole hull on its outer side or on its line: the
// hull's extent, placed exactly, decides.
bool separatedBySideOf(const Bounds& box, const ConvexPolygon::Hull& hull, const Vector& position) {
    if (!std::isinf(box.right) && Math::sumSign(hull.minX, position.x, box.right) >= 0) {
        return true;
    }
    if (Math::sumSign(hull.maxX, position.x, box.left) <= 0 || Math::sumSign(hull.minY, position.y, box.top) >= 0) {
        return true;
    }
    return !std::isinf(box.bottom) && Math::sumSign(hull.maxY, position.y, box.bottom) <= 0;
}

// The polygon's flat depth at a point: x and y only, so that z and w change nothing.
float flatDepth(const Vector& corner, const Vector& point, const Vector& normal) {
    return (corner.x - point.x) * normal.x + (corner.y - point.y) * normal.y;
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

// Measured in x and y alone: z and w change nothing.
TestResult test(const Vector& point, const AABB& box) {
    const Vector flatPoint(point.x, point.y, 0, 0);
    Vector min = box.getExtentMin();
    Vector max = box.getExtentMax();
    Vector closest = Math::VectorClamp(Vector(min.x, min.y, 0, 0), flatPoint, Vector(max.x, max.y, 0, 0));
    float length = Math::VectorLength(flatPoint - closest);
    TestResult result;
    result.hit = finiteInPlane(point) && insideExtent(point, box);
    result.distance = result.hit ? -length : length;
    result.normal = directionOf(flatPoint - closest, length);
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
        float depth = flatDepth(polygon.getPoint(i) + position, point, polygon.getEdgeNormal(i));
        if (i == 0 || depth < result.distance) {
            result.distance = depth;
            result.normal = polygon.getEdgeNormal(i);
        }
    }
    result.hit = polygon.getPointCount() > 0 && finiteInPlane(point) && finiteInPlane(position) &&
                 result.distance >= 0;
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
    return finiteInPlane(point) && insideExtent(point, box);
}

// The bounding box moved by the position, compared exactly: rounding the
// moved box could leave out a corner that the edge tests find in the polygon.
// An infinite or NaN input makes some side's sign 0, so what passes the sides
// is checked for it last, off the path of the many misses.
bool testInside(const Vector& point, const ConvexPolygon& polygon, const Vector& position) {
    const Bounds box = boundsOf(polygon.getBoundingBox());
    const bool insideSides =
        Math::sumSign(point.x, -position.x, box.left) >= 0 && Math::sumSign(point.x, -position.x, box.right) <= 0 &&
        Math::sumSign(point.y, -position.y, box.bottom) >= 0 && Math::sumSign(point.y, -position.y, box.top) <= 0;
    return insideSides && finiteInPlane(point) && finiteInPlane(position) && !coversNothing(box);
}

bool testInside(const AABB& a, const AABB& b) {
    return a.contains(b);
}

// Every corner of the box lies in the polygon or on its edges. Decided by the
// exact side tests alone: a bounding-box pre-test in float could round a
// touching pair apart. A box without end lies in no polygon.
bool testInside(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    const Corners& hull = polygon.getHull().corners;
    const Bounds bounds = boundsOf(box);
    if (hull.empty() || !finiteInPlane(position) || coversNothing(bounds) || !bounded(bounds)) {
        return false;
    }
    for (unsigned j = 0; j < 4; ++j) {
        if (!holds(hull, cornerOf(bounds, j), NO_OFFSET, position)) {
            return false;
        }
    }
    return true;
}

bool testInside(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    const Corners& hullA = a.getHull().corners;
    const Corners& hullB = b.getHull().corners;
    if (hullA.empty() || hullB.empty() || !finiteInPlane(positionA) || !finiteInPlane(positionB)) {
        return false;
    }
    return holdsAll(hullA, positionA, hullB, positionB);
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

// A NaN coordinate counts as inside here, as the comparisons fall; an
// infinite one lies in no box.
bool testOverlap(const Vector& point, const AABB& box) {
    if (std::isinf(point.x) || std::isinf(point.y)) {
        return false;
    }
    Vector min = box.getExtentMin();
    Vector max = box.getExtentMax();
    return !(point.x < min.x || point.x > max.x || point.y < min.y || point.y > max.y);
}

bool testOverlap(const Vector& point, const ConvexPolygon& polygon, const Vector& position) {
    const Corners& hull = polygon.getHull().corners;
    if (hull.empty() || !finiteInPlane(point) || !finiteInPlane(position)) {
        return false;
    }
    return holds(hull, point, NO_OFFSET, position);
}

bool testOverlap(const AABB& a, const AABB& b) {
    return a.overlaps(b);
}

// Separating axes from the sides of the box and the edges of the hull, each
// decided exactly; shapes that only touch are separated.
bool testOverlap(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    const ConvexPolygon::Hull& hull = polygon.getHull();
    const Bounds bounds = boundsOf(box);
    if (hull.corners.empty() || !finiteInPlane(position) || coversNothing(bounds)) {
        return false;
    }
    return !separatedBySideOf(bounds, hull, position) && !separatedByEdgeOf(hull.corners, position, bounds);
}

// Separating axes from the edges of both hulls. Two points have no edge
// between them, and no two points overlap: a point overlaps only a region
// with area that holds it strictly inside.
bool testOverlap(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    const Corners& hullA = a.getHull().corners;
    const Corners& hullB = b.getHull().corners;
    if (hullA.empty() || hullB.empty() || !finiteInPlane(positionA) || !finiteInPlane(positionB)) {
        return false;
    }
    if (edgeCount(hullA) == 0 && edgeCount(hullB) == 0) {
        return false;
    }
    return !separatedByEdgeOf(hullA, positionA, hullB, positionB) &&
           !separatedByEdgeOf(hullB, positionB, hullA, positionA);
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
