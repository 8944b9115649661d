#pragma once
// Geometric algorithms on vectors: the convex hull of 2D points and the
// closest point of a segment. Both work in x and y and carry z and w along.

#include "engine/math/TVector.h"
#include "engine/math/predicates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace Engine {
namespace Math {

namespace Detail {

template <typename T>
bool isNan(T value) {
    if constexpr (std::is_floating_point<T>::value) {
        return std::isnan(value);
    } else {
        return false;
    }
}

// Less-than that puts NaN after every number, so that sorting stays well
// defined (and ends) for any input; -0 and +0 are one value.
template <typename T>
bool lessValue(T a, T b) {
    return a < b || (isNan(b) && !isNan(a));
}

// A point of the input, x and y only, with its position there. The hull
// sorts and walks these small copies, in order in memory: jumping about a
// large input for every comparison, or copying whole points, costs more than
// the comparisons themselves.
template <typename T>
struct Indexed {
    T x;
    T y;
    std::size_t position;

    TVector<T> point() const { return TVector<T>(x, y, 0, 0); }
};

// The input by x, then y, then position: the first of points equal in x and y
// comes first.
template <typename T>
std::vector<Indexed<T>> sortedByXY(const std::vector<TVector<T>>& in) {
    std::vector<Indexed<T>> sorted(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        sorted[i] = {in[i].x, in[i].y, i};
    }
    std::sort(sorted.begin(), sorted.end(), [](const Indexed<T>& a, const Indexed<T>& b) {
        if (lessValue(a.x, b.x) || lessValue(b.x, a.x)) {
            return lessValue(a.x, b.x);
        }
        if (lessValue(a.y, b.y) || lessValue(b.y, a.y)) {
            return lessValue(a.y, b.y);
        }
        return a.position < b.position;
    });
    return sorted;
}

// Keeps the first of each run of points equal in x and y (z and w play no part).
template <typename T>
void dropRepeats(std::vector<Indexed<T>>& sorted) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (kept == 0 || !(sorted[kept - 1].x == sorted[i].x && sorted[kept - 1].y == sorted[i].y)) {
            sorted[kept++] = sorted[i];
        }
    }
    sorted.resize(kept);
}

// Appends sorted[point] to a chain of places in sorted, first dropping every
// corner above floor that would not be a strict left turn, so points on an
// edge are no corners. The turn's sign is exact, so no rounding can make two
// corners disagree.
template <typename T>
void addToChain(const std::vector<Indexed<T>>& sorted, std::vector<std::size_t>& chain, std::size_t point,
                std::size_t floor) {
    while (chain.size() >= floor + 2 && orientation(sorted[chain[chain.size() - 2]].point(),
                                                    sorted[chain.back()].point(), sorted[point].point()) <= 0) {
        chain.pop_back();
    }
    chain.push_back(point);
}

// Andrew's monotone chain over the sorted distinct points: the lower chain
// from the least to the greatest, then the upper one back; counter-clockwise
// from the corner of least x and least y. Places in sorted.
template <typename T>
std::vector<std::size_t> hullCorners(const std::vector<Indexed<T>>& sorted) {
    std::vector<std::size_t> chain;
    // The lower chain, then the upper one on top of its last point.
    chain.reserve(sorted.size() + 1);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        addToChain(sorted, chain, i, 0);
    }
    if (sorted.size() < 2) {
        return chain;
    }
    std::size_t lower = chain.size();
    for (std::size_t i = sorted.size() - 1; i-- > 0;) {
        addToChain(sorted, chain, i, lower - 1);
    }
    // The upper chain ends where the lower one began.
    chain.pop_back();
    return chain;
}

// Where the list starts: of the corners of least x (the lowest and the
// highest point there) the one that comes first in the input.
template <typename T>
std::size_t hullStart(const std::vector<Indexed<T>>& sorted, const std::vector<std::size_t>& corners) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const Indexed<T>& corner = sorted[corners[i]];
        if (corner.x == sorted[corners[0]].x && corner.position < sorted[corners[start]].position) {
            start = i;
        }
    }
    return start;
}

} // namespace Detail

// Appends the hull's corners to out (which is not cleared), counter-clockwise
// with y upwards, from the first input point of least x that is a corner,
// each once. Points equal in x and y count once (the first of them is the one
// listed) and points on an edge are no corners, so points all in one line
// give the line's two ends and equal points give one. Exact for all finite
// input; for input with NaN or infinite x or y the result is some list of at
// most in.size() of its points. Up to two points replace out's content as they
// are. True when out is not empty. O(n log n).
template <typename T>
bool convexHull(const std::vector<TVector<T>>& in, std::vector<TVector<T>>& out) {
    if (in.size() <= 2) {
        out = in;
        return true;
    }
    std::vector<Detail::Indexed<T>> sorted = Detail::sortedByXY(in);
    Detail::dropRepeats(sorted);
    std::vector<std::size_t> corners = Detail::hullCorners(sorted);
    std::size_t start = Detail::hullStart(sorted, corners);
    out.reserve(out.size() + corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        out.push_back(in[sorted[corners[(start + i) % corners.size()]].position]);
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
