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
// The stream as the music decoders should read it, which takes the stream
// over and closes it when it is closed: an MP3's ID3v2 tag reads as padding,
// as the mixer's reader of that tag overruns its buffer on a long text; the
// stream itself for anything else. Null, with the stream closed and the
// reason as SDL's error, without memory for it.
SDL_RWops* openMusicView(SDL_RWops* stream);
// The sample in the stream decoded into the mixer's format, owned by the
// caller; null, with the reason as SDL's error, when it cannot be decoded,
// would pass the bound or holds no sample frame. The stream stays open.
Mix_Chunk* decodeWithinBound(SDL_RWops* stream, const std::string& name);

} // namespace Sound
} // namespace Engine
