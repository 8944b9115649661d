// Loads arbitrary bytes as a picture file through the bitmap manager: the
// picture check decides what reaches a decoder, which must then neither
// crash, loop, read past the data nor allocate beyond the picture limit.
// The decoder of every format but DDS is compiled into the engine, so the
// sanitizers watch it as they watch our own code.

#include "engine/debug/Log.h"
#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Engine::Debug::Log::getInstance().setOutput(fopen("/dev/null", "w"), false);
        return true;
    }();
    (void)quiet;
    static const std::string path = Fuzz::scratchFile("picture.png");
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    // The handle is the only reference: the bitmap is freed when it goes.
    Engine::Graphics::BitmapPtr bitmap = Engine::Graphics::BitmapManager::getInstance().get(path);
    return 0;
}
