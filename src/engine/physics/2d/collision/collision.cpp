#include "engine/physics/2d/collision/collision.h"

#include "engine/core/Exception.h"
#include "engine/math/predicates.h"
#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/ConcavePolygon.h"
#include "engine/physics/2d/ConvexPolygon.h"
#include "engine/physics/2d/Polygon.h"
#include "engine/physics/2d/Ray.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

bool samePlace(const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y;
}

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

// The sign of how deep the exact point p + plus - minus lies behind side i of
// the box (0 right, 1 top, 2 left, 3 bottom, as AABB::getEdgeNormal): +1
// inside, 0 on the side's line, -1 outside.
int sideSign(const Bounds& b, unsigned i, const Vector& p, const Vector& plus, const Vector& minus) {
    switch (i) {
    case 0:
        return std::isinf(b.right) ? 1 : -Math::projectionSign(Vector(1, 0), Vector(b.right, 0), p, plus, minus);
    case 1: return -Math::projectionSign(Vector(0, 1), Vector(0, b.top), p, plus, minus);
    case 2: return Math::projectionSign(Vector(1, 0), Vector(b.left, 0), p, plus, minus);
    default:
        return std::isinf(b.bottom) ? 1 : Math::projectionSign(Vector(0, 1), Vector(0, b.bottom), p, plus, minus);
    }
}

// Corner i of the box as AABB::getPoint gives it.
Vector cornerOf(const Bounds& b, unsigned i) {
    return Vector(i < 2 ? b.right : b.left, i == 1 || i == 2 ? b.top : b.bottom, 0, 0);
}

// A polygon at its position, as its corners stand: moving a polygon rounds
// its corners, which can turn a thin one round into the other winding, bend
// it slightly, repeat a corner or lay it flat, so neither the stored normals
// nor convexity can be taken on trust.
struct Outline {
    const ConvexPolygon& polygon;
    Vector position;
    // +1 counter-clockwise, -1 clockwise (the boxes of setBox), 0 without
    // area: then all corners lie in one line, the segment from corner first to
    // corner last (a box of zero width, or a polygon that moving laid flat).
    int winding;
    // No corner turns against the winding.
    bool convex;
    unsigned first;
    unsigned last;
};

// The turn at corner i between the nearest different corners around it; 0
// for all but the first of repeated corners.
int turnAt(const ConvexPolygon& polygon, unsigned i) {
    const unsigned n = polygon.getPointCount();
    const Vector corner = polygon.getPoint(i);
    const Vector before = polygon.getPoint((i + n - 1) % n);
    if (samePlace(before, corner)) {
        return 0;
    }
    unsigned after = (i + 1) % n;
    for (unsigned k = 1; k < n && samePlace(polygon.getPoint(after), corner); ++k) {
        after = (after + 1) % n;
    }
    return Math::orientation(before, corner, polygon.getPoint(after));
}

// The corner of least x, then least y (lowest) or of greatest x, then greatest y.
unsigned extremeCorner(const ConvexPolygon& polygon, bool lowest) {
    unsigned best = 0;
    for (unsigned i = 1; i < polygon.getPointCount(); ++i) {
        Vector p = polygon.getPoint(i);
        Vector b = polygon.getPoint(best);
        bool beyond = lowest ? (p.x < b.x || (p.x == b.x && p.y < b.y)) : (p.x > b.x || (p.x == b.x && p.y > b.y));
        best = beyond ? i : best;
    }
    return best;
}

// The first of the repeats of corner i.
unsigned firstOfRepeats(const ConvexPolygon& polygon, unsigned i) {
    const unsigned n = polygon.getPointCount();
    for (unsigned k = 1; k < n && samePlace(polygon.getPoint((i + n - 1) % n), polygon.getPoint(i)); ++k) {
        i = (i + n - 1) % n;
    }
    return i;
}

Outline outlineOf(const ConvexPolygon& polygon, const Vector& position) {
    unsigned left = 0;
    unsigned right = 0;
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        int turn = turnAt(polygon, i);
        left += turn > 0 ? 1 : 0;
        right += turn < 0 ? 1 : 0;
    }
    const unsigned first = extremeCorner(polygon, true);
    const unsigned last = extremeCorner(polygon, false);
    if (left == 0 || right == 0) {
        return {polygon, position, left > 0 ? 1 : (right > 0 ? -1 : 0), true, first, last};
    }
    // Bent: the lowest of the leftmost corners always turns with the outline.
    int winding = turnAt(polygon, firstOfRepeats(polygon, first));
    if (winding == 0) {
        winding = left >= right ? 1 : -1;
    }
    return {polygon, position, winding, false, first, last};
}

// A polygon with area has its own edges; one without has the two sides of its segment.
unsigned edgeCount(const Outline& o) {
    return o.winding != 0 ? o.polygon.getPointCount() : 2;
}

