#pragma once
// Helpers for the sprite tests: 8-bit RGBA PNG files written from pixels, and
// a hidden window with a GL context for the tests that load sprites.

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Writes pixels (4 bytes each, R, G, B, A, top row first) as an 8-bit RGBA PNG.
void writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// A picture of one colour with one differently coloured pixel at (x, y).
std::vector<uint8_t> pictureWithMark(int width, int height, uint32_t fill, int x, int y, uint32_t mark);

// A hidden window with a current GL context and GLEW set up; check ok().
class GLContext {
public:
    GLContext();
    ~GLContext();
    bool ok() const { return context != nullptr; }

private:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

} // namespace TestSupport
