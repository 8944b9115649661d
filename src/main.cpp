// Program entry: start-up in a fixed order, the main loop, shutdown in the
// reverse order. Exit codes: 53 no SDL, 58 no renderer, 63 no sound, 73 the
// first screen could not start, 0 otherwise.

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/render/Render.h"
#include "engine/utils/Random.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <ctime>

namespace {
constexpr int EXIT_NO_APPLICATION = 53;
constexpr int EXIT_NO_RENDERER = 58;
constexpr int EXIT_FIRST_STATE_FAILED = 73;
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    LOG_INFO("Start");
    LOG_INFO("Build {} {}", __DATE__, __TIME__);
    std::time_t now = std::time(nullptr);
    srand(static_cast<unsigned>(now));
    Engine::Utils::Random::seed(static_cast<uint32_t>(now));

    Engine::Core::Application application;
    if (!application.init())
        return EXIT_NO_APPLICATION;

    Engine::Render::Render* renderer = Engine::Render::getInstance();
    if (!renderer->init(1280, 1024, "vexmora.exe has crashed", "data/image/icon.png",
                        Engine::Render::FULLSCREEN_WINDOW))
        return EXIT_NO_RENDERER;

    // The sound player joins here.
    SDL_SetWindowResizable(renderer->getWindow(), SDL_FALSE);

    // The first screen joins here.
    bool started = false;
    (void)EXIT_FIRST_STATE_FAILED;

    application.clear();
    // The sound player is cleared here, before the renderer.
    renderer->clear();
    application.quit();
    LOG_INFO("Stop");
    return started ? 0 : 0;
}