void edgeEnds(const Outline& o, unsigned i, Vector& from, Vector& to) {
    if (o.winding != 0) {
        from = o.polygon.getPoint(i);
        to = o.polygon.getPoint((i + 1) % o.polygon.getPointCount());
        return;
    }
    from = o.polygon.getPoint(i == 0 ? o.first : o.last);
    to = o.polygon.getPoint(i == 0 ? o.last : o.first);
}

// +1 when the inside lies left of edge i, -1 right of it, 0 for an edge of
// zero length, which bounds nothing: moving can round two corners into one.
// Both sides of a segment count as inside, so only its line is left.
int edgeWinding(const Outline& o, unsigned i) {
    Vector from;
    Vector to;
    edgeEnds(o, i, from, to);
    if (samePlace(from, to)) {
        return 0;
    }
    return o.winding != 0 ? o.winding : 1;
}

// The sign of how deep the exact point p + plus - minus (in the polygon's own
// frame) lies behind edge i: +1 inside, 0 on the edge's line, -1 outside. The
// edge itself decides, exactly; a rounded unit normal is not square to a
// slanted edge and would misplace points on it.
int depthSign(const Outline& o, unsigned i, const Vector& p, const Vector& plus, const Vector& minus) {
    const int winding = edgeWinding(o, i);
    if (winding == 0) {
        return 1;
    }
    Vector from;
    Vector to;
    edgeEnds(o, i, from, to);
    int turn = Math::orientation(from, to, p, plus, minus);
    return winding > 0 ? turn : -turn;
}

// The signs of the inward direction of edge i, in x and y.
void inwardSigns(const Outline& o, unsigned i, int& sx, int& sy) {
    Vector from;
    Vector to;
    edgeEnds(o, i, from, to);
    const int winding = edgeWinding(o, i);
    const int dx = to.x > from.x ? 1 : (to.x < from.x ? -1 : 0);
    const int dy = to.y > from.y ? 1 : (to.y < from.y ? -1 : 0);
    sx = -dy * winding;
    sy = dx * winding;
}

// depthSign of corner j of the box, which may lie at infinity: there it is as
// deep as the box reaches along the edge's inward direction.
int cornerDepth(const Outline& o, unsigned i, const Bounds& b, unsigned j) {
    const Vector corner = cornerOf(b, j);
    if (finiteInPlane(corner)) {
        return depthSign(o, i, corner, NO_OFFSET, o.position);
    }
    int sx = 0;
    int sy = 0;
    inwardSigns(o, i, sx, sy);
    // Only the right (+infinity) and the bottom (-infinity) can be infinite.
    const int reachX = std::isinf(corner.x) ? sx : 0;
    const int reachY = std::isinf(corner.y) ? -sy : 0;
    if (reachX != 0 || reachY != 0) {
        // Opposite reaches only arise where the box's other corners lie on both sides anyway.
        return reachX != 0 ? reachX : reachY;
    }
    // The infinite coordinate runs along the edge: the finite one decides.
    const Vector along(std::isinf(corner.x) ? b.left : corner.x, std::isinf(corner.y) ? b.top : corner.y, 0, 0);
    return depthSign(o, i, along, NO_OFFSET, o.position);
}

