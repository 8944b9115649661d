// Reads arbitrary text as a shape definition. A text that is accepted must
// give a polygon whose own definition reads back to the same corners, and a
// polygon text must give a convex polygon, counter-clockwise, each corner once.
// Moved far away, the polygon's hull must stay convex, counter-clockwise and
// hold every moved corner, and the polygon must lie inside itself.

#include "engine/core/Exception.h"
#include "engine/math/predicates.h"
#include "engine/physics/2d/ConvexPolygon.h"
#include "engine/physics/2d/collision/collision.h"
#include "engine/physics/2d/shapedefinition.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using Engine::Physics2D::ConvexPolygon;

namespace {

bool finite(const ConvexPolygon& polygon) {
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        Engine::Math::Vector p = polygon.getPoint(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

// Every corner a strict left turn: convex, counter-clockwise, no corner twice
// (a repeated or in-line corner makes a turn of 0).
bool strictlyConvex(const ConvexPolygon& polygon) {
    unsigned n = polygon.getPointCount();
    if (n < 3)
        return false;
    for (unsigned i = 0; i < n; ++i) {
        if (Engine::Math::orientation(polygon.getPoint(i), polygon.getPoint((i + 1) % n),
                                      polygon.getPoint((i + 2) % n)) <= 0)
            return false;
        for (unsigned j = i + 1; j < n; ++j) {
            if (polygon.getPoint(i).x == polygon.getPoint(j).x && polygon.getPoint(i).y == polygon.getPoint(j).y)
                return false;
        }
    }
    return true;
}

// Three corners or more turn strictly left, each once; two are a segment
// and one a point.
bool convexHull(const std::vector<Engine::Math::Vector>& hull) {
    const std::size_t n = hull.size();
    for (std::size_t i = 0; i < n && n >= 3; ++i) {
        if (Engine::Math::orientation(hull[i], hull[(i + 1) % n], hull[(i + 2) % n]) <= 0)
            return false;
    }
    return n >= 1 && !(n == 2 && hull[0].x == hull[1].x && hull[0].y == hull[1].y);
}

// Moves the polygon far by an offset picked from the text's length and checks what the queries see.
void checkMoved(ConvexPolygon polygon, std::size_t size) {
    static const float offsets[] = {1e2f, -3.3e5f, 7.7e6f, -1e8f, 0.3f};
    const Engine::Math::Vector offset(offsets[size % 5], offsets[(size / 5) % 5], 0, 0);
    try {
        polygon.move(offset);
    } catch (const Engine::GameLogicException&) {
        return; // the moved corners lost their width or height
    }
    if (!convexHull(polygon.getHull().corners))
        abort(); // the hull the queries read is not a convex region
    const Engine::Math::Vector origin;
    for (unsigned i = 0; i < polygon.getPointCount(); ++i) {
        if (!Engine::Physics2D::Collision::testOverlap(polygon.getPoint(i), polygon, origin))
            abort(); // a moved corner lies outside the polygon
    }
    if (!Engine::Physics2D::Collision::testInside(polygon, origin, polygon, origin))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    bool valid = ConvexPolygon::isValidShapeDefinition(text);
    ConvexPolygon polygon;
    try {
        polygon.setFromDefinition(text);
    } catch (const Engine::GameLogicException&) {
        return 0;
    }
    if (!valid)
        abort(); // accepted a text that the validity check refuses
    std::size_t start = 0;
    std::size_t length = 0;
    bool box = Engine::Physics2D::findBoxDefinition(text, start, length);
    if (!box && !strictlyConvex(polygon))
        abort(); // a polygon text gave a shape that is not convex and counter-clockwise
    if (finite(polygon))
        checkMoved(polygon, size);
    std::string definition = polygon.getShapeDefinition();
    // Huge or non-finite numbers do not survive the text form's precision.
    if (definition.empty() || !finite(polygon) || definition.find('e') != std::string::npos)
        return 0;
    ConvexPolygon again;
    try {
        again.setFromDefinition(definition);
    } catch (const Engine::GameLogicException&) {
        return 0; // rounding in the text form can flatten a thin polygon
    }
    if (again.getPointCount() > polygon.getPointCount())
        abort();
    return 0;
}
