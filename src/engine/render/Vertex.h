#pragma once
// The one vertex record of the engine: 20 floats feeding attribute locations
// 0 to 4. Its bytes are also the record of the vertex buffer file.

#include "engine/math/TVector.h"

namespace Engine {
namespace Render {

class Vertex {
public:
    // All zero but the colour, which is opaque white.
    Vertex() {}
    Vertex(float x, float y, float z, float u, float v) : position(x, y, z, 0), uv(u, v, 0, 0) {}

    Math::Vector position;
    // u and v, then two unused floats.
    Math::Vector uv;
    Math::Vector normal;
    // A fourth per-vertex vector that nothing in the engine writes.
    Math::Vector extra;
    Math::Vector color = Math::Vector(1, 1, 1, 1);
};

} // namespace Render
} // namespace Engine
