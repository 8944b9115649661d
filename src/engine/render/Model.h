#pragma once
// A drawable of triangles: a vertex buffer, the shader that draws it and the
// GL uniform buffer of its material. The owner fills the buffer and releases
// its GL objects (the vertex buffer's clear, the material buffer) itself.

#include "engine/render/ShaderPtr.h"
#include "engine/render/VertexBuffer.h"

#include <cstdint>

namespace Engine {
namespace Render {

class Model {
public:
    Model();
    // An empty shader handle draws with the renderer's current shader.
    Model(const ShaderPtr& shader, uint32_t ubo);

    const VertexBuffer& getVBO() const { return vertexBuffer; }
    // For filling the model: add vertices, then finalize.
    VertexBuffer& getVBO() { return vertexBuffer; }
    const ShaderPtr& getShader() const { return shader; }
    uint32_t getUBO() const { return ubo; }

private:
    VertexBuffer vertexBuffer;
    ShaderPtr shader;
    uint32_t ubo = 0;
};

} // namespace Render
} // namespace Engine
