/*
 * Builds minimal PNG files and pixel buffers for the sprite tests, and holds a hidden SDL window
 * with a GL context. writePng marks every row with filter type 0, deflates the rows through
 * compressed, and wraps the header, the data and the end marker with putChunk, which writes each
 * number through putBigEndian. GLContext stops at the first SDL or GLEW step that fails and leaves
 * the later handles null, so ok() reports false and the destructor frees only what was made.
 */
#include "support/SpriteTestSupport.h"

#include <GL/glew.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace TestSupport {

namespace {

// Writes the most significant byte first, so 300 becomes 00 00 01 2C.
void putBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers the four type letters and the data; an
// empty IEND is therefore 00 00 00 00, "IEND", then its CRC.
void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    putBigEndian(out, static_cast<uint32_t>(crc));
}

std::string compressed(const std::string& raw) {
    // compressBound gives the worst-case size; compress then lowers size to the bytes it actually
    // wrote, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.resize(size);
    return out;
}

} // namespace

void writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    // 8 bits per channel, colour type 6 (RGBA), deflate, no filter, no interlace.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    // Every row starts with filter type 0 (none).
    std::string raw;
    // rgba must hold width * height * 4 bytes. Each row becomes 1 + width * 4 bytes, so a 2 by 1
    // picture deflates 9 bytes.
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * width * 4]),
                   static_cast<size_t>(width) * 4);
    }
    std::string file("\x89PNG\r\n\x1a\n", 8);
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", compressed(raw));
    putChunk(file, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << file;
}

std::vector<uint8_t> pictureWithMark(int width, int height, uint32_t fill, int x, int y, uint32_t mark) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        // Colours are packed as 0xRRGGBBAA, and c = 0 takes the top byte as red, so 0xFF0000FF is
        // opaque red. For width 4, the mark at (1, 2) lands on index 9.
        uint32_t colour = (i == y * width + x) ? mark : fill;
        for (int c = 0; c < 4; ++c)
            pixels[static_cast<size_t>(i) * 4 + c] = static_cast<uint8_t>(colour >> (24 - 8 * c));
    }
    return pixels;
}

GLContext::GLContext() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return;
    window = SDL_CreateWindow("sprite test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return;
    context = SDL_GL_CreateContext(window);
    if (!context)
        return;
    // Set before glewInit so that GLEW also looks up entry points that a core context does not
    // list as extensions.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    // GLEW may leave an error of its own behind; the code under test reads the flag.
    glGetError();
}

GLContext::~GLContext() {
    if (context)
        SDL_GL_DeleteContext(context);
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace TestSupport
