#pragma once
// A check of PNG data before they reach the image decoder, which trusts them:
// it copies a data chunk by the length the chunk declares without looking
// where the buffer ends, and inflates the picture data past their end as if
// zeros followed, without limit, so that a damaged stream never ends.

#include <cstddef>

namespace Engine {
namespace Graphics {

// True when the data begin as a PNG that the decoder could not get through
// safely: a chunk declares more data than the buffer holds after it, or the
// picture data of an 8-bit image (the only depth the decoder takes) are no
// complete compressed stream or inflate to more than the header's size.
// Anything else (data of another format, a PNG the decoder refuses by its
// header) is left to the decoder to judge.
bool isCorruptPng(const unsigned char* data, size_t size);

} // namespace Graphics
} // namespace Engine
