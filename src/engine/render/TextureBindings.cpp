/*
 * Keeps one process-wide copy of the active texture unit and each unit's 2D texture, so repeated
 * glActiveTexture and glBindTexture calls are skipped.
 */
#include "engine/render/TextureBindings.h"

#include <GL/glew.h>

namespace Engine {
namespace Render {

TextureBindings& TextureBindings::getInstance() {
    static TextureBindings instance;
    return instance;
}

void TextureBindings::reset(size_t units) {
    activeUnit = 0;
    bound.assign(units, 0);
}

void TextureBindings::bind(uint32_t unit, uint32_t textureName) {
    if (unit >= bound.size())
        return;
    // glBindTexture acts on the active unit, so the unit is switched first: bind(2, 7) from unit 0
    // sends both calls, and repeating it sends none.
    if (unit != activeUnit) {
        activeUnit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    if (bound[unit] != textureName) {
        bound[unit] = textureName;
        glBindTexture(GL_TEXTURE_2D, textureName);
    }
}

void TextureBindings::unbind(uint32_t textureName) {
    for (uint32_t& name : bound) {
        if (name == textureName)
            name = 0;
    }
}

} // namespace Render
} // namespace Engine
