#pragma once
// The blocks the mixer and SDL copy from a sample's file through SDL's
// allocator without checking them, measured from the file as its decoder
// reads it: the decode budget lets exactly these past its limit.

#include "engine/sound/DecodeBudget.h"

#include <SDL2/SDL_rwops.h>

#include <string>
#include <vector>

namespace Engine {
namespace Sound {

// Adds the unchecked copies of the file in `stream` to `copies`: a copy of
// each comment of an Ogg Vorbis, Opus or FLAC file and of its title, artist,
// album and copyright, an MP3's tags, a module's name, the whole file of
// what the music loader reads whole (`readWhole`). False, with the reason as
// SDL's error, when an Ogg file ends before its comment header or holds no
// stream that its decoder reads, when its comments' end is not found within
// the steps allowed, or when the mixer would crash on them (a FLAC comment of
// no bytes).
bool listUncheckedCopies(SDL_RWops* stream, const std::string& name, bool readWhole,
                         std::vector<UncheckedCopy>& copies);

} // namespace Sound
} // namespace Engine
