#pragma once
// The counted handle on a shared texture; the last handle to go has the
// texture manager delete the texture and its GL texture.

#include "engine/core/ResourceHandle.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"

#include <string>

namespace Engine {
namespace Render {

class TexturePtr : public Core::ResourceHandle<const Texture, TextureManager> {
public:
    TexturePtr() {}
    TexturePtr(const Texture* texture) : ResourceHandle(texture) {}
    // Takes over the manager's handle for the image path: empty when loading failed.
    TexturePtr(const std::string& path);

    const Texture& operator*() const { return *get(); }
    // Both hold the same texture object (two empty handles are equal).
    bool operator==(const TexturePtr& other) const { return get() == other.get(); }
};

} // namespace Render
} // namespace Engine
