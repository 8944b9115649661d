#pragma once
// The game's level with the closing wave's targets put in place directly, so
// that the level's own print draws a chosen moment of play.

#include "game/Level.h"

#include <memory>

namespace Game {
class Target;
}

namespace Bench {

class WaveLevel : public Game::Level {
public:
    // Appends the target after those already in the level, as a spawn does.
    void addTarget(const std::shared_ptr<Game::Target>& target);
};

} // namespace Bench
