#pragma once
// The engine's one pseudo-random generator, with the range 0 to 32767 on every
// platform, so that a seed gives the same level timeline everywhere.

#include <cstdint>

namespace Engine {
namespace Utils {

class Random {
public:
    static constexpr int RANDOM_MAX = 32767;

    static void seed(uint32_t value);
    // 0 to RANDOM_MAX.
    static int next();

private:
    static uint32_t state;
};

} // namespace Utils
} // namespace Engine
