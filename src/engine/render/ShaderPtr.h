#pragma once
// The counted handle on a shared shader, carrying uniform values of its own
// (a sprite's texture layers) that it sends whenever it is made current.

#include "engine/core/ResourceHandle.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderManager.h"

#include <cstdint>
#include <map>
#include <string>

namespace Engine {
namespace Render {

class TexturePtr;

class ShaderPtr : public Core::ResourceHandle<Shader, ShaderManager> {
public:
    // One stored uniform value; `value` is read according to `kind`.
    struct Uniform {
        enum Kind : int32_t { INT = 0, FLOAT = 1, VECTOR = 2, COLOR = 3, MATRIX = 4, TEXTURE = 5 };
        int32_t kind = INT;
        // One int, one float, 4 floats, 16 floats or a texture's GL name.
        unsigned char value[64] = {};
    };

    ShaderPtr() {}
    ShaderPtr(Shader* shader) : ResourceHandle(shader) {}
    // Takes over the manager's handle for the name: empty when loading failed.
    ShaderPtr(const std::string& name);
    ShaderPtr(const ShaderPtr& other) = default;
    ShaderPtr(ShaderPtr&& other) = default;
    ~ShaderPtr() {}

    ShaderPtr& operator=(const ShaderPtr& other) = default;
    // Exchanges the shaders; the uniform values are copied, the other handle
    // keeps its own.
    ShaderPtr& operator=(ShaderPtr&& other);

    // Stores the texture's GL name under the named uniform's location. The
    // texture is not referenced: whoever gives it keeps it alive.
    void uniform(const std::string& name, const TexturePtr& texture);
    // Sends every stored value, in ascending location order, to the current
    // program; texture values take units 1, 2, ... (unit 0 is the draw's own).
    void setUniforms() const;

private:
    std::map<uint32_t, Uniform> uniformValues;
};

} // namespace Render
} // namespace Engine
