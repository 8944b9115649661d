#pragma once
// What one run of the benchmark measures: the scene, the frames that count
// and the warm-up frames before them, and how the frame is presented and
// kept, read from the command line.

#include <string>

namespace Bench {

// Whether the frame also draws a picture in the GUI render mode, and the
// render mode the frame then ends in.
enum class GuiOverlay { NONE, END_NORMAL, END_GUI };

struct BenchOptions {
    std::string scene;
    int frames = 600;
    int warmup = 120;
    // Where one more frame after the measured ones is written as read back
    // from the window before the swap; empty for none.
    std::string shot;
    // The post-process shader set on the renderer; empty for the plain copy.
    std::string effect;
    // A window of this size in the window mode, so that the picture does not
    // cover it; 0 keeps the full-screen window of the display's size.
    int windowWidth = 0;
    int windowHeight = 0;
    GuiOverlay guiOverlay = GuiOverlay::NONE;

    // Fills the options from the command line (see usage); false with a
    // one-line reason in `error` when the line cannot be used.
    static bool parse(int argc, const char* const argv[], BenchOptions& options, std::string& error);
    static const char* usage();
};

} // namespace Bench
