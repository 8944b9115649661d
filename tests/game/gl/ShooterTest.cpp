/*
 * Tests the shooting screen and the level singleton it drives. Each test runs the screen on top of
 * a menu inside an Application, and mouse events reach it through the application's queue. Left
 * presses shoot at the last pointer motion, right presses reload, and other buttons and all
 * releases do nothing. The HUD is checked by reading the framebuffer where each round and heart
 * icon should sit. Also covered: the game-end log and pop request, what clear undoes, and the
 * accuracy formula.
 */
#include "game/state/Shooter.h"

#include "engine/core/AppEvent.h"
#include "engine/core/Application.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/render/Render.h"
#include "game/GUIConfig.h"
#include "game/Level.h"
#include "game/state/Menu.h"
#include "support/GameGlTestSupport.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(application.pushState(new Game::State::Menu()));
        application.getTopState()->print(0.0f);
        // A plain pointer is kept so tests can call the screen directly.
        shooter = new Shooter();
        ASSERT_TRUE(application.pushState(shooter));
    }
    void TearDown() override { application.clear(); }

    void send(const AppEvent& event) { application.pushEvent(event); }
    // Every step in these tests expects update to report false, including the step that ends the
    // game.
    void step() { EXPECT_FALSE(shooter->update(0.016f)); }
    // Queues the shots (at the top-left corner, where no target is) and takes the lives.
    void spend(int shots, int lives) {
        for (int shot = 0; shot < shots; ++shot)
            send(AppEvent().initMouseKeyDown(0, 0, 1));
        for (int life = 0; life < lives; ++life)
            Level::getInstance()->hitPlayer();
    }

    Engine::Core::Application application;
    Shooter* shooter = nullptr;
};

// The colour at the centre of each icon's place: rounds from the bottom-left
// corner rightwards, hearts from the bottom-right corner leftwards, each
// HUD_MARGIN (10) pixels from the edges.
struct HudPlaces {
    std::vector<uint32_t> rounds;
    std::vector<uint32_t> hearts;
};

HudPlaces readHudPlaces() {
    constexpr int margin = 10;
    int fbWidth = 0;
    int fbHeight = 0;
    Engine::Render::getInstance()->getFrameBufferSize(fbWidth, fbHeight);
    Engine::Graphics::SpriteManager& sprites = Engine::Graphics::SpriteManager::getInstance();
    Engine::Graphics::SpritePtr bullet = sprites.get("data/image/hud_bullet.png");
    Engine::Graphics::SpritePtr heart = sprites.get("data/image/hud_heart.png");
    // The icon sizes come from the loaded sprites, so the sample points follow the pictures
    // whatever their size.
    const int bulletW = bullet.getCurrentFrame()->getWidth();
    const int bulletH = bullet.getCurrentFrame()->getHeight();
    const int heartW = heart.getCurrentFrame()->getWidth();
    const int heartH = heart.getCurrentFrame()->getHeight();
    HudPlaces places;
    for (int i = 0; i < static_cast<int>(Level::MAGAZINE_SIZE); ++i)
        places.rounds.push_back(GameGlTestSupport::readPixel(margin + bulletW * i + bulletW / 2, margin + bulletH / 2));
    for (int i = 0; i < static_cast<int>(Level::START_LIVES); ++i)
        places.hearts.push_back(
            GameGlTestSupport::readPixel(fbWidth - margin - heartW * (i + 1) + heartW / 2, margin + heartH / 2));
    return places;
}

// Each place shows its icon when all are drawn and not when none is; with
// `kept` icons left, the first `kept` places show theirs and the rest do not.
void expectKept(const std::string& kind, const std::vector<uint32_t>& full, const std::vector<uint32_t>& some,
                const std::vector<uint32_t>& none, size_t kept) {
    // The vectors are indexed in parallel, so all three must come from the same readHudPlaces
    // layout.
    for (size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(kind + " " + std::to_string(i));
        EXPECT_NE(full[i], none[i]) << "no " << kind << " drawn in its place";
        EXPECT_EQ(some[i], i < kept ? full[i] : none[i]);
    }
}

} // namespace

