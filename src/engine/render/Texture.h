#pragma once
// One GL 2D texture of 8-bit RGBA texels, shared through counted handles.
// The texture manager makes it and deletes its GL texture; the object itself
// owns only its name.

#include "engine/core/RefCounted.h"

#include <cstdint>
#include <string>

namespace Engine {
namespace Render {

class Texture : public Core::RefCounted {
public:
    explicit Texture(const std::string& name) : name(name) {}
    // The manager deletes the GL texture with the object: a copy would keep a dead name.
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // The image path, the bitmap's name, or "<unnamed>" for an adopted texture.
    const std::string& getName() const { return name; }
    int32_t getW() const { return width; }
    int32_t getH() const { return height; }
    // The GL texture name; 0 means none.
    uint32_t getTextureID() const { return id; }

private:
    friend class TextureManager;

    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t id = 0;
};

} // namespace Render
} // namespace Engine
