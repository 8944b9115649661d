#include "engine/graphics/picturedecode.h"

#include "engine/debug/Log.h"
#include "engine/graphics/imagecheck.h"

#include <SOIL/SOIL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

namespace Engine {
namespace Graphics {
namespace {

// A valid picture within the size limit never grows a block of the decoder's
// past this (PNG's compressed data stay under twice the largest picture file,
// its inflated rows are sized by the header at once); damaged compressed data
// would grow one up to 4 GiB.
constexpr size_t MAX_GROWN_BLOCK = size_t(512) << 20;

void* growBlock(void* block, size_t size) {
    return size > MAX_GROWN_BLOCK ? nullptr : std::realloc(block, size);
}

} // namespace
} // namespace Graphics
} // namespace Engine

// Both decoders allocate with malloc: their pixels are released alike.
#define STBI_MALLOC(size) std::malloc(size)
#define STBI_REALLOC(block, size) Engine::Graphics::growBlock(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// Its reasons as a reader of the log would want them ("Corrupt PNG"), not
// its own short codes.
#define STBI_FAILURE_USERMSG
#define STBI_NO_LINEAR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#include <stb/stb_image.h>

namespace Engine {
namespace Graphics {
namespace {

DecodedPicture failed(std::string reason) {
    DecodedPicture picture;
    picture.failure = std::move(reason);
    return picture;
}

DecodedPicture decodeDds(const unsigned char* data, size_t size) {
    DecodedPicture picture;
    int channels = 0;
    picture.pixels = SOIL_load_image_from_memory(data, static_cast<int>(size), &picture.width, &picture.height,
                                                 &channels, SOIL_LOAD_RGBA);
    if (!picture.pixels)
        picture.failure = Debug::safeText(SOIL_last_result());
    return picture;
}

// The size the decoder reports from the header is held to the limit before
// it allocates for it.
DecodedPicture decodeOther(const unsigned char* data, size_t size) {
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels)) {
        // A BMP stored top row first reports a negative height.
        std::string refusal = pictureSizeRefusal(static_cast<uint64_t>(std::llabs(width)),
                                                 static_cast<uint64_t>(std::llabs(height)));
        if (!refusal.empty())
            return failed(std::move(refusal));
    }
    DecodedPicture picture;
    picture.pixels = stbi_load_from_memory(data, length, &picture.width, &picture.height, &channels, 4);
    if (!picture.pixels)
        return failed(Debug::safeText(stbi_failure_reason()));
    // Where the header said no size the decoder knows, its result answers.
    std::string refusal = pictureSizeRefusal(static_cast<uint64_t>(std::max(picture.width, 0)),
                                             static_cast<uint64_t>(std::max(picture.height, 0)));
    if (!refusal.empty()) {
        stbi_image_free(picture.pixels);
        return failed(std::move(refusal));
    }
    return picture;
}

} // namespace

DecodedPicture decodePicture(const unsigned char* data, size_t size) {
    // Both decoders take the length as an int.
    if (!data || size > INT_MAX)
        return failed("Picture data too large");
    std::string refusal = pictureRefusal(data, size);
    if (!refusal.empty())
        return failed(std::move(refusal));
    return isDdsPicture(data, size) ? decodeDds(data, size) : decodeOther(data, size);
}

void freePicturePixels(unsigned char* pixels) {
    std::free(pixels);
}

} // namespace Graphics
} // namespace Engine
