#pragma once
// The codebooks of each Vorbis stream's setup header in an Ogg file, read as
// libvorbis reads them, to find the books it faults on before it runs.

#include <SDL2/SDL_rwops.h>

namespace Engine {
namespace Sound {

enum class VorbisBookFault {
    None,
    // A book of values of no dimension: the residue decoder divides by it,
    // and libvorbis loops for ever counting the values of one of the first
    // mapping type.
    Dimensionless,
    // A book whose codeword lengths make no whole code: libvorbis refuses
    // to set its books up, leaves the later ones zeros and, asked again,
    // decodes with them, dividing by their dimension.
    NoWholeCode,
};

// The fault of the first codebook that libvorbis would fault on in the
// setup header of a Vorbis stream of the Ogg file, read from its start up
// to its size; None where there is none or libvorbis refuses the setup.
VorbisBookFault findVorbisBookFault(SDL_RWops* stream);

} // namespace Sound
} // namespace Engine
