// Loads arbitrary bytes as an XML sprite definition beside a real image, with
// a real GL context (the sprite manager uploads what it reads). Needs a display.
// Also holds the pre-scan to what the XML parser builds from the same bytes:
// never less nesting or fewer attributes, and exactly those where it parses.

#include "engine/debug/Log.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/graphics/xmldepth.h"
#include "scratch.h"
#include "support/XmlTree.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string path = [] {
        std::string pattern = Fuzz::scratchFolder() + "/sprite-XXXXXX";
        return std::string(mkdtemp(&pattern[0]) ? pattern : Fuzz::scratchFolder());
    }();
    return path;
}

// A hidden window and its context, made once for the whole run.
bool startGL() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_Window* window = SDL_CreateWindow("fuzz", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window))
        return false;
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
}

// The image that sprite files name: a copy of one of the game's pictures.
void copyImage() {
    std::string image = folder() + "/img.png";
    const char* sources[] = { "bin/data/image/hud_bullet.png", "../bin/data/image/hud_bullet.png" };
    for (const char* source : sources) {
        FILE* in = fopen(source, "rb");
        if (!in)
            continue;
        FILE* out = fopen(image.c_str(), "wb");
        char buffer[4096];
        size_t got;
        while (out && (got = fread(buffer, 1, sizeof(buffer), in)) > 0)
            fwrite(buffer, 1, got, out);
        if (out)
            fclose(out);
        fclose(in);
        return;
    }
}

// The text as the loader sees it (up to the first zero byte), parsed only when
// the scan lets it through, as the loader parses it. A failed parse keeps the
// elements it entered, so its tree's depth is the depth of its recursion.
void checkScan(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    using Engine::Graphics::SpriteManager;
    const Engine::Graphics::XmlShape shape =
        Engine::Graphics::scanXml(text.c_str(), SpriteManager::MAX_XML_DEPTH, SpriteManager::MAX_XML_ATTRIBUTES);
    if (shape.depth > SpriteManager::MAX_XML_DEPTH || shape.attributes > SpriteManager::MAX_XML_ATTRIBUTES)
        return;
    const TestSupport::ParsedXml parsed = TestSupport::parseXml(text);
    if (shape.depth < parsed.depth || shape.attributes < parsed.attributes)
        abort();
    if (parsed.ok && (shape.depth != parsed.depth || shape.attributes != parsed.attributes))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        Engine::Debug::Log::getInstance().setOutput(fopen("/dev/null", "w"), false);
        copyImage();
        return startGL();
    }();
    if (!ready)
        abort(); // no display: run under xvfb-run
    std::string path = folder() + "/sprite.xml";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    Engine::Graphics::SpritePtr sprite = Engine::Graphics::SpriteManager::getInstance().get(path);
    checkScan(data, size);
    return 0;
}
