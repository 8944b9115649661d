#pragma once
// The counted handle on a shared bitmap; the last handle to go has the bitmap
// manager free the surface and the decoded pixels.

#include "engine/core/ResourceHandle.h"
#include "engine/graphics/Bitmap.h"
#include "engine/graphics/BitmapManager.h"

#include <string>

namespace Engine {
namespace Graphics {

class BitmapPtr : public Core::ResourceHandle<Bitmap, BitmapManager> {
public:
    BitmapPtr() {}
    BitmapPtr(Bitmap* bitmap) : ResourceHandle(bitmap) {}
    // Takes over the manager's handle for the image path: empty when loading failed.
    BitmapPtr(const std::string& path);

    const Bitmap& operator*() const { return *get(); }
};

} // namespace Graphics
} // namespace Engine
