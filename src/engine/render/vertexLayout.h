#pragma once
// The attribute arrays of the one vertex record, placed by the record's own
// field offsets: 0 position, 1 texture coordinates, 2 normal, 3 the fourth
// vector, 4 colour.

#include <cstdint>

namespace Engine {
namespace Render {

constexpr uint32_t VERTEX_ATTRIBUTE_COUNT = 5;

// Enables the attribute array at `location` over the records of the bound GL_ARRAY_BUFFER.
void enableVertexAttribute(uint32_t location);
void disableVertexAttribute(uint32_t location);

} // namespace Render
} // namespace Engine
