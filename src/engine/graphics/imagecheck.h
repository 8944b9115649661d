#pragma once
// A check of picture data before they reach the image decoder. The decoder
// recognises its formats by content, not by file name (JPEG, PNG, BMP, PSD,
// DDS, Radiance HDR, TGA, tried in that order), believes the size in the
// header (it allocates width x height at once, in an int that overflows) and
// copies some blocks by the length the header declares without looking where
// the buffer ends.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Engine {
namespace Graphics {

// A picture is decoded whole to 4 bytes a pixel. 16 Mpx (64 MiB, a 4096 x 4096
// picture) is far above any of the game's; beyond it a header of a few bytes
// could make the decoder take gigabytes and minutes.
constexpr uint64_t MAX_PICTURE_PIXELS = uint64_t(1) << 24;

// Why data that the decoder would take as a picture must not be given to it:
// "Picture too large: WxH px, limit 16777216 px" when the header's size (all
// faces of a cube map counted) is beyond the limit; "Picture data cut short:
// N bytes, M needed" when the decoder would copy past their end (DDS, HDR,
// a TGA's palette); "Picture data damaged" for a header or run the decoder
// would loop on for ever, write past its rows with or crash on its own
// failure with (any HDR it cannot read, DDS mipmap counts beyond any size,
// TGA palette entries of more than 32 bits, JPEG segments shorter than their
// length field, BMP pixels placed before the end of its headers).
// Empty when the decoder may have them, also when it would refuse them by
// itself without harm.
std::string pictureRefusal(const unsigned char* data, size_t size);

} // namespace Graphics
} // namespace Engine
