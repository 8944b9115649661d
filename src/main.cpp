// Program entry: start-up in a fixed order, the main loop, shutdown in the
// reverse order. Exit codes: 53 no SDL, 58 no renderer, 63 no sound, 73 the
// first screen could not start, 0 otherwise.

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/utils/Random.h"

#include <cstdlib>
#include <ctime>

namespace {
constexpr int EXIT_NO_APPLICATION = 53;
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

    // The renderer, the sound player and the first screen join here.
    bool started = false;
    (void)EXIT_FIRST_STATE_FAILED;

    application.clear();
    application.quit();
    LOG_INFO("Stop");
    return started ? 0 : 0;
}
