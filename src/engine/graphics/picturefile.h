#pragma once
// Reading a picture file for decoding: whole, as any data file is read, but a
// PSD file without the sections its decoder skips (its layers above all), so
// that what is held and bounded is the merged picture.

#include <cstdint>
#include <string>

namespace Engine {
namespace Graphics {

// The data of the named picture as Engine::IO::Resource::load gives them (one
// zero byte after them, released with delete[]; null when there are none),
// their length in size. A PSD file read from the file system comes without
// its colour mode data, image resources and layers, which the decoder skips
// by their lengths: those are written as zero.
char* loadPictureFile(const std::string& name, uint32_t& size);

} // namespace Graphics
} // namespace Engine
