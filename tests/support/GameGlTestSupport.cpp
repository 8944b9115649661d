#include "support/GameGlTestSupport.h"

#include "engine/render/FullScreenMode.h"
#include "engine/render/Render.h"
#include "engine/sound/SoundPlayer.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <stdexcept>
#include <unistd.h>

namespace GameGlTestSupport {

void ScreenTest::SetUpTestSuite() {
    ASSERT_EQ(0, SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO)) << SDL_GetError();
    ASSERT_TRUE(Engine::Render::getInstance()->init(1280, 1024, "screen test", "data/image/icon.png",
                                                     Engine::Render::WINDOW));
    ASSERT_TRUE(Engine::Sound::getInstance()->init(32, 44100));
}

void ScreenTest::TearDownTestSuite() {
    Engine::Sound::getInstance()->clear();
    Engine::Render::getInstance()->clear();
    SDL_Quit();
}

WorkingFolder::WorkingFolder() {
    char buffer[4096];
    if (!getcwd(buffer, sizeof(buffer)))
        throw std::runtime_error("getcwd failed");
    previous = buffer;
    if (chdir(folder.path().c_str()) != 0)
        throw std::runtime_error("chdir failed");
}

WorkingFolder::~WorkingFolder() {
    if (chdir(previous.c_str()) != 0)
        ADD_FAILURE() << "could not return to " << previous;
}

uint32_t readPixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
}

} // namespace GameGlTestSupport
