#pragma once
// What one run of the benchmark measures: the scene, the frames that count
// and the warm-up frames before them, read from the command line.

#include <string>

namespace Bench {

struct BenchOptions {
    std::string scene;
    int frames = 600;
    int warmup = 120;

    // Fills the options from "scene [--frames N] [--warmup N]"; false with a
    // one-line reason in `error` when the line cannot be used.
    static bool parse(int argc, const char* const argv[], BenchOptions& options, std::string& error);
    static const char* usage();
};

} // namespace Bench
