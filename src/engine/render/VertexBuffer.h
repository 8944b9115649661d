#pragma once
// Collects vertices in memory (one textured quad per `draw`), uploads them
// once into a GL buffer and sets up the attribute arrays for drawing; it can
// dump its pending vertices to a file and read them back. The GL buffer is
// released only by `clear`, which the owner calls while the context exists.

#include "engine/render/Vertex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {
namespace Math {
class Orientation;
}
namespace Graphics {
class ImagePtr;
class SpritePtr;
}

namespace Render {

class TexturePtr;

class VertexBuffer {
public:
    // A vertex file holds at most this many vertices.
    static constexpr uint32_t MAX_FILE_VERTICES = 100000;

    VertexBuffer() {}
    ~VertexBuffer() {}
    // `clear` deletes the GL buffer: a copy would delete it twice.
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    bool add(const Vertex& vertex);
    // Each appends one quad hanging from the placement's origin along right
    // and against up; its first vertex's index is the size before the call.
    // False, with nothing appended, for an empty texture or image handle.
    bool draw(const Math::Orientation& placement, const TexturePtr& texture);
    // A texel rectangle of the texture, y counted from its first row.
    bool draw(const Math::Orientation& placement, const TexturePtr& texture, float x, float y, float w, float h);
    bool draw(const Math::Orientation& placement, const Graphics::ImagePtr& image);
    // The image of the sprite instance's current frame; false when it has none.
    bool draw(const Math::Orientation& placement, const Graphics::SpritePtr& sprite);

    // Uploads the pending vertices; true when the buffer is finalized after.
    bool finalize();
    // Uploads the caller's vertices straight into the GL buffer.
    bool init(Vertex* vertices, uint32_t count);
    // Reports size 0 and not finalized; the GL buffer and pending vertices stay.
    void flush() { uploadedCount = 0; }
    // Deletes the GL buffer and the pending vertices; nothing without a GL buffer.
    void clear();

    // Points attributes 0 to 4 into the bound GL_ARRAY_BUFFER.
    void bind() const;
    void unbind() const;

    uint32_t getVBO() const { return vbo; }
    uint32_t getSize() const;
    bool isFinalized() const { return pendingVertices.empty() && uploadedCount != 0; }
    bool drawAsTriangles() const { return triangles; }

    // The vertex file: a 32-bit count, then the pending records.
    bool save(const std::string& path) const;
    bool load(const std::string& path);

private:
    uint32_t vbo = 0;
    bool triangles = false;
    uint32_t uploadedCount = 0;
    std::vector<Vertex> pendingVertices;
};

} // namespace Render
} // namespace Engine