// Edge i has every corner of its own polygon inside or on its line. A bent
// polygon pokes out past the edges beside a bend, which therefore separate
// nothing; neither does an edge of zero length.
bool supports(const Outline& o, unsigned i) {
    if (edgeWinding(o, i) == 0) {
        return false;
    }
    if (o.convex) {
        return true;
    }
    for (unsigned j = 0; j < o.polygon.getPointCount(); ++j) {
        if (depthSign(o, i, o.polygon.getPoint(j), NO_OFFSET, NO_OFFSET) < 0) {
            return false;
        }
    }
    return true;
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

// The winding number of the outline around the exact point, or 0 when the point
// lies on an edge: +1 inside, 0 on an edge, -1 outside. It holds for any
// outline, convex or bent.
int locateByWinding(const Outline& o, const Vector& p, const Vector& plus, const Vector& minus) {
    const unsigned n = o.polygon.getPointCount();
    int winding = 0;
    for (unsigned i = 0; i < n; ++i) {
        const Vector a = o.polygon.getPoint(i);
        const Vector b = o.polygon.getPoint((i + 1) % n);
        if (samePlace(a, b)) {
            continue;
        }
        if (onSegment(a, b, p, plus, minus)) {
            return 0;
        }
        const int turn = Math::orientation(a, b, p, plus, minus);
        const int aboveA = Math::projectionSign(Vector(0, 1), a, p, plus, minus);
        const int aboveB = Math::projectionSign(Vector(0, 1), b, p, plus, minus);
        if (aboveA >= 0 && aboveB < 0 && turn > 0) {
            ++winding;
        } else if (aboveA < 0 && aboveB >= 0 && turn < 0) {
            --winding;
        }
    }
    return winding != 0 ? 1 : -1;
}

// Where the exact point p + plus - minus (in the polygon's own frame) lies: +1
// inside, 0 on an edge, -1 outside.
int locate(const Outline& o, const Vector& p, const Vector& plus, const Vector& minus) {
    if (o.winding == 0) {
        const Vector a = o.polygon.getPoint(o.first);
        const Vector b = o.polygon.getPoint(o.last);
        return onSegment(a, b, p, plus, minus) ? 0 : -1;
    }
    if (!o.convex) {
        return locateByWinding(o, p, plus, minus);
    }
    int least = 1;
    for (unsigned i = 0; i < o.polygon.getPointCount() && least >= 0; ++i) {
        least = std::min(least, depthSign(o, i, p, plus, minus));
    }
    return least;
}

// No point of b (placed at positionB) lies outside a (placed at positionA).
bool pointsInside(const Outline& a, const Outline& b) {
    for (unsigned j = 0; j < b.polygon.getPointCount(); ++j) {
        if (locate(a, b.polygon.getPoint(j), b.position, a.position) < 0) {
            return false;
        }
    }
    return true;
}

// Some edge of a that bounds it has all of b on its outer side or on its
// line: a depth of 0 separates.
bool separatedByEdgeOf(const Outline& a, const Outline& b) {
    for (unsigned i = 0; i < edgeCount(a); ++i) {
        bool separates = supports(a, i);
        for (unsigned j = 0; j < b.polygon.getPointCount() && separates; ++j) {
            separates = depthSign(a, i, b.polygon.getPoint(j), b.position, a.position) <= 0;
        }
        if (separates) {
            return true;
        }
    }
    return false;
}

bool separatedByEdgeOf(const Outline& a, const Bounds& box) {
    for (unsigned i = 0; i < edgeCount(a); ++i) {
        bool separates = supports(a, i);
        for (unsigned j = 0; j < 4 && separates; ++j) {
            separates = cornerDepth(a, i, box, j) <= 0;
        }
        if (separates) {
            return true;
        }
    }
    return false;
}

bool separatedBySideOf(const Bounds& box, const Outline& b) {
    for (unsigned i = 0; i < 4; ++i) {
        bool separates = true;
        for (unsigned j = 0; j < b.polygon.getPointCount() && separates; ++j) {
            separates = sideSign(box, i, b.polygon.getPoint(j), b.position, NO_OFFSET) <= 0;
        }
        if (separates) {
            return true;
        }
    }
    return false;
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
bool testInside(const Vector& point, const ConvexPolygon& polygon, const Vector& position) {
    const Bounds box = boundsOf(polygon.getBoundingBox());
    if (!finiteInPlane(point) || !finiteInPlane(position) || coversNothing(box)) {
        return false;
    }
    for (unsigned i = 0; i < 4; ++i) {
        if (sideSign(box, i, point, NO_OFFSET, position) < 0) {
            return false;
        }
    }
    return true;
}

bool testInside(const AABB& a, const AABB& b) {
    return a.contains(b);
}

// Every corner of the box lies in the polygon or on its edges. Decided by the
// exact side tests alone: a bounding-box pre-test in float could round a
// touching pair apart. A box without end lies in no polygon.
bool testInside(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    const Bounds bounds = boundsOf(box);
    if (polygon.getPointCount() == 0 || !finiteInPlane(position) || coversNothing(bounds) || !bounded(bounds)) {
        return false;
    }
    const Outline outline = outlineOf(polygon, position);
    for (unsigned j = 0; j < 4; ++j) {
        if (locate(outline, cornerOf(bounds, j), NO_OFFSET, position) < 0) {
            return false;
        }
    }
    return true;
}

bool testInside(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    if (a.getPointCount() == 0 || b.getPointCount() == 0 || !finiteInPlane(positionA) || !finiteInPlane(positionB)) {
        return false;
    }
    return pointsInside(outlineOf(a, positionA), outlineOf(b, positionB));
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
    if (polygon.getPointCount() == 0 || !finiteInPlane(point) || !finiteInPlane(position)) {
        return false;
    }
    return locate(outlineOf(polygon, position), point, NO_OFFSET, position) >= 0;
}

bool testOverlap(const AABB& a, const AABB& b) {
    return a.overlaps(b);
}

// Separating axes from the edges of both shapes, each decided exactly by the
// side of the edge; shapes that only touch are separated.
bool testOverlap(const AABB& box, const ConvexPolygon& polygon, const Vector& position) {
    const Bounds bounds = boundsOf(box);
    if (polygon.getPointCount() == 0 || !finiteInPlane(position) || coversNothing(bounds)) {
        return false;
    }
    const Outline outline = outlineOf(polygon, position);
    return !separatedBySideOf(bounds, outline) && !separatedByEdgeOf(outline, bounds);
}

bool testOverlap(const ConvexPolygon& a, const Vector& positionA, const ConvexPolygon& b, const Vector& positionB) {
    if (a.getPointCount() == 0 || b.getPointCount() == 0 || !finiteInPlane(positionA) || !finiteInPlane(positionB)) {
        return false;
    }
    const Outline outlineA = outlineOf(a, positionA);
    const Outline outlineB = outlineOf(b, positionB);
    return !separatedByEdgeOf(outlineA, outlineB) && !separatedByEdgeOf(outlineB, outlineA);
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
