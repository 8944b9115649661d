#pragma once
// The renderer: one object per process that owns the window, its GL context,
// the shared GPU buffers, the off-screen frame buffers and the render states.

#include <cstdint>
#include <vector>

namespace Engine {

constexpr const char* RENDER_DEFAULT_SHADER_IMAGE = "data/shader/default_image.glsl";
constexpr const char* RENDER_DEFAULT_SHADER_PRIMITIVE = "data/shader/default_primitive.glsl";

namespace Render {

class Render {
public:
    // Creates the renderer on the first call; the object is never deleted.
    static Render* getInstance();

    Render();
    ~Render();

    // Binds the texture on the unit through the per-unit cache; a unit beyond
    // the cache (none exists before init) is refused.
    void bind(uint32_t unit, uint32_t textureName);
    // Forgets the texture on every unit; sent before the texture is deleted so
    // a new texture that gets the same name is bound again.
    void unbind(uint32_t textureName);

private:
    static Render* instance;

    uint32_t activeTextureUnit = 0;
    std::vector<uint32_t> boundTextures;
};

// The renderer, as Render::getInstance returns it.
Render* getInstance();

} // namespace Render
} // namespace Engine
