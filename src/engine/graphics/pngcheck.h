#pragma once
// A check of PNG data before they reach the image decoder, which copies a
// data chunk by the length the chunk declares without looking where the
// buffer ends: a cut-off file would make it read past the end.

#include <cstddef>

namespace Engine {
namespace Graphics {

// True when the data begin as a PNG and one of its chunks declares more data
// than the buffer holds after it. Anything else (a whole PNG, data of another
// format, fewer bytes than a chunk header) is left to the decoder to judge.
bool isTruncatedPng(const unsigned char* data, size_t size);

} // namespace Graphics
} // namespace Engine
