#pragma once
// A convex polygon in its own local coordinates: its corners counter-clockwise
// (y upwards), the outward normal of every edge and a cached bounding box. The
// hit shape of every game target. Queries take the polygon's placement as a
// position that moves its points.
//
// The region every overlap and containment query answers for is the convex
// hull of the corners as they stand, held beside them and rebuilt whenever
// they change (setBox, setPoints, move). Moving rounds the corners, which can
// bend a thin polygon, reverse it, repeat a corner or lay it flat: the points
// and normals stay as move stores them, but the queries see one convex region,
// the hull of the moved corners, exactly. A box of zero width or height is a
// segment and a box of zero size a point; touching is no overlap for them
// either. test(point, polygon) and getDistance read the stored normals.

#include "engine/math/TVector.h"
#include "engine/physics/2d/AABB.h"

#include <string>
#include <vector>

namespace Engine {
namespace Physics2D {

class ConvexPolygon {
public:
    ConvexPolygon();
    ConvexPolygon(const Math::Vector& position, const Math::Vector& size);
    explicit ConvexPolygon(const std::vector<Math::Vector>& points);
    explicit ConvexPolygon(const std::string& definition);
    ConvexPolygon(const ConvexPolygon& other);
    ConvexPolygon& operator=(const ConvexPolygon& other) = default;
    virtual ~ConvexPolygon();

    // Empties points and normals; the bounding box stays.
    void clear();

    // A box hanging down from its corner of least x and greatest y; a zero
    // width or height is accepted. Throws GameLogicException, leaving the
    // polygon as it was, on a negative size, an infinite or NaN size or
    // position, or a far corner beyond float.
    void setBox(const Math::Vector& position, const Math::Vector& size);
    // The convex hull of the points. Throws GameLogicException for two points
    // or fewer, for an infinite or NaN coordinate, for points without area (all
    // equal or in one line) and for an extent beyond float; the polygon is then unchanged.
    void setPoints(const std::vector<Math::Vector>& points);
    // "box;width,height[;x,y]" or "polygon;x,y;x,y;x,y[;...]", found anywhere
    // in the text. Throws GameLogicException when neither is found.
    void setFromDefinition(const std::string& text);
    static bool isValidShapeDefinition(const std::string& text);
    // The corners as a polygon definition; "" for a polygon of two points or fewer.
    std::string getShapeDefinition() const;

    // Moves every point; the normals stay and the bounding box and the hull
    // are rebuilt. Throws GameLogicException, leaving the polygon as it was,
    // when the moved points lose their width or height or leave float's range.
    // Rounding may bend a thin polygon a little; the queries answer for the
    // hull of the moved corners.
    void move(const Math::Vector& offset);
    // The points' extent, held with its corner of least x and greatest y as
    // position, like the box of setBox, its size rounded up so that the box
    // covers every point. Throws GameLogicException when the extent has no
    // width or no height or does not fit in float.
    void rebuildBoundingBox();

    // The point farthest along direction; the earliest one on ties.
    Math::Vector getSupport(const Math::Vector& direction) const;
    // The point itself when it lies in the polygon or on its edge, else the
    // nearest point of its edges.
    Math::Vector getClosestInside(const Math::Vector& point) const;

    unsigned getPointCount() const { return static_cast<unsigned>(points.size()); }
    Math::Vector getPoint(unsigned index) const { return points[index]; }
    Math::Vector getEdgeNormal(unsigned index) const { return normals[index]; }
    AABB getBoundingBox() const { return boundingBox; }

    // The convex hull of the corners as they stand, counter-clockwise, each
    // corner once, x and y only: three corners or more with area, two for a
    // segment, one for a point, none for an empty polygon. With its extent.
    struct Hull {
        std::vector<Math::Vector> corners;
        float minX = 0;
        float maxX = 0;
        float minY = 0;
        float maxY = 0;
    };
    // What the overlap and containment queries read; valid until the polygon changes.
    const Hull& getHull() const { return hull; }

    bool overlaps(const Math::Vector& position, const Math::Vector& point) const;
    bool overlaps(const Math::Vector& position, const ConvexPolygon& other, const Math::Vector& otherPosition) const;
    bool overlaps(const Math::Vector& position, const AABB& box) const;

    // The game's hit test: the point lies in the moved bounding box, edges included.
    bool contains(const Math::Vector& position, const Math::Vector& point) const;
    bool contains(const Math::Vector& position, const ConvexPolygon& other, const Math::Vector& otherPosition) const;
    bool contains(const Math::Vector& position, const AABB& box) const;

    float getDistance(const Math::Vector& position, const Math::Vector& point) const;
    // Has no implementation: throws NotImplementedException.
    float getDistance(const Math::Vector& position, const ConvexPolygon& other, const Math::Vector& otherPosition) const;
    // Has no implementation: throws NotImplementedException.
    float getDistance(const Math::Vector& position, const AABB& box) const;

    // None has an implementation: each throws NotImplementedException.
    float getDistanceInDirection(const Math::Vector& position, const Math::Vector& point,
                                 const Math::Vector& direction) const;
    float getDistanceInDirection(const Math::Vector& position, const ConvexPolygon& other,
                                 const Math::Vector& otherPosition, const Math::Vector& direction) const;
    float getDistanceInDirection(const Math::Vector& position, const AABB& box, const Math::Vector& direction) const;

private:
    std::vector<Math::Vector> points;
    std::vector<Math::Vector> normals;
    AABB boundingBox;
    Hull hull;
};

} // namespace Physics2D
} // namespace Engine
