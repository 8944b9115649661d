/*
 * Starts and stops the renderer's window and context plus SDL's audio and the sound player once
 * per test suite, and reads colours back from the renderer's screen buffer packed as 0xRRGGBB.
 */
#include "support/GameGlTestSupport.h"

#include "engine/render/Render.h"
#include "engine/sound/SoundPlayer.h"
#include "game/Level.h"
#include "support/RenderTestSupport.h"

#include <SDL2/SDL.h>

namespace GameGlTestSupport {

void ScreenTest::SetUpTestSuite() {
    RendererTest::SetUpTestSuite();
    // The sound player's init runs only when the renderer and SDL's audio both started, so started
    // stays false if any of the three fails.
    started = started && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Engine::Sound::getInstance()->init(32, 44100);
}

void ScreenTest::TearDownTestSuite() {
    // The level outlives the screens; its pictures go with the context that made them.
    Game::Level::getInstance()->clear();
    Engine::Sound::getInstance()->clear();
    RendererTest::TearDownTestSuite();
}

uint32_t readPixel(int x, int y) {
    RenderTestSupport::Rgba c =
        RenderTestSupport::readPixel(Engine::Render::getInstance()->getScreenBuffer(), x, y);
    return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

} // namespace GameGlTestSupport
