#pragma once
// What loading a sound costs, told from its headers before the mixer decodes
// it: samples are decoded whole and kept for the run, and the module decoders
// read their whole file, so both are bounded before any decoder runs.

#include <SDL2/SDL_rwops.h>

#include <string>

namespace Engine {
namespace Sound {

// False, with the reason as SDL's error, for data the music loader reads whole
// (modules, unrecognised data, MIDI) that is larger than it may hold.
bool fitsWholeRead(SDL_RWops* stream, const std::string& name);
// True when the sample's decoded size can be told and is within the bound;
// else false with the reason as SDL's error. The stream is rewound.
bool decodesWithinBound(SDL_RWops* stream, const std::string& name);

} // namespace Sound
} // namespace Engine
