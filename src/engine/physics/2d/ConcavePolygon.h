#pragma once
// A concave polygon: a shape type named by the collision queries, which have
// no implementation for it yet; it carries no data.

namespace Engine {
namespace Physics2D {

class ConcavePolygon {};

} // namespace Physics2D
} // namespace Engine
