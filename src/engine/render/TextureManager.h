#pragma once
// The singleton that makes, caches and deletes textures: from image files
// (cached by path), from bitmaps, and by adopting existing GL textures. Every
// operation puts back the texture binding it found on the active unit.

#include "engine/core/ResourceManager.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <string>

namespace Engine {
namespace Graphics {
class Bitmap;
}

namespace Render {

class TexturePtr;

class TextureManager : public Core::ResourceManager<TextureManager, Texture> {
public:
    static TextureManager& getInstance();

    // The texture of an image file, loaded on first use and cached under the
    // path as given; empty on failure.
    TexturePtr get(const std::string& path);
    // A new texture of the bitmap's RGBA pixels, named after the bitmap.
    TexturePtr get(const Graphics::Bitmap& bitmap);
    // Uploads the bitmap into a listed texture of the same size; a handle on
    // that texture, or empty (the texture keeps its former contents then).
    TexturePtr get(const Texture& texture, const Graphics::Bitmap& bitmap);
    // Adopts an existing GL texture: from then on the manager deletes it.
    TexturePtr get(uint32_t id, int width, int height);

private:
    friend class Core::ResourceManager<TextureManager, Texture>;

    TextureManager() {}

    bool generate(Texture& texture) const;
    // Generates, binds and fills the GL texture of an image file.
    bool upload(Texture& texture, const Graphics::Bitmap& bitmap, const std::string& path) const;
    void logKept(const Texture& texture) const;
    void logNamedRemoval(const std::string& key) const;
    void release(const Texture& texture) const;
};

} // namespace Render
} // namespace Engine
