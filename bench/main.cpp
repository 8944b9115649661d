// The benchmark program: starts SDL and the renderer as the game does, draws
// one scene for a warm-up and then for the measured frames, and prints one
// machine-readable line with the cost per frame.
// Exit codes: 0 measured, 1 the renderer or the scene could not start, 2 bad arguments.

#include "BenchOptions.h"
#include "Counters.h"
#include "EmptyScene.h"
#include "GuiPicture.h"
#include "ProcessUsage.h"
#include "WaveScene.h"
#include "WindowShot.h"

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/render/FullScreenMode.h"
#include "engine/render/Render.h"
#include "engine/render/ShaderPtr.h"
#include "engine/utils/Random.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int EXIT_NOT_STARTED = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;
// The scene's clock advances as in the game's fixed update steps.
constexpr float FRAME_SECONDS = 0.016f;
constexpr uint32_t BENCH_SEED = 20240601;

// What a frame draws: the scene, then the optional picture in the GUI mode.
struct Frame {
    Bench::Scene& scene;
    Bench::GuiPicture& guiPicture;
    Bench::GuiOverlay guiOverlay;
};

struct Measurement {
    int frames = 0;
    double wallMs = 0.0;
    double cpuMs = 0.0;
    Bench::CounterSnapshot counts;
};

std::unique_ptr<Bench::Scene> makeScene(const std::string& name) {
    if (name == "wave")
        return std::make_unique<Bench::WaveScene>();
    return std::make_unique<Bench::EmptyScene>();
}

Bench::CounterSnapshot difference(const Bench::CounterSnapshot& later, const Bench::CounterSnapshot& earlier) {
    Bench::CounterSnapshot result;
    result.allocations = later.allocations - earlier.allocations;
    result.mallocs = later.mallocs - earlier.mallocs;
    result.fileOpens = later.fileOpens - earlier.fileOpens;
    return result;
}

void subtract(Bench::CounterSnapshot& total, const Bench::CounterSnapshot& part) {
    total.allocations -= part.allocations;
    total.mallocs -= part.mallocs;
    total.fileOpens -= part.fileOpens;
}

// The main loop's own per-pass work besides drawing: the window system's events.
void pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

// One frame as the main loop runs it; returns what the scene's motion counted,
// which the caller leaves out of the draw path's figures.
Bench::CounterSnapshot runFrame(const Frame& frame, Engine::Render::Render& render) {
    pollEvents();
    Bench::CounterSnapshot before = Bench::Counters::read();
    frame.scene.advance(FRAME_SECONDS);
    Bench::CounterSnapshot motion = difference(Bench::Counters::read(), before);
    frame.scene.draw(FRAME_SECONDS);
    frame.guiPicture.draw(frame.guiOverlay);
    render.update();
    return motion;
}

Measurement measure(const Frame& frame, Engine::Render::Render& render, int frames) {
    Bench::CounterSnapshot motion;
    Bench::CounterSnapshot countsBefore = Bench::Counters::read();
    double cpuBefore = Bench::ProcessUsage::cpuMilliseconds();
    auto wallBefore = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        Bench::CounterSnapshot part = runFrame(frame, render);
        motion.allocations += part.allocations;
        motion.mallocs += part.mallocs;
        motion.fileOpens += part.fileOpens;
    }
    auto wallAfter = std::chrono::steady_clock::now();
    Measurement result;
    result.frames = frames;
    result.cpuMs = Bench::ProcessUsage::cpuMilliseconds() - cpuBefore;
    result.wallMs = std::chrono::duration<double, std::milli>(wallAfter - wallBefore).count();
    result.counts = difference(Bench::Counters::read(), countsBefore);
    subtract(result.counts, motion);
    return result;
}

void printResult(const Bench::BenchOptions& options, const Measurement& m, Engine::Render::Render& render) {
    double frames = static_cast<double>(m.frames);
    std::printf("bench scene=%s frames=%d warmup=%d size=%dx%d wall_ms=%.4f cpu_ms=%.4f "
                "allocs=%.3f mallocs=%.3f file_opens=%.3f peak_rss_mb=%.1f\n",
                options.scene.c_str(), m.frames, options.warmup, render.getFrameBufferWidth(),
                render.getFrameBufferHeight(), m.wallMs / frames, m.cpuMs / frames,
                static_cast<double>(m.counts.allocations) / frames, static_cast<double>(m.counts.mallocs) / frames,
                static_cast<double>(m.counts.fileOpens) / frames, Bench::ProcessUsage::peakRssMegabytes());
    std::fflush(stdout);
}

