#pragma once
// A general polygon: a shape type named by the collision queries, which have
// no implementation for it yet; it carries no data.

namespace Engine {
namespace Physics2D {

class Polygon {};

} // namespace Physics2D
} // namespace Engine
