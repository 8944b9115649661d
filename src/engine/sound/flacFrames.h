#pragma once
// The frames of a FLAC file decoded by the libFLAC the mixer uses, to find
// the frames its loader reads past before it runs.

#include <SDL2/SDL_rwops.h>

#include <cstdint>

namespace Engine {
namespace Sound {

// True where a frame of the FLAC file, read from its start up to its size,
// has fewer channels than its stream info: the mixer's loader takes the
// channels from the stream info and reads each of them from every frame.
// False where there is none or libFLAC stops before one; a stream of three
// channels the loader reads as two, so a frame of two is enough there. The
// walk ends where the loader, converting to `outputRate`, would have held
// more than `maxOutputFrames` frames and been stopped.
bool hasFrameOfFewerChannels(SDL_RWops* stream, uint64_t maxOutputFrames, uint32_t outputRate);

} // namespace Sound
} // namespace Engine
