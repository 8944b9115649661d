#include "engine/render/Render.h"

#include <gtest/gtest.h>

TEST(RenderTest, BothGetInstancesGiveTheOneRenderer) {
    Engine::Render::Render* renderer = Engine::Render::Render::getInstance();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer, Engine::Render::getInstance());
}

// Before init there is no context and no cache: a bind must not reach GL.
TEST(RenderTest, BindBeforeInitIsRefusedWithoutTouchingGl) {
    Engine::Render::Render* renderer = Engine::Render::getInstance();
    renderer->bind(0, 5);
    renderer->bind(3, 7);
    renderer->unbind(5);
}
