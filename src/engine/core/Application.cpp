/*
 * Runs a fixed-step main loop. Each pass drains window events, turning them into engine events for
 * listeners and handing them raw to the top state. It then runs as many 16 ms update steps as the
 * time backlog allows, draws the visible states and presents the frame. States only queue pushes
 * and pops during updates, and these are applied after each step, so the stack never changes under
 * the update loop. Listeners are held per event type as pointers the application does not own.
 * States on the stack and in the push queue are owned here and deleted here.
 */
#include "engine/core/Application.h"

#include "engine/core/ApplicationState.h"
#include "engine/debug/Log.h"
#include "engine/render/Render.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace Engine {
namespace Core {

Application::Application() {
    states.reserve(8);
    // The default clock counts milliseconds since SDL started; runPass measures each pass with it.
    tickSource = SDL_GetTicks;
}

Application::~Application() {}

bool Application::init() {
    LOG_INFO("Application.init: Startowanie SDLa...");
    SDL_version compiled;
    SDL_version linked;
    SDL_VERSION(&compiled);
    SDL_GetVersion(&linked);
    LOG_INFO("Application.init: SDL: {}.{}.{} (link {}.{}.{})", (int)compiled.major, (int)compiled.minor,
             (int)compiled.patch, (int)linked.major, (int)linked.minor, (int)linked.patch);
    LOG_INFO("Application.init: Platforma: {}", SDL_GetPlatform());
    LOG_INFO("Application.init: Info:");
    LOG_INFO("Application.init:     Core : {}", SDL_GetCPUCount());
    LOG_INFO("Application.init:     Cache: {}", SDL_GetCPUCacheLineSize());
    LOG_INFO("Application.init:     RAM  : {}", SDL_GetSystemRAM());
    LOG_INFO("Application.init:     SIMD : {}{}{}{}{}{}{}{}", SDL_HasMMX() ? "MMX " : "", SDL_HasSSE() ? "SSE " : "",
             SDL_HasSSE2() ? "SSE2 " : "", SDL_HasSSE3() ? "SSE3 " : "", SDL_HasSSE41() ? "SSE4.1 " : "",
             SDL_HasSSE42() ? "SSE4.2 " : "", SDL_HasAVX() ? "AVX " : "", SDL_HasAVX2() ? "AVX2 " : "");
    SDL_SetHint("SDL_WINDOWS_DISABLE_THREAD_NAMING", "1");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) {
        LOG_FAIL("Application.init: Nie udalo sie wystartowac SDLa: {}", SDL_GetError());
        return false;
    }
    LOG_OK("Application.init: Wystartowano SDLa");
    return true;
}

void Application::run() {
    // Cleared so that time spent before the loop produces no update steps.
    running = true;
    backlog = 0;
    LOG_INFO("Application.run: Uruchamianie petli glownej");
    while (running) {
        if (!runPass())
            break;
    }
    LOG_WARN("Application.run: Opuszczono petle glowna");
}

bool Application::runPass() {
    uint32_t passStart = tickSource();

    SDL_Event event;
    // Every pending event is handled before any update; with an empty stack the raw event reaches
    // listeners only.
    while (SDL_PollEvent(&event)) {
        translateEvent(event);
        if (!states.empty())
            states.back()->event(event);
    }

    // The stack is checked after the steps because queued pops may have emptied it; false ends
    // run's loop.
    runUpdateSteps();
    if (states.empty())
        return false;

    // The backlog is below 16 here, so the mask keeps it whole: 7 ms of leftover time draws with
    // 0.007.
    drawStates(static_cast<float>((backlog & 15) / 1000.0));
    if (framePresenter)
        framePresenter();
    else
        Engine::Render::getInstance()->update();

    // The whole pass, drawing included, becomes time owed to the next pass; unsigned subtraction
    // stays right if the tick count wraps.
    backlog += tickSource() - passStart;
    return true;
}

