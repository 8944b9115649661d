// Reads arbitrary text as a sectioned shader source with includes. The input
// is cut at 0xFF bytes into up to 26 files a.glsl to z.glsl in a temporary
// folder, so that includes between them are found and chains of includes
// deep enough to multiply the text can be built.

#include "engine/debug/Log.h"
#include "engine/render/Shader.h"
#include "scratch.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using Engine::Render::Shader;

namespace {

const std::string& folder() {
    static const std::string path = [] {
        std::string pattern = Fuzz::scratchFolder() + "/shader-XXXXXX";
        return std::string(mkdtemp(&pattern[0]) ? pattern : Fuzz::scratchFolder());
    }();
    return path;
}

constexpr int FILE_COUNT = 26;

void writeFiles(const uint8_t* data, size_t size) {
    size_t start = 0;
    for (int file = 0; file < FILE_COUNT; ++file) {
        size_t end = start;
        while (end < size && (data[end] != 0xFF || file == FILE_COUNT - 1))
            ++end;
        const std::string name = std::string(1, static_cast<char>('a' + file)) + ".glsl";
        FILE* f = fopen((folder() + "/" + name).c_str(), "wb");
        if (!f)
            return;
        if (start < size)
            fwrite(data + start, 1, end - start, f);
        fclose(f);
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Engine::Debug::Log::getInstance().setOutput(fopen("/dev/null", "w"), false);
        return true;
    }();
    (void)quiet;
    writeFiles(data, size);
    Shader shader;
    std::string vertex;
    std::string fragment;
    (void)shader.load(folder() + "/a.glsl", vertex, fragment, true, 0);
    return 0;
}
