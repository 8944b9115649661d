#include "engine/physics/2d/ConvexPolygon.h"

#include "engine/core/Exception.h"
#include "engine/math/algorithms.h"
#include "engine/math/predicates.h"
#include "engine/physics/2d/collision/collision.h"
#include "engine/physics/2d/shapedefinition.h"
#include "engine/utils/StringParser.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace Engine {
namespace Physics2D {

using Math::finiteInPlane;
using Math::Vector;

namespace {

// The least width s for which from + s reaches to, exactly: the rounded
// difference can fall short of the greatest coordinate by half a unit.
float spanReaching(float from, float to) {
    float span = to - from;
    while (std::isfinite(span) && Math::sumSign(from, span, to) < 0) {
        span = std::nextafter(span, std::numeric_limits<float>::infinity());
    }
    return span;
}

// The extent of count points, point i given by at(i), held with its corner
// of least x and greatest y as position. Its size is rounded up, so that
// position + width reaches the greatest x and position - height the least y,
// exactly and so in float too.
template <typename At>
AABB extentOf(std::size_t count, At at) {
    if (count == 0) {
        return AABB();
    }
    const Vector first = at(0);
    float minX = first.x;
    float maxX = first.x;
    float minY = first.y;
    float maxY = first.y;
    for (std::size_t i = 1; i < count; ++i) {
        const Vector p = at(i);
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
    }
    // maxY - height <= minY holds exactly when minY + height >= maxY.
    float width = spanReaching(minX, maxX);
    float height = spanReaching(minY, maxY);
    return AABB(Vector(minX, maxY, 0, 0), Vector(width, height, 0, 0));
}

AABB extentOf(const std::vector<Vector>& points) {
    return extentOf(points.size(), [&](std::size_t i) { return points[i]; });
}

// A NaN extent fails both comparisons and is refused too; so is an extent
// too large for float, whose bounding box would cover every point.
bool hasArea(const AABB& box) {
    const Vector size = box.getSize();
    return size.x > 0 && size.y > 0 && std::isfinite(size.x) && std::isfinite(size.y);
}

[[noreturn]] void throwInvalidSize(const Vector& size) {
    throw GameLogicException(EXCEPTION_WHERE, fmt::format("Invalid polygon size: {} (points overlap?)", size));
}

[[noreturn]] void throwInvalidBox(const Vector& value) {
    throw GameLogicException(EXCEPTION_WHERE, fmt::format("Invalid AABB dimension: {}", value));
}

// The unit normal (dy, -dx) of an edge, from x and y alone: a shape is flat,
// so a huge, infinite or NaN z or w must not reach it. The length is taken in
// double, in which the squares of float differences always fit.
Vector outwardNormal(const Vector& from, const Vector& to) {
    double dx = static_cast<double>(to.x) - from.x;
    double dy = static_cast<double>(to.y) - from.y;
    double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) {
        return Math::VectorNormalize(Vector(to.y - from.y, from.x - to.x, 0, 0));
    }
    return Vector(static_cast<float>(dy / length), static_cast<float>(-dx / length), 0, 0);
}

std::vector<Vector> outwardNormals(const std::vector<Vector>& corners) {
    std::vector<Vector> normals;
    normals.reserve(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        normals.push_back(outwardNormal(corners[i], corners[(i + 1) % corners.size()]));
    }
    return normals;
}

// +1 when the corners in their order turn left at every corner and go round
// once, a convex polygon counter-clockwise; -1 when the same holds clockwise;
// 0 otherwise: repeated corners, corners in line, a bend, or an outline that
// winds round more than once.
int convexWinding(const std::vector<Vector>& corners) {
    const std::size_t n = corners.size();
    if (n < 3) {
        return 0;
    }
    const int winding = Math::orientation(corners[n - 1], corners[0], corners[1]);
    for (std::size_t i = 1; i < n && winding != 0; ++i) {
        if (Math::orientation(corners[i - 1], corners[i], corners[(i + 1) % n]) != winding) {
            return 0;
        }
    }
    // With every turn one way the edges' direction turns one way too, by less
    // than half a turn at each corner: it goes round once exactly when the
    // sign of the edges' x changes twice.
    int changes = 0;
    int first = 0;
    int last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float from = corners[i].x;
        const float to = corners[(i + 1) % n].x;
        const int sign = to > from ? 1 : (to < from ? -1 : 0);
        if (sign == 0) {
            continue;
        }
        first = first == 0 ? sign : first;
        changes += last != 0 && sign != last ? 1 : 0;
        last = sign;
    }
    changes += last != first ? 1 : 0;
    return changes == 2 ? winding : 0;
}

