#pragma once
// The frame as the player would see it: when armed, the window's picture is
// read back just before the next swap (after the swap it reads back black
// under Xvfb) and can then be written as a PNG file.

#include <SDL2/SDL_video.h>

#include <string>
#include <vector>

namespace Bench {

class WindowShot {
public:
    // The next swap of the window reads its picture back.
    static void arm();
    // Called by the swap before it presents; reads back only when armed.
    static void beforeSwap(SDL_Window* window);
    // Writes the picture read back last as an 8-bit RGBA PNG, rows top first;
    // false when none was read or the file could not be written.
    static bool write(const std::string& path);

private:
    static bool armed;
    static int width;
    static int height;
    static std::vector<unsigned char> pixels;
};

} // namespace Bench