// The window and the presentation that the options ask for; false with a
// message when the effect shader could not be made.
bool setUpPresentation(const Bench::BenchOptions& options, Engine::Render::Render& render,
                       Engine::Render::ShaderPtr& effect) {
    if (options.windowWidth > 0) {
        // Under Xvfb a size set while the window is full screen is lost when it leaves full screen.
        render.setFullscreen(Engine::Render::WINDOW);
        pollEvents();
        render.setResolution(options.windowWidth, options.windowHeight, Engine::Render::WINDOW);
        pollEvents();
    }
    if (options.effect.empty())
        return true;
    effect = Engine::Render::ShaderPtr(options.effect);
    if (!effect) {
        std::fprintf(stderr, "vexmora-bench: the effect shader \"%s\" could not be made\n", options.effect.c_str());
        return false;
    }
    render.setShaderEffect(effect);
    return true;
}

// One more frame after the measured ones, read back before its swap.
int writeShot(const Frame& frame, const std::string& path, Engine::Render::Render& render) {
    Bench::WindowShot::arm();
    runFrame(frame, render);
    if (Bench::WindowShot::write(path))
        return 0;
    std::fprintf(stderr, "vexmora-bench: the shot \"%s\" could not be written\n", path.c_str());
    return EXIT_NOT_STARTED;
}

bool startScene(const Bench::BenchOptions& options, Bench::Scene& scene, Bench::GuiPicture& guiPicture) {
    if (!scene.init()) {
        std::fprintf(stderr, "vexmora-bench: the scene \"%s\" could not start\n", options.scene.c_str());
        return false;
    }
    if (options.guiOverlay != Bench::GuiOverlay::NONE && !guiPicture.init()) {
        std::fprintf(stderr, "vexmora-bench: the GUI overlay's picture could not be loaded\n");
        return false;
    }
    return true;
}

// The scene's run between a started renderer and its shutdown.
int runScene(const Bench::BenchOptions& options, Engine::Render::Render& render) {
    std::unique_ptr<Bench::Scene> scene = makeScene(options.scene);
    Bench::GuiPicture guiPicture;
    Engine::Render::ShaderPtr effect;
    int code = EXIT_NOT_STARTED;
    if (setUpPresentation(options, render, effect) && startScene(options, *scene, guiPicture)) {
        Frame frame{ *scene, guiPicture, options.guiOverlay };
        for (int i = 0; i < options.warmup; ++i)
            runFrame(frame, render);
        Measurement result = measure(frame, render, options.frames);
        printResult(options, result, render);
        code = options.shot.empty() ? 0 : writeShot(frame, options.shot, render);
    }
    guiPicture.clear();
    scene->clear();
    effect = Engine::Render::ShaderPtr();
    return code;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::BenchOptions options;
    std::string error;
    if (!Bench::BenchOptions::parse(argc, argv, options, error)) {
        std::fprintf(stderr, "vexmora-bench: %s\n%s\n", error.c_str(), Bench::BenchOptions::usage());
        return EXIT_BAD_ARGUMENTS;
    }
    // Standard output carries only the result line; the engine's log goes aside.
    Engine::Debug::Log::getInstance().setOutput(stderr, isatty(STDERR_FILENO) != 0);
    Bench::Counters::countGuiAllocations();
    // A fixed seed places the scene's targets alike in every run.
    Engine::Utils::Random::seed(BENCH_SEED);

    Engine::Core::Application application;
    if (!application.init())
        return EXIT_NOT_STARTED;
    Engine::Render::Render& render = *Engine::Render::getInstance();
    int code = EXIT_NOT_STARTED;
    if (render.init(1280, 1024, "vexmora.exe has crashed", "data/image/icon.png",
                    Engine::Render::FULLSCREEN_WINDOW))
        code = runScene(options, render);
    application.clear();
    render.clear();
    application.quit();
    return code;
}
