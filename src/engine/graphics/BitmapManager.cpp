/*
 * Builds bitmaps in three ways: a file is read, decoded to RGBA and wrapped in a surface that does
 * not copy the pixels; a caller's surface is adopted; or SDL allocates a blank surface. Each new
 * bitmap is listed, under its path when it came from a file, before the returned handle takes its
 * first reference. A failure before listing deletes the bitmap directly and returns an empty
 * handle. The release hook frees decoded pixels itself, because a surface made over outside pixels
 * leaves them to its creator.
 */
#include "engine/graphics/BitmapManager.h"

#include "engine/debug/Log.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/graphics/picturedecode.h"
#include "engine/graphics/picturefile.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace Engine {
namespace Graphics {

namespace {

// "<bitmap 64,32px>"; null when memory runs out while building the name.
Bitmap* makeNamed(const char* prefix, int width, int height) noexcept {
    // Both building the name string and allocating the object can throw bad_alloc; either case
    // returns null.
    try {
        return new Bitmap(fmt::format("{}{},{}px>", prefix, width, height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

BitmapManager& BitmapManager::getInstance() {
    static BitmapManager instance;
    return instance;
}

BitmapPtr BitmapManager::get(const std::string& path) {
    // A cached path returns another handle on the same bitmap, which counts one more reference.
    if (Bitmap* cached = find(path))
        return BitmapPtr(cached);
    LOG_INFO("BitmapManager.get: Wczytywanie \"{}\"", path);
    Bitmap* bitmap = allocate(path);
    if (!bitmap) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie zajac miejsca na rysunek");
        return BitmapPtr();
    }
    LOG_DBG("BitmapManager.get: Zaalokowano pamiec");
    uint32_t size = 0;
    char* data = loadPictureFile(path, size);
    if (!data) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie wczytac grafiki \"{}\"", path);
        delete bitmap;
        return BitmapPtr();
    }
    LOG_DBG("BitmapManager.get: Wczytano dane obrazka [{:.4f} kB]", static_cast<float>(size) / 1024.0f);
    // The file bytes are freed whether or not decoding worked, because the decoded pixels live in
    // a separate buffer.
    const bool decoded = decode(*bitmap, reinterpret_cast<const unsigned char*>(data), size);
    delete[] data;
    if (!decoded) {
        delete bitmap;
        return BitmapPtr();
    }
    LOG_OK("BitmapManager.get: Wczytano \"{}\"", path);
    // Listing it under the path means the free on the last release also removes the path entry.
    add(bitmap, path);
    return BitmapPtr(bitmap);
}

bool BitmapManager::decode(Bitmap& bitmap, const unsigned char* data, unsigned size) const {
    const DecodedPicture picture = decodePicture(data, size);
    if (!picture.pixels) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie zdekompresowac grafiki \"{}\"\n\terr: {}", bitmap.getName(),
                 picture.failure);
        return false;
    }
    // In 64 bits: a width beyond 2^29 (no picture the check lets through has
    // one) would overflow the pitch in an int; no surface is made for it.
    const int64_t pitch = static_cast<int64_t>(picture.width) * 4;
    // Example: 640 by 480 gives a pitch of 2560 and 1,228,800 bytes, logged as 1200.0000 kB.
    const int64_t bytes = pitch * picture.height;
    LOG_DBG("BitmapManager.get: Odkodowano piksele [{:.4f} kB]", static_cast<float>(bytes) / 1024.0f);
    // The surface does not copy the pixels: the bitmap owns them from here.
    bitmap.surface = pitch > INT32_MAX ? nullptr
                                       : SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels, picture.width,
                                                                            picture.height, 32,
                                                                            static_cast<int>(pitch),
                                                                            SDL_PIXELFORMAT_ABGR8888);
    if (!bitmap.surface) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie wygenerowac surface dla \"{}\"", bitmap.getName());
        // ownsPixels is still false, so only this path frees the decoder's buffer. The caller then
        // deletes the bitmap without calling release.
        freePicturePixels(picture.pixels);
        return false;
    }
    bitmap.ownsPixels = true;
    return true;
}

BitmapPtr BitmapManager::get(SDL_Surface* surface) {
    LOG_INFO("BitmapManager.get: Benerowanie bitmapy na podstawie surface");
    // The surface is dereferenced for its size, so it must not be null; the bitmap's name records
    // that size.
    Bitmap* bitmap = makeNamed("<surface ", surface->w, surface->h);
    if (!bitmap) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie zajac miejsca na rysunek");
        return BitmapPtr();
    }
    LOG_DBG("BitmapManager.get: Zaalokowano pamiec");
    // ownsPixels stays false, so release frees the adopted surface, and any pixels SDL allocated
    // for it, through SDL_FreeSurface.
    bitmap->surface = surface;
    LOG_OK("BitmapManager.get: Wygenerowano bitmape z surface");
    // Adopted and blank bitmaps are listed without a name, so every call makes a new bitmap.
    add(bitmap);
    return BitmapPtr(bitmap);
}

BitmapPtr BitmapManager::get(int width, int height) {
    LOG_INFO("BitmapManager.get: Generowanie bitmapy {}, {}px", width, height);
    Bitmap* bitmap = makeNamed("<bitmap ", width, height);
    if (!bitmap) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie zajac miejsca na rysunek");
        return BitmapPtr();
    }
    LOG_DBG("BitmapManager.get: Zaalokowano pamiec");
    // SDL allocates and owns these pixels, so release needs only SDL_FreeSurface.
    bitmap->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!bitmap->surface) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie wygenerowac surface dla pustej bitmapy");
        delete bitmap;
        return BitmapPtr();
    }
    LOG_OK("BitmapManager.get: Wygenerowano pusta bitmape");
    add(bitmap);
    return BitmapPtr(bitmap);
}

BitmapPtr BitmapManager::get(const char*, int, int, Type) { return BitmapPtr(); }

void BitmapManager::logKept(const Bitmap& bitmap) const {
    LOG_DBG("BitmapManager.free: Rysunek \"{}\" ma {} referencji, nie jest kasowany", bitmap.getName(),
            bitmap.refs());
}

void BitmapManager::release(const Bitmap& bitmap) const {
    SDL_Surface* surface = bitmap.getSurface();
    if (surface) {
        // Decoded pixels are freed before the surface, because SDL never frees pixels a surface
        // was created over.
        if (bitmap.ownsPixels && surface->pixels)
            freePicturePixels(static_cast<unsigned char*>(surface->pixels));
        SDL_FreeSurface(surface);
    }
    LOG_DBG("BitmapManager.free: Kasowanie bitmapy \"{}\"", bitmap.getName());
}

} // namespace Graphics
} // namespace Engine
