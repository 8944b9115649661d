/*
 * Keeps one hidden SDL window with a GLEW-initialised GL context for the process, reopened on
 * demand, and makes it current before each GLTest. It also builds PNG files in memory with zlib
 * and counts the GL objects that exist. makePng splits the pixels into bytes with rgbaBytes, adds
 * a filter byte to each row and compresses the rows. It then wraps the header, the data and the
 * end in chunks, each closed by a CRC-32. The counters let a test compare object counts before and
 * after a failing call.
 */
#include "support/GpuTestSupport.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <zlib.h>

#include <string>

namespace TestSupport {

namespace {

// One hidden window and context for the whole test process: opening and
// closing the video subsystem per test makes GLEW lose the X display now and
// then. It is opened again when another fixture shut SDL down meanwhile.
struct SharedContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ready = false;
    std::string error;

    void open() {
        // Cleared first so that a reopen failing at any step leaves ready false, with error naming
        // the step that failed.
        ready = false;
        if (!startVideo(error))
            return;
        window = SDL_CreateWindow("gpu test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            error = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return;
        }
        context = SDL_GL_CreateContext(window);
        if (!context) {
            error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
            return;
        }
        // glewInit needs a current context, and SDL_GL_CreateContext has just made the new one
        // current on this thread.
        const GLenum glew = glewInit();
        if (glew != GLEW_OK) {
            error = std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
            return;
        }
        ready = true;
    }
};

SharedContext& sharedContext() {
    static SharedContext shared;
    // SDL_Quit elsewhere took the window and the context along.
    if (!shared.ready || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        shared.open();
    return shared;
}

} // namespace

bool startVideo(std::string& error) {
    // The hint must be set before the init, so that SDL tries only the X11 driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    const char* display = SDL_getenv("DISPLAY");
    error = std::string("SDL could not start its video on the X display \"") + (display ? display : "") +
            "\": " + SDL_GetError();
    return false;
}

void GLTest::SetUp() {
    SharedContext& shared = sharedContext();
    // A fatal assertion in SetUp marks the test failed with open's reason and skips the test body.
    ASSERT_TRUE(shared.ready) << shared.error;
    ASSERT_EQ(SDL_GL_MakeCurrent(shared.window, shared.context), 0) << SDL_GetError();
    // GLEW's probing or an earlier test may have left an error behind.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GLTest::TearDown() {}

namespace {

void appendBigEndian(std::string& out, uint32_t value) {
    // Writes the most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A chunk is its data length, then the four type letters and the data, then the CRC-32 of the type
// letters and data together. The length counts the data alone.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

} // namespace

std::vector<unsigned char> rgbaBytes(const std::vector<Rgba>& pixels) {
    std::vector<unsigned char> bytes;
    // Each Rgba is split high byte first, so 0x11223344 gives 0x11, 0x22, 0x33, 0x44.
    for (Rgba pixel : pixels)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>((pixel >> shift) & 0xFF));
    return bytes;
}

std::string makePng(int width, int height, const std::vector<Rgba>& pixels) {
    std::string header;
    appendBigEndian(header, static_cast<uint32_t>(width));
    appendBigEndian(header, static_cast<uint32_t>(height));
    // 8 bits a channel, colour type 6 (RGBA), default compression, filter and no interlace.
    header += std::string("\x08\x06\x00\x00\x00", 5);

    const std::vector<unsigned char> bytes = rgbaBytes(pixels);
    std::string raw;
    // Each row starts with a zero filter byte (no filter) and is followed by its width*4 bytes,
    // read from the row's offset, so pixels needs at least width*height values.
    for (int row = 0; row < height; ++row) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(bytes.data()) + row * width * 4, width * 4);
    }
    // compressBound gives the most space compress can need, so the buffer is sized to that first
    // and then cut to the length compress writes back into packedSize.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

int countShaderObjects(unsigned limit) {
    int count = 0;
    // Probes names 1 to limit, since GL never gives out name 0. Names above limit go uncounted,
    // and programs count along with shaders.
    for (GLuint name = 1; name <= limit; ++name)
        count += (glIsShader(name) || glIsProgram(name)) ? 1 : 0;
    return count;
}

int countTextures(unsigned limit) {
    int count = 0;
    for (GLuint name = 1; name <= limit; ++name)
        count += glIsTexture(name) ? 1 : 0;
    return count;
}

int countRenderbuffers(unsigned limit) {
    int count = 0;
    for (GLuint name = 1; name <= limit; ++name)
        count += glIsRenderbuffer(name) ? 1 : 0;
    return count;
}

} // namespace TestSupport
