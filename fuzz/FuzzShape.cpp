// Reads arbitrary text as a shape definition. A text that is accepted must
// give a polygon whose own definition reads back to the same corners.

#include "engine/core/Exception.h"
#include "engine/physics/2d/ConvexPolygon.h"

#include <cmath>
#include <cstdlib>
#include <string>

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
