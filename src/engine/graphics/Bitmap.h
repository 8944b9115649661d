#pragma once
// A decoded picture in main memory: an SDL surface of 32-bit RGBA pixels
// (bytes R, G, B, A, rows without gaps, top row first). The bitmap manager
// makes it and frees its surface and decoded pixels; the object owns its name.

#include "engine/core/RefCounted.h"

#include <SDL2/SDL_surface.h>

#include <string>

namespace Engine {
namespace Graphics {

class Bitmap : public Core::RefCounted {
public:
    explicit Bitmap(const std::string& name) : name(name) {}
    // The manager frees the surface with the object: a copy would free it twice.
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // The file path, or "<surface W,Hpx>" / "<bitmap W,Hpx>" for made ones.
    const std::string& getName() const { return name; }
    SDL_Surface* getSurface() const { return surface; }
    // The size and pixels of the surface; a bitmap without one has none.
    int getW() const { return surface->w; }
    int getH() const { return surface->h; }
    const void* getPixels() const { return surface->pixels; }
    void* getPixels() { return surface->pixels; }

private:
    friend class BitmapManager;

    std::string name;
    SDL_Surface* surface = nullptr;
    // The pixels came from the image decoder and are released with the bitmap.
    bool ownsPixels = false;
};

} // namespace Graphics
} // namespace Engine
