/*
 * Lets the benchmark append targets to the level's inherited target list.
 */
#include "WaveLevel.h"

#include "game/Target.h"

namespace Bench {

void WaveLevel::addTarget(const std::shared_ptr<Game::Target>& target) {
    targets.push_back(target);
}

} // namespace Bench
