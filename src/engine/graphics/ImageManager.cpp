/*
 * Builds images as texture rectangles. On a cache miss, each get makes a default image, gives it a
 * texture and region through place, and lists it: under a path or non-empty name, or unnamed.
 * Whole-file images and named regions share one name map, so a region name equal to a loaded path
 * returns that file's image. The texture forms share the given texture. Each image holds one
 * texture reference from place until it is deleted, after the release hook has run.
 */
#include "engine/graphics/ImageManager.h"

#include "engine/debug/Log.h"
#include "engine/graphics/Bitmap.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"

namespace Engine {
namespace Graphics {

namespace {

// A region narrower or lower than its texture is one picture of an atlas.
const char* atlasText(const Image& cached, int w, int h) {
    // Compares the caller's requested size, not the cached image's size, with the texture. An
    // image without a texture counts as not part of an atlas.
    const Render::TexturePtr& texture = cached.getTexture();
    if (texture && (w < texture->getW() || h < texture->getH()))
        return "i jest czescia atlasu";
    return ", ale nie jest czescia atlasu";
}

const std::string& textureName(const Image& image) {
    // A static empty string keeps the returned reference valid for images that have no texture.
    static const std::string none;
    return image.getTexture() ? image.getTexture()->getName() : none;
}

// An empty source has no name or size to make an image of; asking it would
// dereference nothing.
bool refusedEmpty(bool empty, const char* source) {
    if (empty)
        LOG_FAIL("ImageManager.get: Brak {}, rysunek nie zostal utworzony", source);
    return empty;
}

} // namespace

ImageManager& ImageManager::getInstance() {
    static ImageManager instance;
    return instance;
}

Image* ImageManager::make() const {
    Image* image = allocate();
    if (!image) {
        LOG_FAIL("ImageManager.get: Nie udalo sie zajac miejsca na rysunek");
        return nullptr;
    }
    LOG_DBG("ImageManager.get: Zaalokowano pamiec");
    return image;
}

void ImageManager::place(Image& image, const Render::TexturePtr& texture, int x, int y, int w, int h) const {
    // The handle assignment counts one more reference on the texture, held for as long as the
    // image lives.
    image.texture = texture;
    image.x = x;
    image.y = y;
    image.w = w;
    image.h = h;
}

ImagePtr ImageManager::get(const std::string& path) {
    if (Image* cached = find(path))
        return ImagePtr(cached);
    LOG_INFO("ImageManager.get: Wczytywanie \"{}\"", path);
    Image* image = make();
    if (!image)
        return ImagePtr();
    // The image is made before the texture is loaded, so a failed load can delete an unlisted
    // image with no references directly.
    Render::TexturePtr texture = Render::TextureManager::getInstance().get(path);
    if (!texture) {
        LOG_FAIL("ImageManager.get: Nie udalo sie wczytac tekstury \"{}\"", path);
        delete image;
        return ImagePtr();
    }
    place(*image, texture, 0, 0, texture->getW(), texture->getH());
    LOG_OK("ImageManager.get: Wczytano \"{}\"", path);
    add(image, path);
    return ImagePtr(image);
}

ImagePtr ImageManager::get(const BitmapPtr& bitmap) {
    if (refusedEmpty(!bitmap, "bitmapy"))
        return ImagePtr();
    LOG_INFO("ImageManager.get: Wczytywanie rysunku z bitmapy \"{}\"", bitmap->getName());
    Image* image = make();
    if (!image)
        return ImagePtr();
    Render::TexturePtr texture = Render::TextureManager::getInstance().get(*bitmap);
    if (!texture) {
        LOG_FAIL("ImageManager.get: Nie udalo sie wczytac tekstury \"{}\"", bitmap->getName());
        delete image;
        return ImagePtr();
    }
    place(*image, texture, 0, 0, texture->getW(), texture->getH());
    LOG_OK("ImageManager.get: Wczytano \"{}\"", bitmap->getName());
    // This image is listed without a name, so each call makes another image, even for the same
    // bitmap.
    add(image);
    return ImagePtr(image);
}

ImagePtr ImageManager::get(const BitmapPtr& bitmap, int x, int y, int w, int h, const std::string& name) {
    if (refusedEmpty(!bitmap, "bitmapy"))
        return ImagePtr();
    // Only a non-empty name is looked up. A hit returns the cached image and ignores this bitmap
    // and region.
    Image* cached = name.empty() ? nullptr : find(name);
    if (cached) {
        LOG_DBG("ImageManager.get: Rysunek \"{}\" z bitmapy \"{}\" juz zostal wczytany {}", name, bitmap->getName(),
                atlasText(*cached, w, h));
        return ImagePtr(cached);
    }
    LOG_INFO("ImageManager.get: Wczytywanie rysunku \"{}\" z bitmapy \"{}\"", name, bitmap->getName());
    Image* image = make();
    if (!image)
        return ImagePtr();
    // The texture is fetched only after a cache miss, so a cached name costs no texture work.
    Render::TexturePtr texture = Render::TextureManager::getInstance().get(*bitmap);
    if (!texture) {
        LOG_FAIL("ImageManager.get: Nie udalo sie wczytac tekstury \"{}\"", name);
        delete image;
        return ImagePtr();
    }
    place(*image, texture, x, y, w, h);
    if (name.empty())
        LOG_OK("ImageManager.get: Wczytano rysunek z bitmapy \"{}\"", texture->getName());
    else
        LOG_OK("ImageManager.get: Wczytano rysunek \"{}\" z bitmapy \"{}\"", name, texture->getName());
    addNamed(image, name);
    return ImagePtr(image);
}

ImagePtr ImageManager::get(const Render::TexturePtr& texture) {
    if (refusedEmpty(!texture, "tekstury"))
        return ImagePtr();
    LOG_INFO("ImageManager.get: Wczytywanie rysunku z tekstury \"{}\"", texture->getName());
    Image* image = make();
    if (!image)
        return ImagePtr();
    // The given texture gains one reference through place; no texture is loaded here.
    place(*image, texture, 0, 0, texture->getW(), texture->getH());
    LOG_OK("ImageManager.get: Wczytano \"{}\"", texture->getName());
    add(image);
    return ImagePtr(image);
}

ImagePtr ImageManager::get(const Render::TexturePtr& texture, int x, int y, int w, int h, const std::string& name) {
    if (refusedEmpty(!texture, "tekstury"))
        return ImagePtr();
    Image* cached = name.empty() ? nullptr : find(name);
    if (cached) {
        LOG_DBG("ImageManager.get: Rysunek \"{}\" z tekstury \"{}\" juz zostal wczytany {}", name, texture->getName(),
                atlasText(*cached, w, h));
        return ImagePtr(cached);
    }
    // Without a name, the image is never cached, so each call adds a separate listed image.
    if (name.empty())
        LOG_INFO("ImageManager.get: Wczytywanie rysunku z tekstury \"{}\"", texture->getName());
    else
        LOG_INFO("ImageManager.get: Wczytywanie rysunku \"{}\" z tekstury \"{}\"", name, texture->getName());
    Image* image = make();
    if (!image)
        return ImagePtr();
    place(*image, texture, x, y, w, h);
    if (name.empty())
        LOG_OK("ImageManager.get: Wczytano rysunek z tekstury \"{}\"", texture->getName());
    else
        LOG_OK("ImageManager.get: Wczytano rysunek \"{}\" z tekstury \"{}\"", name, texture->getName());
    addNamed(image, name);
    return ImagePtr(image);
}

void ImageManager::addNamed(Image* image, const std::string& name) {
    // An empty name would still be a real map key, so unnamed images go to the item list only.
    if (name.empty())
        add(image);
    else
        add(image, name);
}

void ImageManager::logKept(const Image& image) const {
    LOG_DBG("ImageManager.free: Rysunek z tekstury \"{}\" ma {} referencji, nie jest kasowany", textureName(image),
            image.refs());
}

// Called by unlist only for an image found in the name map, before its entry is erased.
void ImageManager::logNamedRemoval(const std::string& key) const {
    LOG_DBG("ImageManager.free: Kasowanie nazwanego rysunku \"{}\"", key);
}

// Runs before the image is deleted, so textureName still reads a live texture. The delete then
// drops the image's texture reference, which may free the texture.
void ImageManager::release(const Image& image) const {
    // The texture handle goes with the image itself.
    LOG_DBG("ImageManager.free: Kasowanie rysunku z tekstury \"{}\"", textureName(image));
}

} // namespace Graphics
} // namespace Engine
