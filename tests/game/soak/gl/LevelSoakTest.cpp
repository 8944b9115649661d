// Ten games back to back in one process, as a player who keeps starting new
// games would play them: every game's sprites, sounds, targets and their
// interpreters come and go, and the memory the process holds must not grow
// from one game to the next.

#include "engine/debug/Log.h"
#include "engine/render/Render.h"
#include "game/Level.h"
#include "game/Target.h"
#include "support/RenderTestSupport.h"
#include "support/RulesTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 0.016f;
constexpr int GAMES = 10;
constexpr int DRAW_EVERY = 8;
// The level's own end: the closing wave has left the screen.
const char* const GAME_FINISHED = "Game finished";

// Bytes resident now, from the kernel's view of this process.
long residentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

// The games run many times faster than the mixer plays, so its channels are
// often all busy: a sound refused then is no fault of the game.
const char* const NO_FREE_CHANNEL = "SoundPlayer.play: Nie udalo sie uruchomic dzwieku";

// Counts the level's ends and holds the failure lines worth showing.
class LogTally : public Engine::Debug::Log::LogListener {
public:
    void pushMessage(const Engine::Debug::Log::Message& message) override {
        if (message.text == GAME_FINISHED)
            ++finished;
        if (message.level != Engine::Debug::Log::FAIL || message.text.rfind(NO_FREE_CHANNEL, 0) == 0)
            return;
        if (failures.size() < 20)
            failures.push_back(message.text);
    }
    int finished = 0;
    std::vector<std::string> failures;
};

// A player who waits a moment after a target appears, then shoots it where it
// is; who spares civilians unless careless; who reloads only after a click on
// the empty magazine, as players often do.
class Player {
public:
    Player(RulesTestSupport::LevelProbe& level, bool careless) : level(level), careless(careless) {}

    void act(int width, int height) {
        forgetGoneTargets();
        for (const auto& target : level.targets) {
            float& age = ages[target.get()];
            age += STEP;
            if (!target->isAlive() || age < REACTION || (target->isCivilian() && !careless))
                continue;
            Engine::Math::Vector point;
            if (findPoint(*target, width, height, point)) {
                shootOrReload(point);
                return;
            }
        }
    }

private:
    static constexpr float REACTION = 0.25f;
    // Smaller than a target's 128-pixel box, so a scan never steps over one.
    static constexpr int SCAN_STEP = 32;

    void forgetGoneTargets() {
        std::map<const Game::Target*, float> kept;
        for (const auto& target : level.targets) {
            auto found = ages.find(target.get());
            kept[target.get()] = found == ages.end() ? 0.0f : found->second;
        }
        ages.swap(kept);
    }

    static bool findPoint(const Game::Target& target, int width, int height, Engine::Math::Vector& point) {
        for (int y = SCAN_STEP / 2; y < height; y += SCAN_STEP) {
            for (int x = SCAN_STEP / 2; x < width; x += SCAN_STEP) {
                point = Engine::Math::Vector(static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f);
                if (target.hitTest(point))
                    return true;
            }
        }
        return false;
    }

    void shootOrReload(const Engine::Math::Vector& point) {
        if (clickedEmpty) {
            level.weaponReload();
            clickedEmpty = false;
            return;
        }
        clickedEmpty = level.getCurrentAmmo() == 0;
        level.weaponShootAt(point);
    }

    RulesTestSupport::LevelProbe& level;
    bool careless;
    bool clickedEmpty = false;
    std::map<const Game::Target*, float> ages;
};

struct GameResult {
    long peakResident = 0;
    int steps = 0;
    Game::Level::Stats stats;
};