void Application::runUpdateSteps() {
    // 1000 / 60 is 16 in integers, so each step is 0.016 s.
    const float dt = UPDATE_STEP_MS / 1000.0f;
    int steps = 0;
    // A backlog of 40 gives two steps and leaves 8.
    while (backlog >= UPDATE_STEP_MS) {
        backlog -= UPDATE_STEP_MS;
        // Updates may only queue stack changes, so indexing stays valid.
        for (size_t i = states.size(); i-- > 0;) {
            if (!states[i]->update(dt))
                break;
        }
        // Queued pops are applied before queued pushes in each step.
        while (pendingPops > 0) {
            popState();
            --pendingPops;
        }
        applyPendingStates();
        // A backlog of 200 runs 5 steps, leaving 120; the mask cuts that to 8.
        if (++steps == MAX_STEPS_PER_PASS) {
            // Older lag is dropped rather than caught up.
            backlog &= 15;
            break;
        }
    }
}

void Application::applyPendingStates() {
    // States queued meanwhile (by an init) are taken in the same run.
    while (!pendingStates.empty()) {
        Engine::Base::ApplicationState* state = pendingStates.front();
        // Taken from the front, so states are pushed in the order they were queued.
        pendingStates.erase(pendingStates.begin());
        pushState(state);
    }
}

void Application::drawStates(float dt) {
    size_t overlays = 0;
    // Counts the overlays stacked on top, up to the first state that is not one.
    for (size_t i = states.size(); i-- > 0;) {
        if (!states[i]->isOverlay())
            break;
        ++overlays;
    }
    // The non-overlay state under the overlays is drawn first, then everything above it. For [X,
    // A, B] with only B an overlay, overlays is 1 and first is 1, so A and B are drawn. If every
    // state is an overlay, all are drawn from the bottom.
    size_t first = overlays >= states.size() ? 0 : states.size() - 1 - overlays;
    for (size_t i = first; i < states.size(); ++i)
        states[i]->print(dt);
}

bool Application::pushStateSafe(Engine::Base::ApplicationState* state) {
    // Ownership passes now: clear deletes the state if it is never pushed.
    pendingStates.push_back(state);
    return true;
}

bool Application::pushState(Engine::Base::ApplicationState* state) {
    LOG_INFO("Application.pushState: Wrzucanie stanu \"{}\" na stos (aktualnie {} stanow)", state->getName(),
             static_cast<unsigned>(states.size()));
    if (!states.empty()) {
        LOG_INFO("Application.pushState: Pauzowanie poprzedniego stanu, \"{}\"...", states.back()->getName());
        // The previous top is paused before the new state's init runs.
        states.back()->pause();
    }
    LOG_INFO("Application.pushState: Inicjalizacja...");
    if (state->init(this)) {
        states.push_back(state);
        LOG_OK("Application.pushState: Nowy stan wrzucony na stos");
        return true;
    }
    LOG_FAIL("Application.pushState: Inicjalizacja nie powiodla sie, czyszczenie nowego stanu");
    // A failed state still gets clear before it is deleted.
    state->clear();
    delete state;
    LOG_WARN("Application.pushState: Przywracanie poprzedniego stanu");
    if (!states.empty()) {
        states.back()->resume();
    } else {
        LOG_WARN("Application.pushState: Brak stanow na stosie, zamykanie programu");
        stop();
    }
    return false;
}

bool Application::popStateSafe() {
    // Clamped to the stack size: three calls with two states leave 2.
    ++pendingPops;
    if (pendingPops > static_cast<int32_t>(states.size()))
        pendingPops = static_cast<int32_t>(states.size());
    return true;
}

bool Application::popState() {
    if (states.empty())
        return false;
    Engine::Base::ApplicationState* top = states.back();
    LOG_INFO("Application.popState: Zdejmowanie stanu \"{}\" ze stosu (aktualnie {} stanow)", top->getName(),
             static_cast<unsigned>(states.size()));
    LOG_INFO("Application.popState: Czyszczenie...");
    top->clear();
    LOG_INFO("Application.popState: Kasowanie...");
    delete top;
    // With two queued pops, runUpdateSteps calls this with pendingPops at 2 and then 1, so only
    // the second call resumes the new top. A direct call with nothing queued sees 0 and resumes.
    states.pop_back();
    // A batch of pops resumes only the state that ends up on top; shutdown resumes none.
    if (running && !states.empty() && pendingPops <= 1) {
        LOG_INFO("Application.popState: Wznawianie poprzedniego stanu, \"{}\"...", states.back()->getName());
        states.back()->resume();
    }
    LOG_OK("Application.popState: Stan zdjety ze stosu");
    return true;
}

