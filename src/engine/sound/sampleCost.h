#pragma once
// What loading a sound may cost: samples are decoded whole and kept for the
// run, so their decode is held to a bound while it runs; the module and MIDI
// decoders read their whole file first, so that is bounded before they run.

#include <SDL2/SDL_mixer.h>
#include <SDL2/SDL_rwops.h>

#include <string>

namespace Engine {
namespace Sound {

// False, with the reason as SDL's error, for data the music loader reads whole
// (modules, unrecognised data, MIDI) that is larger than it may hold.
bool fitsWholeRead(SDL_RWops* stream, const std::string& name);
// The sample in the stream decoded into the mixer's format, owned by the
// caller; null, with the reason as SDL's error, when it cannot be decoded or
// would pass the bound. The stream stays open.
Mix_Chunk* decodeWithinBound(SDL_RWops* stream, const std::string& name);

} // namespace Sound
} // namespace Engine
