/*
 * Checks that the level plays each game sound at its own volume, and that the closing wave plays
 * none. SetUp writes a short file under each sound name and opens the dummy audio device. Each
 * case then runs an action on a freshly initialised LevelProbe and searches the captured log for
 * the play line that names that sound and volume.
 */
#include "game/Level.h"

#include "support/RulesTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

using Engine::Math::Vector;
using Game::TargetQueue;
using RulesTestSupport::LevelProbe;

namespace {

// Every sound path the level may ask for. SetUp writes a file for each one.
const char* const SOUNDS[] = {
    "data/sound/shoot.ogg",       "data/sound/need_reload.ogg", "data/sound/reload.ogg",
    "data/sound/die_enemy.ogg",   "data/sound/die_civil.ogg",   "data/sound/spawn_enemy.ogg",
    "data/sound/spawn_civil.ogg",
};

// The level's sounds play for real on SDL's dummy driver, from short WAV
// files under the names the level asks for; no picture is found here.
class LevelSoundTest : public ::testing::Test {
protected:
    // The files must exist before audio opens. If the device fails to open, the failed ASSERT ends
    // the test before any case runs.
    void SetUp() override {
        for (const char* name : SOUNDS)
            noData.writeSound(name);
        ASSERT_TRUE(RulesTestSupport::openDummyAudio());
    }

    RulesTestSupport::DataFreeWorkingDir noData;
};

// Builds the log line the player writes for one play, with channel -1 and loop count 0 fixed.
std::string playLine(const char* name, int volume) {
    return fmt::format("SoundPlayer.play: Odtwarzanie \"{}\", kanal -1, glosnosc {}, petle 0", name, volume);
}

// A queue holding one item of the given type. It is pushed and then flushed, so the level's next
// update spawns it.
TargetQueue oneItemQueue(TargetQueue::Type type) {
    TargetQueue queue;
    TargetQueue::Item item;
    item.type = type;
    queue.pushItem(item);
    queue.flushItems();
    return queue;
}

} // namespace

TEST_F(LevelSoundTest, EachEventPlaysItsSoundAtItsVolume) {
    struct Case {
        const char* name;
        std::function<void(LevelProbe&)> act;
        const char* sound;
        int volume;
    };
    const Case cases[] = {
        {"a shot", [](LevelProbe& l) { l.weaponShootAt(Vector(-999, -999, 0, 0)); }, "data/sound/shoot.ogg", 128},
        {"a click on an empty magazine",
         [](LevelProbe& l) {
             // The seventh shot finds the magazine empty and plays the reload prompt instead of a
             // shot.
             for (int i = 0; i < 7; ++i)
                 l.weaponShootAt(Vector(-999, -999, 0, 0));
         },
         "data/sound/need_reload.ogg", 128},
        {"a reload", [](LevelProbe& l) { l.weaponReload(); }, "data/sound/reload.ogg", 128},
        {"an enemy hit",
         [](LevelProbe& l) {
             // (64, 64) is the middle of the 128-wide square that has its corner at (0, 128), so
             // the shot hits.
             l.addEnemy(0, 128);
             l.weaponShootAt(Vector(64, 64, 0, 0));
         },
         "data/sound/die_enemy.ogg", 16},
        {"a civilian hit",
         [](LevelProbe& l) {
             l.addCivilian(0, 128);
             l.weaponShootAt(Vector(64, 64, 0, 0));
         },
         "data/sound/die_civil.ogg", 128},
        {"an enemy spawned",
         [](LevelProbe& l) {
             // The queue is swapped in after init, so the single update spawns exactly this
             // target.
             l.queue = oneItemQueue(TargetQueue::ENEMY);
             l.update(0.016f);
         },
         "data/sound/spawn_enemy.ogg", 32},
        {"a civilian spawned",
         [](LevelProbe& l) {
             l.queue = oneItemQueue(TargetQueue::CIVILIAN);
             l.update(0.016f);
         },
         "data/sound/spawn_civil.ogg", 128},
    };
    // Each case gets its own level, so ammo and targets from one case never carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelProbe level;
        level.init();
        // Capture starts after init, so only the action's log lines are searched.
        TestSupport::LogCapture log;
        c.act(level);
        EXPECT_TRUE(log.contains(playLine(c.sound, c.volume))) << log.text();
    }
}

// With an empty queue, updates go straight to the closing wave.
TEST_F(LevelSoundTest, ClosingWaveIsSilent) {
    LevelProbe level;
    level.init();
    level.queue = TargetQueue();
    TestSupport::LogCapture log;
    for (int i = 0; i < 20; ++i)
        level.update(0.016f);
    // Twenty steps at one spawn every eight steps, starting at the first step, give spawns at
    // steps 1, 9 and 17.
    EXPECT_EQ(level.finaleSpawned, 3);
    EXPECT_FALSE(log.contains("SoundPlayer.play"));
}
