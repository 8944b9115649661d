// Program entry: start-up in a fixed order, the main loop, shutdown in the
// reverse order. Exit codes: 53 no SDL, 58 no renderer, 63 no sound, 73 the
// first screen could not start, 0 otherwise.

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/render/Render.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/utils/Random.h"
#include "game/Level.h"
#include "game/state/Menu.h"

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {
constexpr int EXIT_NO_APPLICATION = 53;
constexpr int EXIT_NO_RENDERER = 58;
constexpr int EXIT_NO_SOUND = 63;
constexpr int EXIT_FIRST_STATE_FAILED = 73;
constexpr uint32_t SOUND_CHANNELS = 32;
constexpr uint32_t SOUND_RATE = 44100;
// A short pause with the loading picture on screen before the menu.
constexpr uint32_t START_DELAY_MS = 500;
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    // A write past the file size limit (ulimit -f) is then a failed write
    // that the save puts right, not a kill in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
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

    if (!Engine::Sound::getInstance()->init(SOUND_CHANNELS, SOUND_RATE))
        return EXIT_NO_SOUND;
    SDL_Delay(START_DELAY_MS);
    SDL_SetWindowResizable(renderer->getWindow(), SDL_FALSE);

    // The menu sets the GUI up as it is made, before the loop's first draw.
    bool started = application.pushState(new Game::State::Menu());
    if (started)
        application.run();

    application.clear();
    // The level outlives the screens: its pictures go while the GL context stands.
    Game::Level::getInstance()->clear();
    Engine::Sound::getInstance()->clear();
    renderer->clear();
    application.quit();
    LOG_INFO("Stop");
    return started ? 0 : EXIT_FIRST_STATE_FAILED;
}
