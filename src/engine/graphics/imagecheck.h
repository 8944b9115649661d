#pragma once
// A check of picture data before they reach the decoders, for the few inputs
// each would mishandle: the one for DDS believes the header's sizes and
// copies its blocks without looking where the data end; the one for the
// other formats (JPEG, PNG, BMP, PSD, Radiance HDR, TGA) reads within its
// data but trusts a few counts inside them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Engine {
namespace Graphics {

// A picture is decoded whole to 4 bytes a pixel. 16 Mpx (64 MiB, a 4096 x 4096
// picture) is far above any of the game's; beyond it a header of a few bytes
// could make a decoder take gigabytes and minutes.
constexpr uint64_t MAX_PICTURE_PIXELS = uint64_t(1) << 24;

// The most bytes a picture file within the limit needs: 8 bytes a pixel (16-bit
// RGBA, the largest pixel PNG and PSD store uncompressed; DDS with every
// mipmap, run-length HDR and 32-bit TGA, BMP and PSD need less) and 1 MiB
// for headers, palettes and the chunks a decoder skips.
constexpr uint32_t MAX_PICTURE_FILE_BYTES = static_cast<uint32_t>(MAX_PICTURE_PIXELS * 8 + (1u << 20));

// True when the data are what the DDS decoder takes: "DDS " and a 124-byte header.
bool isDdsPicture(const unsigned char* data, size_t size);

// True when the data are a JPEG whose first scan to read a Huffman table it
// never defined reads only tables of the two slots the standard gives tables
// for (the luminance and chrominance ones), as Motion-JPEG frames leave
// them out for every reader to supply.
bool lacksStandardHuffmanTables(const unsigned char* data, size_t size);

// "Picture has no pixels: WxH px" when either is zero, "Picture too large:
// WxH px, limit 16777216 px" beyond the limit; empty otherwise.
std::string pictureSizeRefusal(uint64_t width, uint64_t height);

// Why data must not be given to their decoder; empty when it may have them,
// also when it would refuse them by itself without harm.
// DDS: its size over the limit (all faces of a cube map counted) or zero,
// "Picture data cut short: N bytes, M needed" when blocks would be copied
// past the end, "Picture data damaged" for mipmap counts beyond any size.
// The others: "Picture data damaged" for a JPEG Huffman table of more than
// 256 codes (written past the decoder's table) or a scan that decodes with a
// table never defined (read far out of bounds); "Picture data cut short"
// for a run-length HDR row whose data end (the decoder reads zero counts for
// ever) or plain HDR pixels that end early (decoded from unset memory);
// "Picture kind not supported: ..." for valid files of a kind the decoder
// does not read and would call corrupt (lossless, hierarchical or
// arithmetic-coded JPEG, 16-bit run-length PSD).
std::string pictureRefusal(const unsigned char* data, size_t size);

} // namespace Graphics
} // namespace Engine
