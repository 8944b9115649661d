#pragma once
// Helpers for the game-rule tests: a working folder without the game's
// pictures, so that targets and the level run their rules with no window and
// no GL context, and a level whose inner state a test may look at.

#include "game/Level.h"
#include "support/TestSupport.h"

#include <string>

namespace RulesTestSupport {

// Moves the process into a fresh, empty folder for its lifetime: every
// picture and sound lookup fails there, as with missing data files.
class DataFreeWorkingDir {
public:
    DataFreeWorkingDir();

    const TestSupport::TempDir& dir() const { return temp; }
    // A short silent WAV under the given name; the mixer recognises it by its
    // contents whatever the extension says.
    void writeSound(const std::string& name) const;

private:
    TestSupport::TempDir temp;
    // After the folder it enters, so that it leaves the folder before the folder goes.
    TestSupport::WorkingDir inTemp;
};

// Opens the sound player on SDL's dummy driver once per process.
bool openDummyAudio();

// A level whose fields the test may read and arrange.
class LevelProbe : public Game::Level {
public:
    using Game::Level::finaleSpawned;
    using Game::Level::finaleTimer;
    using Game::Level::lives;
    using Game::Level::luaState;
    using Game::Level::queue;
    using Game::Level::stats;
    using Game::Level::targets;

    // Puts a ready-made target on the screen, after those already there.
    void addEnemy(float x, float y);
    void addCivilian(float x, float y);
};

} // namespace RulesTestSupport