TEST_F(ShooterTest, PressBeforeAnyMotionShootsAtTheTopLeftCorner) {
    TestSupport::LogCapture log;
    // The press coordinates are ignored. The pointer starts at window (0, 0), and after flipping y
    // to count from the bottom this logs 0 x height. One round is spent from the full six.
    send(AppEvent().initMouseKeyDown(300, 400, 1));
    step();
    float height = static_cast<float>(Engine::Render::getInstance()->getWindowHeight());
    EXPECT_TRUE(log.contains(fmt::format("Click: 0x{}", height)));
    EXPECT_EQ(5u, Level::getInstance()->getCurrentAmmo());
}

TEST_F(ShooterTest, ShotGoesToTheLastMotionBeforeThePress) {
    TestSupport::LogCapture log;
    send(AppEvent().initMouseMove(1, 1, 100, 200, 0));
    // The press uses the motion before it, at (100, 200), giving 100 x (height - 200). The motion
    // after it only moves the pointer, which getMousePosition shows.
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
    // Middle press and both releases change neither ammo nor the log.
    send(AppEvent().initMouseKeyDown(0, 0, 2));
    send(AppEvent().initMouseKeyUp(0, 0, 1));
    send(AppEvent().initMouseKeyUp(0, 0, 3));
    step();
    EXPECT_EQ(4u, Level::getInstance()->getCurrentAmmo());
    EXPECT_FALSE(log.contains("Click:"));

    send(AppEvent().initMouseKeyDown(0, 0, 3));
    step();
    // Reloading fills the magazine to six and records the four rounds still in it as stashed
    // changes.
    EXPECT_EQ(6u, Level::getInstance()->getCurrentAmmo());
    EXPECT_EQ(4u, Level::getInstance()->getStats().stashedChanges);
}

TEST_F(ShooterTest, RoundsAndHeartsAreDrawnOnePerRoundAndLife) {
    step();
    shooter->print(0.0f);
    const HudPlaces full = readHudPlaces();

    // Three rounds fired and two lives lost: the first three rounds and hearts stay.
    spend(3, 2);
    step();
    ASSERT_EQ(3u, Level::getInstance()->getCurrentAmmo());
    ASSERT_EQ(3u, Level::getInstance()->getLives());
    shooter->print(0.0f);
    const HudPlaces some = readHudPlaces();

    spend(3, 3);
    // Called directly so that the return value at zero lives is not checked here.
    shooter->update(0.016f);
    ASSERT_EQ(0u, Level::getInstance()->getCurrentAmmo());
    ASSERT_EQ(0u, Level::getInstance()->getLives());
    shooter->print(0.0f);
    const HudPlaces none = readHudPlaces();

    // With three left, the first three places from each start corner still show their icon.
    expectKept("round", full.rounds, some.rounds, none.rounds, 3);
    expectKept("heart", full.hearts, some.hearts, none.hearts, 3);
}

TEST_F(ShooterTest, GameEndsWithSixLogLinesAndTheNameEntry) {
    send(AppEvent().initMouseKeyDown(0, 0, 1));
    step();
    // The capture starts after the single shot, so only the end-of-game lines are searched. Five
    // hits take all lives.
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
    // Each search starts where the previous line was found, so the lines must appear in this
    // order. CPU time is matched only up to its value, which varies.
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
    // After clear, the press no longer reaches the screen, so the magazine stays full.
    EXPECT_EQ(6u, Level::getInstance()->getCurrentAmmo());
}

TEST(ShooterAccuracy, CountsHitsOfBothKinds) {
    Level::Stats stats;
    // With no shots fired, accuracy is 0 rather than a division by zero.
    EXPECT_EQ(0.0f, Shooter::getAccuracy(stats));
    stats.shotsFired = 8;
    stats.bugsFixed = 4;
    stats.bugsIntroduced = 2;
    // Fixed and introduced both count as hits: (4 + 2) / 8 = 0.75.
    EXPECT_EQ(0.75f, Shooter::getAccuracy(stats));
}
