#pragma once
// Picture files decoded to 8-bit RGBA, top row first, rows without gaps: DDS
// by SOIL, every other format (JPEG, PNG, BMP, PSD, Radiance HDR, TGA) by the
// stb_image decoder compiled into this module alone. Each runs only on data
// the picture check lets through.

#include <cstddef>
#include <string>

namespace Engine {
namespace Graphics {

struct DecodedPicture {
    // Owned by the caller, released with freePicturePixels; null on failure.
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The check's or the decoder's own reason when pixels is null.
    std::string failure;
};

DecodedPicture decodePicture(const unsigned char* data, size_t size);
void freePicturePixels(unsigned char* pixels);

} // namespace Graphics
} // namespace Engine
