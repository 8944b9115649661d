/*
 * A counted shader handle that also holds uniform values by location and sends them all to GL in
 * setUniforms. Each value is stored as raw bytes with a kind. The kind picks the glUniform call,
 * and texture values are bound through TextureBindings.
 */
#include "engine/render/ShaderPtr.h"

#include "engine/render/Texture.h"
#include "engine/render/TextureBindings.h"
#include "engine/render/TexturePtr.h"

#include <GL/glew.h>

#include <cstring>
#include <utility>

namespace Engine {
namespace Render {

namespace {

// Copies the first sizeof(T) bytes of the stored value out with memcpy, so the byte buffer is
// never read as a T in place.
template <class T>
T read(const ShaderPtr::Uniform& uniform) {
    T value;
    std::memcpy(&value, uniform.value, sizeof(T));
    return value;
}

// Up to a 4x4 matrix, copied out of the value's bytes.
struct Floats {
    float values[16];
};

} // namespace

ShaderPtr::ShaderPtr(const std::string& name) : ResourceHandle(ShaderManager::getInstance().get(name)) {}

ShaderPtr& ShaderPtr::operator=(ShaderPtr&& other) {
    ResourceHandle::operator=(std::move(other));
    // Copied, not moved: other keeps its uniform values after the base handle moves.
    uniformValues = other.uniformValues;
    return *this;
}

void ShaderPtr::uniform(const std::string& name, const TexturePtr& texture) {
    Uniform value;
    value.kind = Uniform::TEXTURE;
    const uint32_t textureID = texture->getTextureID();
    std::memcpy(value.value, &textureID, sizeof(textureID));
    // A name the program lacks lands under -1 taken as unsigned, after every real location.
    const uint32_t location = static_cast<uint32_t>(get()->getUniform(name));
    // Setting the same name again overwrites the earlier value at that location.
    uniformValues[location] = value;
}

void ShaderPtr::setUniforms() const {
    if (!get())
        return;
    // Texture uniforms take units 1, 2, 3 and so on, in the map's iteration order; e.g. two
    // textures get units 1 and 2.
    uint32_t unit = 1;
    for (const auto& entry : uniformValues) {
        const GLint location = static_cast<GLint>(entry.first);
        const Uniform& value = entry.second;
        switch (value.kind) {
        case Uniform::INT:
            glUniform1i(location, read<int32_t>(value));
            break;
        case Uniform::FLOAT:
            glUniform1f(location, read<float>(value));
            break;
        case Uniform::VECTOR:
        case Uniform::COLOR:
            glUniform4fv(location, 1, read<Floats>(value).values);
            break;
        case Uniform::MATRIX:
            // GL_TRUE transposes, so the stored sixteen floats are read row after row.
            glUniformMatrix4fv(location, 1, GL_TRUE, read<Floats>(value).values);
            break;
        case Uniform::TEXTURE:
            TextureBindings::getInstance().bind(unit, read<uint32_t>(value));
            glUniform1i(location, static_cast<GLint>(unit));
            ++unit;
            break;
        }
    }
}

} // namespace Render
} // namespace Engine
