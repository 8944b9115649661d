// Loads arbitrary bytes as a vertex file; what loads must save and load again
// to the same bytes.

#include "engine/debug/Log.h"
#include "engine/render/VertexBuffer.h"
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using Engine::Render::VertexBuffer;

namespace {

std::string readAll(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.append(buffer, got);
    fclose(f);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Engine::Debug::Log::getInstance().setOutput(fopen("/dev/null", "w"), false);
        return true;
    }();
    (void)quiet;
    static const std::string in = Fuzz::scratchFile("vb-in");
    static const std::string out = Fuzz::scratchFile("vb-out");
    FILE* f = fopen(in.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    VertexBuffer buffer;
    if (!buffer.load(in))
        return 0;
    // An empty buffer is never saved.
    if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0)
        return 0;
    if (!buffer.save(out))
        abort();
    std::string saved = readAll(out);
    // The saved file is the count and the records: the input's prefix of that length.
    if (saved.size() > size || memcmp(saved.data(), data, saved.size()) != 0)
        abort();
    VertexBuffer again;
    if (!again.load(out))
        abort();
    return 0;
}
