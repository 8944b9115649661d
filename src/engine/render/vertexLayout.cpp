/*
 * Maps each attribute location to its float count and Vertex field offset, and switches the
 * matching GL attribute array on or off with the Vertex size as stride.
 */
#include "engine/render/vertexLayout.h"

#include "engine/render/Vertex.h"

#include <GL/glew.h>

#include <cstddef>

namespace Engine {
namespace Render {

namespace {

struct Attribute {
    GLint components;
    size_t offset;
};

// The floats each attribute takes from its field; the fields keep four floats each.
const Attribute ATTRIBUTES[VERTEX_ATTRIBUTE_COUNT] = {
    {3, offsetof(Vertex, position)}, {2, offsetof(Vertex, uv)},    {3, offsetof(Vertex, normal)},
    {3, offsetof(Vertex, extra)},    {4, offsetof(Vertex, color)},
};

} // namespace

void enableVertexAttribute(uint32_t location) {
    // Locations at or past the count are ignored, so ATTRIBUTES is never indexed out of range.
    if (location >= VERTEX_ATTRIBUTE_COUNT)
        return;
    const Attribute& attribute = ATTRIBUTES[location];
    glEnableVertexAttribArray(location);
    // The offset goes in as a pointer because, with an array buffer bound, GL reads that argument
    // as a byte offset into it.
    glVertexAttribPointer(location, attribute.components, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(attribute.offset));
}

void disableVertexAttribute(uint32_t location) {
    if (location < VERTEX_ATTRIBUTE_COUNT)
        glDisableVertexAttribArray(location);
}

} // namespace Render
} // namespace Engine
