// Start-up probe, loaded into the unchanged game with LD_PRELOAD by
// tools/bench.sh. It times the game's start from the launch moment that the
// script passes in VEXMORA_PROBE_LAUNCH (seconds since the epoch, as bash's
// EPOCHREALTIME gives them) to the end of the first frame presented after the
// start-up delay, which is the menu's first frame, reports the figures on
// standard error in one line and ends the process there.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

struct SDL_Window;

namespace {

int64_t nowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// "1700000000.123456" (or with a comma, as some locales print it) in
// microseconds; 0 when the variable is missing or malformed.
int64_t launchMicroseconds() {
    const char* text = std::getenv("VEXMORA_PROBE_LAUNCH");
    if (!text)
        return 0;
    int64_t seconds = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p)
        seconds = seconds * 10 + (*p - '0');
    if (*p != '.' && *p != ',')
        return 0;
    int64_t micro = 0;
    int digits = 0;
    for (++p; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits)
        micro = micro * 10 + (*p - '0');
    for (; digits < 6; ++digits)
        micro *= 10;
    return seconds * 1000000 + micro;
}

struct ProbeState {
    int64_t launch = 0;
    int64_t loaded = 0;
    int64_t firstSwap = 0;
    int64_t delayed = 0;
    bool delayDone = false;
    pthread_t mainThread{};
};

ProbeState& state() {
    static ProbeState probe;
    return probe;
}

double millisecondsSinceLaunch(int64_t moment) {
    return static_cast<double>(moment - state().launch) / 1000.0;
}

__attribute__((constructor)) void probeLoaded() {
    state().launch = launchMicroseconds();
    state().loaded = nowMicroseconds();
    state().mainThread = pthread_self();
}

void report(int64_t presented) {
    const ProbeState& probe = state();
    double total = millisecondsSinceLaunch(presented);
    double delay = static_cast<double>(probe.delayed) / 1000.0;
    double loadingFrame = probe.firstSwap ? millisecondsSinceLaunch(probe.firstSwap) : -1.0;
    std::fprintf(stderr,
                 "startup total_ms=%.1f delay_ms=%.1f without_delay_ms=%.1f loaded_ms=%.1f "
                 "loading_frame_ms=%.1f\n",
                 total, delay, total - delay, millisecondsSinceLaunch(probe.loaded), loadingFrame);
    std::fflush(stderr);
}

template <typename Function>
Function nextDefinition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// The game's one delay on its main thread is the start-up's fixed wait.
void SDL_Delay(uint32_t milliseconds) {
    static auto next = nextDefinition<void (*)(uint32_t)>("SDL_Delay");
    int64_t start = nowMicroseconds();
    next(milliseconds);
    if (!pthread_equal(pthread_self(), state().mainThread))
        return;
    state().delayed += nowMicroseconds() - start;
    state().delayDone = true;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto next = nextDefinition<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    next(window);
    int64_t presented = nowMicroseconds();
    if (!state().firstSwap)
        state().firstSwap = presented;
    if (!state().delayDone)
        return;
    report(presented);
    // The measurement is complete: end here rather than run the game.
    _exit(0);
}

} // extern "C"
