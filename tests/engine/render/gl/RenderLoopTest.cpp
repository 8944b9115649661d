#include "engine/core/Application.h"
#include "engine/core/ApplicationState.h"
#include "engine/render/Render.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Draws with a colour of its own each frame and stops the loop after three.
class TintingState : public Engine::Base::ApplicationState {
public:
    bool init(Engine::Core::Application* app) override {
        application = app;
        return true;
    }
    bool update(float) override { return true; }
    void print(float) override {
        Engine::Render::Render* renderer = Engine::Render::getInstance();
        // The frame before reset the state: the colour is white again.
        whiteAtStart = whiteAtStart && renderer->getState().color.y == 1.0f && renderer->getStateCount() == 1;
        renderer->setColor(Engine::Math::Vector(1, 0, 0, 1));
        if (++frames == 3) {
            application->stop();
        }
    }
    bool isOverlay() const override { return false; }
    void clear() override {}
    void pause() override {}
    void resume() override {}
    std::string getName() const override { return "tinting"; }

    int frames = 0;
    bool whiteAtStart = true;
};

} // namespace

// Without a presenter of its own the main loop presents every frame through
// the renderer, which resets the render state for the next one.
TEST(RenderLoopTest, MainLoopPresentsThroughTheRenderer) {
    Engine::Core::Application application;
    ASSERT_TRUE(application.init());
    Engine::Render::Render* renderer = Engine::Render::getInstance();
    ASSERT_TRUE(renderer->init(1280, 1024, "vexmora.exe has crashed", "data/image/icon.png",
                               Engine::Render::FULLSCREEN_WINDOW));
    TintingState* state = new TintingState();
    ASSERT_TRUE(application.pushState(state));
    application.run();
    EXPECT_EQ(state->frames, 3);
    EXPECT_TRUE(state->whiteAtStart);
    EXPECT_EQ(renderer->getState().color.x, 1.0f);
    EXPECT_EQ(renderer->getState().color.y, 1.0f);

    application.clear();
    renderer->clear();
    // No application.quit(): SDL stays up for the other tests of this process
    // (see RenderTestSupport::stopRenderer).
}
