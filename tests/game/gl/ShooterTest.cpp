#include "game/state/Shooter.h"

#include "engine/core/AppEvent.h"
#include "engine/core/Application.h"
#include "engine/render/Render.h"
#include "game/GUIConfig.h"
#include "game/Level.h"
#include "game/state/Menu.h"
#include "support/GameGlTestSupport.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

using Engine::Core::AppEvent;
using Game::Level;
using Game::State::Shooter;

namespace {

// A shooting screen over the menu, as the game has it; the menu keeps the GUI
// set-up alive and its first frame is drawn before any update, as the loop does.
class ShooterTest : public GameGlTestSupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(application.pushState(new Game::State::Menu()));
        application.getTopState()->print(0.0f);
        shooter = new Shooter();
        ASSERT_TRUE(application.pushState(shooter));
    }
    void TearDown() override { application.clear(); }

    void send(const AppEvent& event) { application.pushEvent(event); }
    void step() { EXPECT_FALSE(shooter->update(0.016f)); }

    Engine::Core::Application application;
    Shooter* shooter = nullptr;
};

} // namespace

TEST_F(ShooterTest, PressBeforeAnyMotionShootsAtTheTopLeftCorner) {
    TestSupport::LogCapture log;
    send(AppEvent().initMouseKeyDown(300, 400, 1));
    step();
    float height = static_cast<float>(Engine::Render::getInstance()->getWindowHeight());
    EXPECT_TRUE(log.contains(fmt::format("Click: 0x{}", height)));
    EXPECT_EQ(5u, Level::getInstance()->getCurrentAmmo());
}

TEST_F(ShooterTest, ShotGoesToTheLastMotionBeforeThePress) {
    TestSupport::LogCapture log;
    send(AppEvent().initMouseMove(1, 1, 100, 200, 0));
    send(AppEvent().initMouseKeyDown(5, 5, 1));
    send(AppEvent().initMouseMove(1, 1, 300, 350, 0));
    step();
    float height = static_cast<float>(Engine::Render::getInstance()->getWindowHeight());
    EXPECT_TRUE(log.contains(fmt::format("Click: 100x{}", height - 200.0f)));
    Engine::Math::Vector mouse = shooter->getMousePosition();
    EXPECT_EQ(300.0f, mouse.x);
    EXPECT_EQ(height - 350.0f, mouse.y);
}

TEST_F(ShooterTest, RightPressReloadsAndOtherButtonsAndReleasesDoNothing) {
    send(AppEvent().initMouseKeyDown(0, 0, 1));
    send(AppEvent().initMouseKeyDown(0, 0, 1));
    step();
    ASSERT_EQ(4u, Level::getInstance()->getCurrentAmmo());

    TestSupport::LogCapture log;
    send(AppEvent().initMouseKeyDown(0, 0, 2));
    send(AppEvent().initMouseKeyUp(0, 0, 1));
    send(AppEvent().initMouseKeyUp(0, 0, 3));
    step();
    EXPECT_EQ(4u, Level::getInstance()->getCurrentAmmo());
    EXPECT_FALSE(log.contains("Click:"));

    send(AppEvent().initMouseKeyDown(0, 0, 3));
    step();
    EXPECT_EQ(6u, Level::getInstance()->getCurrentAmmo());
    EXPECT_EQ(4u, Level::getInstance()->getStats().stashedChanges);
}

TEST_F(ShooterTest, RoundsAndHeartsAreDrawnOnePerRoundAndLife) {
    int fbWidth = 0;
    int fbHeight = 0;
    Engine::Render::getInstance()->getFrameBufferSize(fbWidth, fbHeight);
    // Points inside the first bullet (bottom left) and the first heart (bottom right).
    const int bulletX = 20, bulletY = 30;
    const int heartX = fbWidth - 30, heartY = 25;

    step();
    shooter->print(0.0f);
    uint32_t bullet = GameGlTestSupport::readPixel(bulletX, bulletY);
    uint32_t heart = GameGlTestSupport::readPixel(heartX, heartY);

    for (int shot = 0; shot < 6; ++shot)
        send(AppEvent().initMouseKeyDown(0, 0, 1));
    for (int life = 0; life < 5; ++life)
        Level::getInstance()->hitPlayer();
    shooter->update(0.016f);
    ASSERT_EQ(0u, Level::getInstance()->getCurrentAmmo());
    shooter->print(0.0f);
    EXPECT_NE(bullet, GameGlTestSupport::readPixel(bulletX, bulletY));
    EXPECT_NE(heart, GameGlTestSupport::readPixel(heartX, heartY));
}

TEST_F(ShooterTest, GameEndsWithSixLogLinesAndTheNameEntry) {
    send(AppEvent().initMouseKeyDown(0, 0, 1));
    step();
    TestSupport::LogCapture log;
    for (int life = 0; life < 5; ++life)
        Level::getInstance()->hitPlayer();
    step();
    std::string text = log.text();
    const char* lines[] = {
        "INFO: Game finished",
        "INFO:   CPU time       : ",
        "INFO:   Accuracy       : 0.00 (fired 1, hit 0)",
        "INFO:   Bugs fixed     : 0",
        "INFO:   Bugs introduced: 0",
        "INFO:   Stashed changes: 0",
    };
    size_t at = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        size_t found = text.find(line, at);
        ASSERT_NE(std::string::npos, found);
        at = found;
    }
    // The shooting screen asked for its own pop and for the name entry.
    EXPECT_EQ(1, application.getPendingPops());
}

TEST_F(ShooterTest, ClearShowsTheCursorAndUnregisters) {
    SDL_ShowCursor(0);
    ASSERT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    shooter->clear();
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
    send(AppEvent().initMouseKeyDown(0, 0, 1));
    step();
    EXPECT_EQ(6u, Level::getInstance()->getCurrentAmmo());
}

TEST(ShooterAccuracy, CountsHitsOfBothKinds) {
    Level::Stats stats;
    EXPECT_EQ(0.0f, Shooter::getAccuracy(stats));
    stats.shotsFired = 8;
    stats.bugsFixed = 4;
    stats.bugsIntroduced = 2;
    EXPECT_EQ(0.75f, Shooter::getAccuracy(stats));
}
