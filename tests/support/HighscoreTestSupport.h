#pragma once
// A high-score record built in one line, for the tests of the file and the table.

#include "game/Level.h"

#include <cstdint>
#include <string>

namespace TestSupport {

inline Game::Level::Stats makeRecord(const std::string& name, uint32_t shots, uint32_t stashed, uint32_t fixed,
                                     uint32_t introduced, float cpu) {
    Game::Level::Stats s;
    s.playerName = name;
    s.shotsFired = shots;
    s.stashedChanges = stashed;
    s.bugsFixed = fixed;
    s.bugsIntroduced = introduced;
    s.cpuTime = cpu;
    return s;
}

} // namespace TestSupport
