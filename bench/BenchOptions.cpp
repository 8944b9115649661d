/*
 * Turns the benchmark's command line into BenchOptions. parse takes at most one known scene name
 * and passes each "--" argument, with the argument after it, to readOption. readOption picks a
 * reader for that option name. Each reader fails on a null or malformed value, so a missing, bad
 * or unknown option stops the parse with a one-line reason.
 */
#include "BenchOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Bench {

namespace {

// A whole decimal number from `low` to INT_MAX, then `stop` (the end of the text or a separator).
bool readCount(const char* text, int low, int& value, char stop = '\0', const char** rest = nullptr) {
    // Rejects null, empty text, a sign or leading space before strtol, which would otherwise
    // accept them.
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    // *end must be exactly `stop`: for "640x480" with stop 'x', width becomes 640 and rest points
    // at "480", while "640" alone fails here.
    if (errno != 0 || *end != stop || parsed < low || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    // Steps past the separator; only readSize asks for the rest.
    if (rest)
        *rest = end + 1;
    return true;
}

// "WxH", both at least 1.
bool readSize(const char* text, int& width, int& height) {
    const char* rest = nullptr;
    return readCount(text, 1, width, 'x', &rest) && readCount(rest, 1, height);
}

bool readGuiOverlay(const char* text, GuiOverlay& overlay) {
    if (!text)
        return false;
    if (std::strcmp(text, "normal") == 0)
        overlay = GuiOverlay::END_NORMAL;
    else if (std::strcmp(text, "gui") == 0)
        overlay = GuiOverlay::END_GUI;
    else
        return false;
    return true;
}

bool readText(const char* text, std::string& value) {
    if (!text || !*text)
        return false;
    value = text;
    return true;
}

bool isKnownScene(const std::string& scene) {
    return scene == "empty" || scene == "wave";
}

// One option with its value; false when `name` is no option or its value is bad.
bool readOption(const char* name, const char* value, BenchOptions& options) {
    if (std::strcmp(name, "--frames") == 0)
        return readCount(value, 1, options.frames);
    if (std::strcmp(name, "--warmup") == 0)
        return readCount(value, 0, options.warmup);
    if (std::strcmp(name, "--shot") == 0)
        return readText(value, options.shot);
    if (std::strcmp(name, "--effect") == 0)
        return readText(value, options.effect);
    if (std::strcmp(name, "--window") == 0)
        return readSize(value, options.windowWidth, options.windowHeight);
    if (std::strcmp(name, "--gui-overlay") == 0)
        return readGuiOverlay(value, options.guiOverlay);
    return false;
}

} // namespace

const char* BenchOptions::usage() {
    return "usage: vexmora-bench <empty|wave> [--frames N] [--warmup N] [--shot FILE.png]\n"
           "                     [--effect SHADER] [--window WxH] [--gui-overlay normal|gui]";
}

bool BenchOptions::parse(int argc, const char* const argv[], BenchOptions& options, std::string& error) {
    // Starts from the defaults, so options not on the line keep them, and a repeated option keeps
    // its last value.
    options = BenchOptions();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--", 2) == 0) {
            // The next argument is always taken as the value, even one starting with "--", so
            // "--frames --warmup" fails in readCount.
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!readOption(arg, value, options)) {
                error = std::string("unknown option, or a bad or missing value: ") + arg;
                return false;
            }
            continue;
        }
        // Only one scene is allowed; a second positional argument fails even when it names the
        // same scene.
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
