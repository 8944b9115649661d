#pragma once
// The singleton that makes, caches and frees bitmaps: decoded from image files
// (cached by path), adopted from SDL surfaces, or blank.

#include "engine/core/ResourceManager.h"
#include "engine/graphics/Bitmap.h"

#include <SDL2/SDL_surface.h>

#include <string>

namespace Engine {
namespace Graphics {

class BitmapPtr;

class BitmapManager : public Core::ResourceManager<BitmapManager, Bitmap> {
public:
    // Taken by the overload that makes nothing; the values carry no meaning.
    enum Type { RGB, RGBA };

    static BitmapManager& getInstance();

    // The file decoded to RGBA, loaded on first use and cached under the path
    // as given; empty on failure.
    BitmapPtr get(const std::string& path);
    // Takes over a surface (not null): the bitmap frees it.
    BitmapPtr get(SDL_Surface* surface);
    // A new blank RGBA bitmap.
    BitmapPtr get(int width, int height);
    // Makes nothing: always an empty handle, and no log line.
    BitmapPtr get(const char* data, int width, int height, Type type);

private:
    friend class Core::ResourceManager<BitmapManager, Bitmap>;

    BitmapManager() {}

    bool decode(Bitmap& bitmap, const unsigned char* data, unsigned size) const;
    void logKept(const Bitmap& bitmap) const;
    void logNamedRemoval(const std::string&) const {}
    void release(const Bitmap& bitmap) const;
};

} // namespace Graphics
} // namespace Engine
