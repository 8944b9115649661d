#pragma once
// Valid pictures the decoder misreads, rewritten into the same picture in a
// form it reads right: its source stays as Debian ships it.

#include <cstddef>
#include <vector>

namespace Engine {
namespace Graphics {

// The data to decode in place of the given ones; empty when they need no
// rewriting. A BMP of the 56-byte header with bit-field masks gets the
// 108-byte header (the decoder skips the masks inside the shorter one and
// reads three words after it as masks), its pixels right after it; a PNG
// loses the empty picture data chunks before the first that holds data (the
// decoder copies those zero bytes to its buffer before it has one); a JPEG
// that leaves out the standard Huffman tables (a Motion-JPEG frame) gets
// them as a segment of its own ahead of its other segments (the decoder
// knows no tables but those a file defines).
std::vector<unsigned char> readablePicture(const unsigned char* data, size_t size);

} // namespace Graphics
} // namespace Engine
