#include "engine/render/Render.h"

#include <GL/glew.h>

namespace Engine {
namespace Render {

Render* Render::instance = nullptr;

Render* Render::getInstance() {
    if (!instance) {
        instance = new Render();
    }
    return instance;
}

Render* getInstance() {
    return Render::getInstance();
}

Render::Render() {}

Render::~Render() {}

void Render::bind(uint32_t unit, uint32_t textureName) {
    if (unit >= boundTextures.size()) {
        return;
    }
    if (unit != activeTextureUnit) {
        activeTextureUnit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    if (boundTextures[unit] != textureName) {
        boundTextures[unit] = textureName;
        glBindTexture(GL_TEXTURE_2D, textureName);
    }
}

void Render::unbind(uint32_t textureName) {
    for (uint32_t& bound : boundTextures) {
        if (bound == textureName) {
            bound = 0;
        }
    }
}

} // namespace Render
} // namespace Engine
