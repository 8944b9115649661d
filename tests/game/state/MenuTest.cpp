#include "game/state/Menu.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>
#include <imgui.h>

using Game::State::Menu;

TEST(Menu, WithoutAStartedGuiNoFrameIsOpenedOrRendered) {
    TestSupport::LogCapture log;
    Menu menu;
    EXPECT_TRUE(log.contains("FAIL: Could not initialize ImGui"));
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    // Any GUI call would need a context, and there is none left to use.
    for (int step = 0; step < 3; ++step) {
        menu.event(motion);
        EXPECT_FALSE(menu.update(0.016f));
    }
    menu.print(0.0f);
    EXPECT_EQ(nullptr, ImGui::GetCurrentContext());
    EXPECT_EQ("menu", menu.getName());
    EXPECT_FALSE(menu.isOverlay());
}
