#pragma once
// The counted handle on a shared image; the last handle to go has the image
// manager delete the image, which releases its texture.

#include "engine/core/ResourceHandle.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageManager.h"

#include <string>

namespace Engine {
namespace Graphics {

class ImagePtr : public Core::ResourceHandle<const Image, ImageManager> {
public:
    ImagePtr() {}
    ImagePtr(const Image* image) : ResourceHandle(image) {}
    // Takes over the manager's handle for the image path: empty when loading failed.
    ImagePtr(const std::string& path);
};

} // namespace Graphics
} // namespace Engine
