#pragma once
// The mixer's VOC loader walked over a file as it reads it, to find the
// files it faults on before it runs: it reads on past the block that ends
// its sound and writes the next one past its buffer, it divides by zero on a
// silence block after a rate of 256, and its 32-bit length wraps.

#include <SDL2/SDL_rwops.h>

namespace Engine {
namespace Sound {

enum class VocFault {
    None,
    // A block of sound after the terminator or after a block of no sound.
    SoundAfterEnd,
    // A silence block after the rate 256, which the loader divides by.
    SilenceAfterRate256,
    // Blocks whose lengths add up past 4 GiB.
    LengthWraps,
    // More than 1,000,000 blocks, which no program writes.
    TooManyBlocks,
};

// The fault the loader would meet in the VOC file that `stream` shows, read
// from its start as the loader reads it; None also for a file it refuses.
VocFault findVocFault(SDL_RWops* stream);

} // namespace Sound
} // namespace Engine
