#pragma once
// Geometric algorithms on vectors: the convex hull of 2D points and the
// closest point of a segment. Both work in x and y and carry z and w along.

#include "engine/math/TVector.h"
#include "engine/math/predicates.h"

#include <cstddef>
#include <vector>

namespace Engine {
namespace Math {

namespace Detail {

// A 2D hull compares and measures x and y only: z and w are carried along.
template <typename T>
bool samePoint(const TVector<T>& a, const TVector<T>& b) {
    return a.x == b.x && a.y == b.y;
}

// The first point of least x that is a corner of the hull: of several
// points in line at the least x only the lowest and the highest are corners.
template <typename T>
std::size_t hullStart(const std::vector<TVector<T>>& in) {
    T minX = in[0].x;
    for (const TVector<T>& p : in) {
        minX = p.x < minX ? p.x : minX;
    }
    T minY = in[0].y;
    T maxY = in[0].y;
    bool seen = false;
    for (const TVector<T>& p : in) {
        if (!(p.x == minX)) {
            continue;
        }
        minY = !seen || p.y < minY ? p.y : minY;
        maxY = !seen || p.y > maxY ? p.y : maxY;
        seen = true;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i].x == minX && (in[i].y == minY || in[i].y == maxY)) {
            return i;
        }
    }
    return 0;
}

// Whether q lies farther from p than c, both on one ray from p (which is a
// corner, so points in line with it never lie on both sides of it). Decided by
// comparing coordinates, which is exact where squared lengths would round.
template <typename T>
bool farther(const TVector<T>& p, const TVector<T>& q, const TVector<T>& c) {
    if (q.x != c.x) {
        return q.x > c.x ? q.x > p.x : q.x < p.x;
    }
    if (q.y != c.y) {
        return q.y > c.y ? q.y > p.y : q.y < p.y;
    }
    return false;
}

// The next corner after p: the point with every other point on its left or
// in line before it; of points in line the farthest, so edge points are passed.
// The turn's sign is exact, so no rounding can make two corners disagree.
template <typename T>
std::size_t hullNext(const std::vector<TVector<T>>& in, const TVector<T>& p) {
    std::size_t candidate = 0;
    for (std::size_t q = 1; q < in.size(); ++q) {
        if (samePoint(in[q], p)) {
            continue;
        }
        if (samePoint(in[candidate], p)) {
            candidate = q;
            continue;
        }
        int turn = orientation(p, in[candidate], in[q]);
        if (turn < 0 || (turn == 0 && farther(p, in[q], in[candidate]))) {
            candidate = q;
        }
    }
    return candidate;
}

} // namespace Detail

// Gift wrapping: appends the hull's corners to out (which is not cleared),
// counter-clockwise with y upwards, from the first corner of least x, each
// once. Points equal in x and y count once and points on an edge are no
// corners, so points all in one line give the line's two ends and equal
// points give one. Exact for all finite input (double: while its products stay in range).
// Up to two points replace out's content as they are. True when out is not empty.
template <typename T>
bool convexHull(const std::vector<TVector<T>>& in, std::vector<TVector<T>>& out) {
    if (in.size() <= 2) {
        out = in;
        return true;
    }
    const TVector<T> start = in[Detail::hullStart(in)];
    TVector<T> current = start;
    // A hull has at most as many corners as there are points; the bound keeps
    // the walk finite for input that is not finite.
    for (std::size_t corners = 0; corners < in.size(); ++corners) {
        out.push_back(current);
        current = in[Detail::hullNext(in, current)];
        if (Detail::samePoint(current, start)) {
            break;
        }
    }
    return !out.empty();
}

// The point of segment a-b nearest to p. The int form only ever gives an end,
// as its interpolation truncates; a segment of zero length gives a.
template <typename T>
TVector<T> closestPointToLineSegment(const TVector<T>& p, const TVector<T>& a, const TVector<T>& b) {
    float lengthSqr = VectorLengthSqr(b - a);
    if (lengthSqr == 0.0f) {
        return a;
    }
    float t = ((b - a) | (p - a)) / lengthSqr;
    if (t <= 0.0f) {
        return a;
    }
    if (t >= 1.0f) {
        return b;
    }
    return VectorLerp(a, b, t);
}

} // namespace Math
} // namespace Engine