void Application::clear() {
    // Emptied first, so states that unregister themselves find nothing to remove.
    listeners.clear();
    LOG_DBG("Application.run: Zrzucanie stanow ze stosu...");
    // Repeats until popState finds the stack empty; once running is false, no popped state's
    // successor is resumed.
    while (popState()) {
    }
    // Queued states never had init, so they are deleted without clear.
    for (Engine::Base::ApplicationState* state : pendingStates)
        delete state;
    pendingStates.clear();
    LOG_DBG("Application.run: Zrzucono stany ze stosu");
}

void Application::quit() {
    LOG_INFO("Application.run: Zamykanie SDLa...");
    SDL_Quit();
    LOG_OK("Application.run: Zamknieto SDLa");
}

void Application::addListener(AppEvent::Type type, AppEventListener& listener) {
    // A listener can be registered for several types; registering twice for one type delivers each
    // event twice.
    listeners[type].push_back(&listener);
}

void Application::removeListener(AppEventListener& listener) {
    for (auto& entry : listeners) {
        std::vector<AppEventListener*>& list = entry.second;
        // Every occurrence is removed from every type's list; erase returns the next position.
        for (auto it = list.begin(); it != list.end();) {
            if (*it != &listener) {
                ++it;
                continue;
            }
            LOG_DBG("Application.removeListener: Kasowanie listenera typu {}", static_cast<int>(entry.first));
            it = list.erase(it);
        }
    }
}

void Application::pushEvent(const AppEvent& event) {
    // Events with no registered listener are dropped; each listener receives its own copy.
    auto found = listeners.find(event.getType());
    if (found == listeners.end())
        return;
    for (AppEventListener* listener : found->second)
        listener->pushEvent(event);
}

void Application::stop() {
    running = false;
}

void Application::setGrabMouse(bool grab) {
    // The mode is set only when it differs from the requested one.
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != grab)
        SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE);
}

void Application::translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        stop();
        break;
    case SDL_WINDOWEVENT:
        // Only minimising and restoring produce events; other window events are ignored.
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
            pushEvent(AppEvent().initWindowHide());
        else if (event.window.event == SDL_WINDOWEVENT_RESTORED)
            pushEvent(AppEvent().initWindowShow());
        break;
    case SDL_KEYDOWN:
        // The modifier state must equal left Alt alone, so another held modifier keeps Alt+F4 from
        // stopping; the key event is forwarded either way.
        if (event.key.keysym.sym == SDLK_F4 && event.key.keysym.mod == KMOD_LALT)
            stop();
        pushEvent(AppEvent().initKeyDown(static_cast<uint32_t>(event.key.keysym.sym), event.key.keysym.mod));
        break;
    case SDL_KEYUP:
        pushEvent(AppEvent().initKeyUp(static_cast<uint32_t>(event.key.keysym.sym), event.key.keysym.mod));
        break;
    case SDL_MOUSEMOTION:
        pushEvent(AppEvent().initMouseMove(event.motion.xrel, event.motion.yrel, event.motion.x, event.motion.y,
                                           event.motion.state));
        break;
    case SDL_MOUSEBUTTONDOWN:
        pushEvent(AppEvent().initMouseKeyDown(event.button.x, event.button.y, event.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        pushEvent(AppEvent().initMouseKeyUp(event.button.x, event.button.y, event.button.button));
        break;
    case SDL_MOUSEWHEEL:
        pushEvent(AppEvent().initMouseWheel(event.wheel.y));
        break;
    default:
        break;
    }
}

} // namespace Core
} // namespace Engine
