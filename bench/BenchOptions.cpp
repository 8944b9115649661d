#include "BenchOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Bench {

namespace {

// A whole decimal number from `low` to INT_MAX, nothing after it.
bool readCount(const char* text, int low, int& value) {
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool isKnownScene(const std::string& scene) {
    return scene == "empty" || scene == "wave";
}

} // namespace

const char* BenchOptions::usage() {
    return "usage: vexmora-bench <empty|wave> [--frames N] [--warmup N]";
}

bool BenchOptions::parse(int argc, const char* const argv[], BenchOptions& options, std::string& error) {
    options = BenchOptions();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool isFrames = std::strcmp(arg, "--frames") == 0;
        bool isWarmup = std::strcmp(arg, "--warmup") == 0;
        if (isFrames || isWarmup) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            int& target = isFrames ? options.frames : options.warmup;
            if (!readCount(value, isFrames ? 1 : 0, target)) {
                error = std::string("bad count for ") + arg;
                return false;
            }
            continue;
        }
        if (!options.scene.empty() || !isKnownScene(arg)) {
            error = std::string("unexpected argument: ") + arg;
            return false;
        }
        options.scene = arg;
    }
    if (options.scene.empty()) {
        error = "no scene given";
        return false;
    }
    return true;
}

} // namespace Bench