// The renderer starts in the tests' run folder, whose data/ is the game's data,
// and the log goes nowhere while the games run: they write many lines a step.
class LevelSoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string initLog;
        ASSERT_TRUE(RenderTestSupport::startRenderer(&initLog)) << initLog;
        ASSERT_TRUE(RulesTestSupport::openDummyAudio());
        devNull = std::fopen("/dev/null", "w");
        ASSERT_NE(devNull, nullptr);
        Engine::Debug::Log::getInstance().setOutput(devNull, false);
        Engine::Debug::Log::getInstance().addListener(&tally);
    }

    void TearDown() override {
        Engine::Debug::Log::getInstance().removeListener(&tally);
        Engine::Debug::Log::getInstance().setOutput(stdout, false);
        if (devNull)
            std::fclose(devNull);
        // The targets' kept pictures go with the context that made them.
        Game::Target::releaseSpriteCache();
        RenderTestSupport::stopRenderer();
    }

    // One game from init to the level's end, drawing a frame every few steps:
    // enough for every target to be drawn, and the software renderer of the
    // test machines keeps ten games within minutes.
    GameResult playGame(RulesTestSupport::LevelProbe& level, bool careless) {
        Engine::Render::Render* renderer = Engine::Render::getInstance();
        int width = 0;
        int height = 0;
        renderer->getWindowSize(width, height);
        Player player(level, careless);
        GameResult result;
        level.init();
        // A game lasts a few minutes of game time at most.
        const int maxSteps = 60 * 60 * 10;
        bool running = true;
        while (running && result.steps < maxSteps) {
            running = level.update(STEP);
            player.act(width, height);
            if (result.steps % DRAW_EVERY == 0) {
                level.print(STEP);
                renderer->update();
                result.peakResident = std::max(result.peakResident, residentBytes());
            }
            ++result.steps;
        }
        result.stats = level.getStats();
        return result;
    }

    FILE* devNull = nullptr;
    LogTally tally;
};

// Memory taken by the first game of each kind, careful and careless (pictures,
// sounds, buffers, the mixer's and the driver's own, and under the address
// sanitizer its capped quarantine, which pictures loaded anew for every game
// fill further) may be held for the process's life; later games reuse it.
#ifdef __SANITIZE_ADDRESS__
// The quarantine keeps freed blocks until its cap, so resident memory creeps
// for a while without a leak; LeakSanitizer checks for leaks at exit there.
constexpr long GROWTH_ALLOWED = 16L * 1024 * 1024;
#else
constexpr long GROWTH_ALLOWED = 4L * 1024 * 1024;
#endif
// Games 1 and 2 are the first careful and the first careless one.
constexpr size_t WARM_GAMES = 2;

} // namespace

TEST_F(LevelSoakTest, TenGamesBackToBackKeepMemoryFlat) {
    RulesTestSupport::LevelProbe level;
    std::vector<GameResult> results;
    for (int game = 0; game < GAMES; ++game) {
        SCOPED_TRACE("game " + std::to_string(game + 1));
        // Every third game a careless player loses all five lives early.
        const bool careless = game % 3 == 1;
        const int finishedBefore = tally.finished;
        results.push_back(playGame(level, careless));
        const GameResult& result = results.back();
        EXPECT_GT(result.stats.bugsFixed, 0u);
        if (careless) {
            EXPECT_EQ(level.getLives(), 0u);
            EXPECT_EQ(tally.finished, finishedBefore);
        } else {
            EXPECT_EQ(result.stats.bugsIntroduced, 0u);
            EXPECT_EQ(tally.finished, finishedBefore + 1) << "the closing wave did not end the game";
        }
        std::printf("soak: game %2d, %5d steps, %s, peak resident %.1f MiB\n", game + 1, result.steps,
                    careless ? "careless" : "careful ", static_cast<double>(result.peakResident) / (1024.0 * 1024.0));
    }
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << "failure line while playing: " << failure;

    long first = 0;
    for (size_t i = 0; i < WARM_GAMES; ++i)
        first = std::max(first, results[i].peakResident);
    const long last = results.back().peakResident;
    RecordProperty("peak_resident_first_game", std::to_string(first));
    RecordProperty("peak_resident_last_game", std::to_string(last));
    EXPECT_LE(last, first + GROWTH_ALLOWED) << "the last game held more memory than the first careful and careless games";
}
