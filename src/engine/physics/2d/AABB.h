#pragma once
// An axis-aligned box: a position and a size (width in x, height in y), also
// the cached bounding box of every polygon. Each operation reads the position
// in one of three ways, noted on it: as the corner of least x and greatest y
// (the box hangs down from it), as the start of a span to position + size, or
// as the centre with size as the half-extents.

#include "engine/math/TVector.h"

namespace Engine {
namespace Physics2D {

class AABB {
public:
    AABB();
    AABB(const Math::Vector& position, const Math::Vector& size);
    AABB(const AABB& other);
    AABB& operator=(const AABB& other);
    virtual ~AABB();

    Math::Vector getSize() const { return size; }

    // Corner reading: the least and the greatest corner.
    Math::Vector getExtentMin() const;
    Math::Vector getExtentMax() const;

    unsigned getPointCount() const { return 4; }
    // Corner reading, counter-clockwise from the corner of greatest x and least
    // y; every index from 3 on gives the corner of least x and least y.
    Math::Vector getPoint(unsigned index) const;
    // The outward normal of the edge from point index to the next one.
    Math::Vector getEdgeNormal(unsigned index) const;

    // Span reading.
    Math::Vector getClosestPoint(const Math::Vector& point) const;
    // Span reading: the other box lies inside this one, edges included. These
    // three are false for a point or position that is infinite or NaN and for
    // a NaN size; an infinite size reaches without end.
    bool contains(const AABB& other) const;
    // Span reading, edges included.
    bool overlaps(const Math::Vector& point) const;
    // Span reading: boxes that only touch overlap.
    bool overlaps(const AABB& other) const;

    // Centre reading: the corner farthest along direction; a component whose
    // sign bit is set (-0 too) picks the negative side.
    Math::Vector getSupport(const Math::Vector& direction) const;

    AABB translated(const Math::Vector& offset) const;
    AABB operator+(const Math::Vector& offset) const;

private:
    Math::Vector position;
    Math::Vector size;
};

} // namespace Physics2D
} // namespace Engine
