#pragma once
// The singleton that makes, caches and deletes images. One name map serves
// the paths of whole-file images and the names of named regions alike.

#include "engine/core/ResourceManager.h"
#include "engine/graphics/Image.h"

#include <string>

namespace Engine {
namespace Render {
class TexturePtr;
}

namespace Graphics {

class BitmapPtr;
class ImagePtr;

class ImageManager : public Core::ResourceManager<ImageManager, Image> {
public:
    static ImageManager& getInstance();

    // The whole texture of an image file, cached under the path.
    ImagePtr get(const std::string& path);
    // The whole of a new texture made from the bitmap (which must hold one).
    ImagePtr get(const BitmapPtr& bitmap);
    // A region of a new texture made from the bitmap; cached under a non-empty
    // name, and a cached name is returned whatever the bitmap and region.
    ImagePtr get(const BitmapPtr& bitmap, int x, int y, int w, int h, const std::string& name);
    // The whole of a shared texture (which must hold one).
    ImagePtr get(const Render::TexturePtr& texture);
    // A region of a shared texture; cached as the bitmap form.
    ImagePtr get(const Render::TexturePtr& texture, int x, int y, int w, int h, const std::string& name);

private:
    friend class Core::ResourceManager<ImageManager, Image>;

    ImageManager() {}

    // A new image, or null after the failure line.
    Image* make() const;
    void place(Image& image, const Render::TexturePtr& texture, int x, int y, int w, int h) const;
    void addNamed(Image* image, const std::string& name);
    void logKept(const Image& image) const;
    void logNamedRemoval(const std::string& key) const;
    void release(const Image& image) const;
};

} // namespace Graphics
} // namespace Engine