// The convex hull of the corners as they stand, x and y only. Ordinary
// polygons and boxes are convex already, one way round or the other, and
// are copied in order; only a polygon that rounding has bent, reversed in
// part, repeated or laid flat goes through the full hull.
void buildHull(const std::vector<Vector>& corners, ConvexPolygon::Hull& hull) {
    const int winding = convexWinding(corners);
    const std::size_t n = corners.size();
    if (winding != 0) {
        hull.corners.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Vector& p = corners[winding > 0 ? i : n - 1 - i];
            hull.corners[i] = Vector(p.x, p.y, 0, 0);
        }
    } else {
        std::vector<Vector> flatCorners;
        flatCorners.reserve(n);
        for (const Vector& p : corners) {
            flatCorners.push_back(Vector(p.x, p.y, 0, 0));
        }
        hull.corners.clear();
        Math::convexHull(flatCorners, hull.corners);
        // Up to two points come back as they were, repeats included.
        if (hull.corners.size() == 2 && hull.corners[0].x == hull.corners[1].x &&
            hull.corners[0].y == hull.corners[1].y) {
            hull.corners.pop_back();
        }
    }
    hull.minX = hull.maxX = hull.corners.empty() ? 0 : hull.corners[0].x;
    hull.minY = hull.maxY = hull.corners.empty() ? 0 : hull.corners[0].y;
    for (const Vector& p : hull.corners) {
        hull.minX = p.x < hull.minX ? p.x : hull.minX;
        hull.maxX = p.x > hull.maxX ? p.x : hull.maxX;
        hull.minY = p.y < hull.minY ? p.y : hull.minY;
        hull.maxY = p.y > hull.maxY ? p.y : hull.maxY;
    }
}

// An infinite or NaN coordinate has no place in a hull or a side test.
void requireFinite(const std::vector<Vector>& points) {
    for (const Vector& p : points) {
        if (!finiteInPlane(p)) {
            throw GameLogicException(EXCEPTION_WHERE, fmt::format("Invalid polygon point: {}", p));
        }
    }
}

// x and y alone: the closest point of a flat shape does not depend on z or w.
Vector flat(const Vector& v) {
    return Vector(v.x, v.y, 0, 0);
}

} // namespace

ConvexPolygon::ConvexPolygon() {}

ConvexPolygon::ConvexPolygon(const Vector& position, const Vector& size) {
    setBox(position, size);
}

ConvexPolygon::ConvexPolygon(const std::vector<Vector>& points) {
    setPoints(points);
}

ConvexPolygon::ConvexPolygon(const std::string& definition) {
    setFromDefinition(definition);
}

ConvexPolygon::ConvexPolygon(const ConvexPolygon& other) = default;

ConvexPolygon::~ConvexPolygon() {
    clear();
}

void ConvexPolygon::clear() {
    points.clear();
    normals.clear();
    hull.corners.clear();
}

void ConvexPolygon::setBox(const Vector& position, const Vector& size) {
    // Written so that a NaN width or height is refused too.
    if (!(size.x >= 0 && size.y >= 0) || !finiteInPlane(size)) {
        throwInvalidBox(size);
    }
    if (!finiteInPlane(position)) {
        throwInvalidBox(position);
    }
    // The far corners must stay within float, or the box would reach to infinity.
    const Vector farCorner = position + Vector(size.x, -size.y, 0, 0);
    if (!finiteInPlane(farCorner)) {
        throwInvalidBox(size);
    }
    points = {position, position + Vector(size.x, 0, 0, 0), farCorner, position + Vector(0, -size.y, 0, 0)};
    normals = {Vector(0, 1, 0, 0), Vector(1, 0, 0, 0), Vector(0, -1, 0, 0), Vector(-1, 0, 0, 0)};
    boundingBox = AABB(position, size);
    // A width or height of 0, or one too small to move a corner, leaves a segment or a point.
    buildHull(points, hull);
}

void ConvexPolygon::setPoints(const std::vector<Vector>& newPoints) {
    if (newPoints.size() <= 2) {
        throw GameLogicException(EXCEPTION_WHERE, "Polygon needs at least 3 points");
    }
    requireFinite(newPoints);
    std::vector<Vector> corners;
    Math::convexHull(newPoints, corners);
    AABB extent = extentOf(corners);
    // The hull's turns are exact, so three corners or more always enclose an
    // area, however small; fewer mean the points lie in one line or on one spot.
    if (corners.size() < 3 || !hasArea(extent)) {
        throwInvalidSize(extent.getSize());
    }
    points = corners;
    normals = outwardNormals(points);
    boundingBox = extent;
    buildHull(points, hull);
}

void ConvexPolygon::rebuildBoundingBox() {
    boundingBox = extentOf(points);
    if (!hasArea(boundingBox)) {
        throwInvalidSize(boundingBox.getSize());
    }
}

void ConvexPolygon::move(const Vector& offset) {
    // A NaN or huge offset shows in the extent (NaN or beyond float). The
    // points change only once the move is known to succeed.
    AABB extent = extentOf(points.size(), [&](std::size_t i) { return points[i] + offset; });
    if (!hasArea(extent)) {
        throwInvalidSize(extent.getSize());
    }
    for (Vector& p : points) {
        p = p + offset;
    }
    boundingBox = extent;
    // Rounding may bend a thin polygon slightly; the queries read the hull.
    buildHull(points, hull);
}

