#include "engine/utils/Random.h"

namespace Engine {
namespace Utils {

uint32_t Random::state = 1;

void Random::seed(uint32_t value) {
    state = value;
}

// A linear congruential generator taking the 15 bits above bit 16.
int Random::next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

} // namespace Utils
} // namespace Engine
