// The workload of the shape-query benchmark: ordinary convex polygons (the
// game's 128 by 128 hit box and a hexagon) asked every overlap and
// containment question, and moved. Built twice: SHAPE_BENCH_SUITE names the
// entry point, and the engine it sees is the one its include path gives.

#include "ShapeBench.h"

#include "engine/physics/2d/AABB.h"
#include "engine/physics/2d/ConvexPolygon.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ShapeBench {

namespace {

using Engine::Math::Vector;
using Engine::Physics2D::AABB;
using Engine::Physics2D::ConvexPolygon;

// Call i of a query uses input i % 1024, so with 200000 calls each input is asked about 195 times
// and every round sees the same mix.
constexpr int INPUTS = 1024;

// A small fixed generator, so that both builds see the same inputs.
class Sequence {
public:
    float next(float low, float high) {
        // A 64-bit linear congruential step that wraps modulo 2^64, so the same seed gives the
        // same sequence in both builds.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits over 2^53 give a fraction in [0, 1) that a double holds exactly.
        const double unit = static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
        return static_cast<float>(low + (high - low) * unit);
    }
    // Floored, so whole(40, 290) yields whole numbers from 40 to 289.
    float whole(float low, float high) { return std::floor(next(low, high)); }

private:
    // A fixed seed, so every Inputs built draws the same values.
    uint64_t state = 20261215;
};

ConvexPolygon hexagon(float radius) {
    std::vector<Vector> corners;
    for (int i = 0; i < 6; ++i) {
        // Six corners 60 degrees apart, counterclockwise, turned by 0.1 radian so that no edge is
        // axis-aligned; the first corner lies at angle 0.1.
        const double angle = i * 3.141592653589793 / 3 + 0.1;
        corners.push_back(Vector(static_cast<float>(radius * std::cos(angle)),
                                 static_cast<float>(radius * std::sin(angle)), 0, 0));
    }
    // Corners lie around the origin; each query places the polygon with a separate position
    // argument.
    return ConvexPolygon(corners);
}

struct Inputs {
    // The game's hit box at a target's position.
    ConvexPolygon hitBox{Vector(0, 0), Vector(128, 128)};
    Vector target{100, 300, 0, 0};
    ConvexPolygon big = hexagon(60);
    ConvexPolygon small = hexagon(12);
    Vector centre{400, 300, 0, 0};
    // Shots around the target, other placements around the hexagon, boxes.
    std::vector<Vector> shots;
    std::vector<Vector> points;
    std::vector<Vector> places;
    std::vector<Vector> boxPlaces;
    std::vector<AABB> boxes;
    std::vector<Vector> offsets;

    // Each pass of the loop draws its values in a fixed order: adding or reordering a draw changes
    // every input after it.
    Inputs() {
        Sequence s;
        for (int i = 0; i < INPUTS; ++i) {
            // Shots span x 40 to 289 and y 110 to 359 around the target at (100, 300).
            shots.push_back(Vector(s.whole(40, 290), s.whole(110, 360), 0, 0));
            points.push_back(Vector(s.next(320, 480), s.next(220, 380), 0, 0));
            places.push_back(Vector(s.next(300, 500), s.next(200, 400), 0, 0));
            boxPlaces.push_back(Vector(s.whole(-120, 120), s.whole(-100, 140), 0, 0));
            // A box per input, its first vector drawn near the hexagon's centre (400, 300) and its
            // second between 2 and 40 on each axis.
            boxes.push_back(AABB(Vector(s.next(300, 480), s.next(220, 400), 0, 0),
                                 Vector(s.next(2, 40), s.next(2, 40), 0, 0)));
            offsets.push_back(Vector(s.next(-3, 3), s.next(-3, 3), 0, 0));
        }
    }
};

template <typename Query>
Timing measure(const char* name, int calls, Query query) {
    long answers = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        // The count of true answers is summed so the calls cannot be dropped as unused, and so
        // both builds can be compared.
        answers += query(i % INPUTS) ? 1 : 0;
    }
    const auto end = std::chrono::steady_clock::now();
    const double nanoseconds = std::chrono::duration<double, std::nano>(end - start).count();
    // The whole pass's time is divided by calls, giving the mean nanoseconds per call.
    return {name, nanoseconds / calls, answers};
}

// move there and back, so that the polygon stays where it was up to rounding.
Timing measureMove(const char* name, int calls, ConvexPolygon polygon, const std::vector<Vector>& offsets) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        // Each offset serves two calls: even calls move by it, odd calls move back by its
        // negation.
        const Vector& offset = offsets[(i / 2) % INPUTS];
        polygon.move(i % 2 == 0 ? offset : Vector() - offset);
    }
    const auto end = std::chrono::steady_clock::now();
    // The corners' rounded x + y are summed after the clock stops, so drift from repeated moves
    // shows as differing answers without being timed.
    long corners = 0;
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        corners += static_cast<long>(std::lround(polygon.getPoint(i).x + polygon.getPoint(i).y));
    }
    return {name, std::chrono::duration<double, std::nano>(end - start).count() / calls, corners};
}

} // namespace

std::vector<Timing> SHAPE_BENCH_SUITE(int calls) {
    // Built on the first call and reused in every later round, outside the timed loops.
    static const Inputs in;
    std::vector<Timing> timings;
    timings.push_back(measure("hit test: contains(point), box", calls,
                              [&](int i) { return in.hitBox.contains(in.target, in.shots[i]); }));
    timings.push_back(measure("point in polygon: overlaps(point), box", calls,
                              [&](int i) { return in.hitBox.overlaps(in.target, in.shots[i]); }));
    timings.push_back(measure("point in polygon: overlaps(point), hexagon", calls,
                              [&](int i) { return in.big.overlaps(in.centre, in.points[i]); }));
    timings.push_back(measure("polygon overlaps polygon: boxes", calls, [&](int i) {
        return in.hitBox.overlaps(in.target, in.hitBox, in.target + in.boxPlaces[i]);
    }));
    timings.push_back(measure("polygon overlaps polygon: hexagons", calls,
                              [&](int i) { return in.big.overlaps(in.centre, in.small, in.places[i]); }));
    timings.push_back(measure("AABB overlaps hexagon", calls,
                              [&](int i) { return in.big.overlaps(in.centre, in.boxes[i]); }));
    timings.push_back(measure("hexagon inside hexagon", calls,
                              [&](int i) { return in.big.contains(in.centre, in.small, in.places[i]); }));
    timings.push_back(measure("AABB inside hexagon", calls,
                              [&](int i) { return in.big.contains(in.centre, in.boxes[i]); }));
    // The polygon is copied into measureMove, so its moves leave the shared hit box unchanged.
    timings.push_back(measureMove("move: box", calls, in.hitBox, in.offsets));
    timings.push_back(measureMove("move: hexagon", calls, in.big, in.offsets));
    return timings;
}

} // namespace ShapeBench