void ConvexPolygon::setFromDefinition(const std::string& text) {
    std::size_t start = 0;
    std::size_t length = 0;
    // The numbers are read from the matched part only, so text around it
    // cannot shift which elements hold them.
    if (findBoxDefinition(text, start, length)) {
        Utils::StringParser elements(text.substr(start, length), ";,", Utils::StringParser::SKIP_EMPTY);
        bool placed = elements.count() > 4;
        Vector position(placed ? elements.toInt(3) : 0, placed ? elements.toInt(4) : 0, 0, 0);
        setBox(position, Vector(elements.toInt(1), elements.toInt(2), 0, 0));
        return;
    }
    if (findPolygonDefinition(text, start, length)) {
        Utils::StringParser elements(text.substr(start, length), ";,", Utils::StringParser::SKIP_EMPTY);
        std::vector<Vector> corners;
        for (uint32_t i = 1; i < elements.count(); i += 2) {
            corners.push_back(Vector(elements.toFloat(i), elements.toFloat(i + 1), 0, 0));
        }
        setPoints(corners);
        return;
    }
    throw GameLogicException(EXCEPTION_WHERE, fmt::format("Unknown shape definition: \"{}\"", text));
}

bool ConvexPolygon::isValidShapeDefinition(const std::string& text) {
    std::size_t start = 0;
    std::size_t length = 0;
    return findBoxDefinition(text, start, length) || findPolygonDefinition(text, start, length);
}

std::string ConvexPolygon::getShapeDefinition() const {
    if (points.size() <= 2) {
        return "";
    }
    std::string definition = "polygon;";
    for (const Vector& p : points) {
        definition += fmt::format("{:g},{:g};", p.x, p.y);
    }
    return definition;
}

Vector ConvexPolygon::getSupport(const Vector& direction) const {
    if (points.empty()) {
        return Vector();
    }
    std::size_t best = 0;
    float bestDot = points[0] | direction;
    for (std::size_t i = 1; i < points.size(); ++i) {
        float dot = points[i] | direction;
        if (dot > bestDot) {
            best = i;
            bestDot = dot;
        }
    }
    return points[best];
}

// Measured in x and y alone, so that z and w change nothing.
Vector ConvexPolygon::getClosestInside(const Vector& point) const {
    if (points.empty() || Collision::testOverlap(point, *this, Vector())) {
        return point;
    }
    const Vector p = flat(point);
    Vector best = Math::closestPointToLineSegment(p, flat(points[0]), flat(points.back()));
    float bestDistance = Math::VectorLengthSqr(p - best);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Vector candidate = Math::closestPointToLineSegment(p, flat(points[i]), flat(points[i + 1]));
        float distance = Math::VectorLengthSqr(p - candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

bool ConvexPolygon::overlaps(const Vector& position, const Vector& point) const {
    return Collision::testOverlap(point, *this, position);
}

bool ConvexPolygon::overlaps(const Vector& position, const ConvexPolygon& other, const Vector& otherPosition) const {
    return Collision::testOverlap(*this, position, other, otherPosition);
}

bool ConvexPolygon::overlaps(const Vector& position, const AABB& box) const {
    return Collision::testOverlap(box, *this, position);
}

bool ConvexPolygon::contains(const Vector& position, const Vector& point) const {
    return Collision::testInside(*this, position, point);
}

bool ConvexPolygon::contains(const Vector& position, const ConvexPolygon& other, const Vector& otherPosition) const {
    return Collision::testInside(*this, position, other, otherPosition);
}

bool ConvexPolygon::contains(const Vector& position, const AABB& box) const {
    return Collision::testInside(*this, position, box);
}

float ConvexPolygon::getDistance(const Vector& position, const Vector& point) const {
    return Collision::test(point, *this, position).distance;
}

float ConvexPolygon::getDistance(const Vector& position, const ConvexPolygon& other, const Vector& otherPosition) const {
    return Collision::test(*this, position, other, otherPosition).distance;
}

float ConvexPolygon::getDistance(const Vector& position, const AABB& box) const {
    return Collision::test(box, *this, position).distance;
}

float ConvexPolygon::getDistanceInDirection(const Vector&, const Vector&, const Vector&) const {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "float Engine::Physics2D::ConvexPolygon::getDistanceInDirection(const "
                                  "Engine::Math::Vector&, const Engine::Math::Vector&, const Engine::Math::Vector&) "
                                  "const");
}

float ConvexPolygon::getDistanceInDirection(const Vector&, const ConvexPolygon&, const Vector&, const Vector&) const {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "float Engine::Physics2D::ConvexPolygon::getDistanceInDirection(const "
                                  "Engine::Math::Vector&, const Engine::Physics2D::ConvexPolygon&, const "
                                  "Engine::Math::Vector&, const Engine::Math::Vector&) const");
}

float ConvexPolygon::getDistanceInDirection(const Vector&, const AABB&, const Vector&) const {
    throw NotImplementedException(EXCEPTION_WHERE,
                                  "float Engine::Physics2D::ConvexPolygon::getDistanceInDirection(const "
                                  "Engine::Math::Vector&, const Engine::Physics2D::AABB&, const "
                                  "Engine::Math::Vector&) const");
}

} // namespace Physics2D
} // namespace Engine
