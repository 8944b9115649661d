#pragma once
// Collision queries between pairs of 2D shapes: test (hit, signed distance,
// normal), testInside (containment) and testOverlap (touching or overlapping).
// The simpler shape comes first (point, box, ray, polygon) and every polygon
// is followed by the position that moves its points. Boxes given here are
// read by their corner of least x and greatest y, as the game places them,
// except where a query is AABB::contains or AABB::overlaps itself. Shapes are
// flat: only x and y count. A point or position that is infinite or NaN is
// never inside and overlaps nothing (but for the one NaN case noted below).
// testOverlap and testInside with a polygon answer exactly for the convex
// hull of its corners as they stand (ConvexPolygon::getHull), moved or not:
// a segment for a box of zero width or height, a point for a box of zero size.

#include "engine/math/TVector.h"
#include "engine/physics/2d/collision/TestResult.h"

namespace Engine {
namespace Physics2D {

class AABB;
class ConcavePolygon;
class ConvexPolygon;
class Polygon;
class Ray;

namespace Collision {

// Two points closer than this are the same point.
constexpr float VECTOR_MAX_DISTANCE = 0.01f;

// Hit within VECTOR_MAX_DISTANCE; the normal points from b to a.
TestResult test(const Math::Vector& a, const Math::Vector& b);
// Distance from the box, -0 inside; the normal points from the box to the point.
TestResult test(const Math::Vector& point, const AABB& box);
// Distance from the ray; hit within 0.001.
TestResult test(const Math::Vector& point, const Ray& ray);
// The least depth of the point behind the polygon's edges: positive inside,
// negative outside, with that edge's normal; hit inside or on the boundary.
TestResult test(const Math::Vector& point, const ConvexPolygon& polygon, const Math::Vector& position);
// Not implemented: these throw NotImplementedException.
TestResult test(const Math::Vector& point, const Polygon& polygon, const Math::Vector& position);
TestResult test(const Math::Vector& point, const ConcavePolygon& polygon, const Math::Vector& position);
TestResult test(const AABB& a, const AABB& b);
TestResult test(const AABB& box, const Ray& ray);
TestResult test(const AABB& box, const ConvexPolygon& polygon, const Math::Vector& position);
// Tests the two bounding boxes first, which is not implemented: always throws.
TestResult test(const ConvexPolygon& a, const Math::Vector& positionA, const ConvexPolygon& b, const Math::Vector& positionB);
TestResult test(const ConvexPolygon& polygon, const Math::Vector& position, const AABB& box);
TestResult test(const ConvexPolygon& polygon, const Math::Vector& position, const Math::Vector& point);

// The point lies in the box, edges included; NaN gives false.
bool testInside(const Math::Vector& point, const AABB& box);
// The point lies in the polygon's moved bounding box, edges included, compared
// exactly: the game's hit test, exact for the boxes of setBox.
bool testInside(const Math::Vector& point, const ConvexPolygon& polygon, const Math::Vector& position);
// AABB::contains: b lies inside a.
bool testInside(const AABB& a, const AABB& b);
// The box lies inside the polygon, edges included: what ConvexPolygon::contains asks.
bool testInside(const AABB& box, const ConvexPolygon& polygon, const Math::Vector& position);
// b lies inside a, edges included.
bool testInside(const ConvexPolygon& a, const Math::Vector& positionA, const ConvexPolygon& b, const Math::Vector& positionB);
bool testInside(const ConvexPolygon& polygon, const Math::Vector& position, const AABB& box);
bool testInside(const ConvexPolygon& polygon, const Math::Vector& position, const Math::Vector& point);
bool testInside(const AABB& box, const Math::Vector& point);

// Squared distance at most VECTOR_MAX_DISTANCE squared.
bool testOverlap(const Math::Vector& a, const Math::Vector& b);
// The point lies in the box, edges included; NaN gives true, infinity false.
bool testOverlap(const Math::Vector& point, const AABB& box);
// The point lies in the polygon's hull, edges included.
bool testOverlap(const Math::Vector& point, const ConvexPolygon& polygon, const Math::Vector& position);
// AABB::overlaps: touching boxes overlap.
bool testOverlap(const AABB& a, const AABB& b);
// Separating axes: shapes that only touch do not overlap, so neither do two
// points on one spot, while a point strictly inside a region with area does.
bool testOverlap(const AABB& box, const ConvexPolygon& polygon, const Math::Vector& position);
bool testOverlap(const ConvexPolygon& a, const Math::Vector& positionA, const ConvexPolygon& b, const Math::Vector& positionB);
bool testOverlap(const ConvexPolygon& polygon, const Math::Vector& position, const AABB& box);
bool testOverlap(const ConvexPolygon& polygon, const Math::Vector& position, const Math::Vector& point);

} // namespace Collision
} // namespace Physics2D
} // namespace Engine
