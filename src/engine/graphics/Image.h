#pragma once
// A rectangle of a texture: the whole texture of an image file or a region of
// it, such as one frame of a sprite sheet. Holds one reference to the texture.

#include "engine/core/RefCounted.h"
#include "engine/render/TexturePtr.h"

#include <cstdint>

namespace Engine {
namespace Graphics {

class Image : public Core::RefCounted {
public:
    Image() {}

    const Render::TexturePtr& getTexture() const { return texture; }
    // The top-left corner in texels, y counted down from the texture's top row.
    int32_t getX() const { return x; }
    int32_t getY() const { return y; }
    int32_t getW() const { return w; }
    int32_t getH() const { return h; }

private:
    friend class ImageManager;

    Render::TexturePtr texture;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

} // namespace Graphics
} // namespace Engine
