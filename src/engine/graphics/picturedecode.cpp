#include "engine/graphics/picturedecode.h"

#include "engine/debug/Log.h"
#include "engine/graphics/imagecheck.h"
#include "engine/graphics/picturebytes.h"
#include "engine/graphics/picturerewrite.h"

#include <SOIL/SOIL.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Engine {
namespace Graphics {
namespace {

// A valid picture within the size limit never grows a block of the decoder's
// past this (PNG's compressed data stay under twice the largest picture file,
// its inflated rows are sized by the header at once); damaged compressed data
// would grow one up to 4 GiB.
constexpr size_t MAX_GROWN_BLOCK = size_t(512) << 20;

// Every block starts zeroed, and so does every byte a block grows by: a
// decoder that fills less than it allocated (an uncompressed TGA cut short
// copies no row past the end) leaves zeros there, never what the heap held.
void* zeroedBlock(size_t size) {
    return std::calloc(size, 1);
}

void* growBlock(void* block, size_t oldSize, size_t size) {
    if (size > MAX_GROWN_BLOCK)
        return nullptr;
    void* grown = std::realloc(block, size);
    if (grown && size > oldSize)
        std::memset(static_cast<unsigned char*>(grown) + oldSize, 0, size - oldSize);
    return grown;
}

} // namespace
} // namespace Graphics
} // namespace Engine

// Both decoders take their pixels from the C heap: they are released alike.
#define STBI_MALLOC(size) Engine::Graphics::zeroedBlock(size)
#define STBI_REALLOC_SIZED(block, oldSize, size) Engine::Graphics::growBlock(block, oldSize, size)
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

// The format the decoder takes the data for, tried in its own order.
const char* decoderFormat(const unsigned char* data, int length) {
    stbi__context context;
    const auto is = [&](int (*test)(stbi__context*)) {
        stbi__start_mem(&context, data, length);
        return test(&context) != 0;
    };
    if (is(stbi__png_test))
        return "PNG";
    if (is(stbi__bmp_test))
        return "BMP";
    if (is(stbi__psd_test))
        return "PSD";
    if (is(stbi__jpeg_test))
        return "JPEG";
    if (is(stbi__hdr_test))
        return "HDR";
    return is(stbi__tga_test) ? "TGA" : nullptr;
}

// The decoder tries the formats in turn, and the tests of PNG and JPEG leave
// their reason behind when the data are not theirs; where the reader of the
// data's own format then fails without a word, that reason is left standing
// ("Not a PNG" for a cut JPEG). The format is named instead.
std::string failureReason(const unsigned char* data, int length) {
    const std::string reason = Debug::safeText(stbi_failure_reason());
    const char* format = decoderFormat(data, length);
    if (!format)
        return reason;
    const bool leftOver = (reason == "Not a PNG" && std::strcmp(format, "PNG") != 0) ||
                          (reason == "Corrupt JPEG" && (std::strcmp(format, "HDR") == 0 ||
                                                        std::strcmp(format, "TGA") == 0));
    return leftOver ? fmt::format("Corrupt {}", format) : reason;
}

bool isPsd(const unsigned char* data, size_t size) {
    return size >= 4 && std::memcmp(data, "8BPS", 4) == 0;
}

// The PSD with its first three channels alone, the colours as stored; empty
// when it has no fourth or its sections run past the end.
std::vector<unsigned char> psdColourChannels(const unsigned char* data, size_t size) {
    constexpr size_t HEADER = 26;
    if (size < HEADER)
        return {};
    const unsigned channels = data[12] << 8 | data[13];
    const uint64_t height = readBe32(data + 14);
    if (channels < 4)
        return {};
    size_t pos = HEADER;
    // The colour mode data, the image resources and the layers.
    for (int section = 0; section < 3; ++section) {
        if (size - pos < 4 || readBe32(data + pos) > size - pos - 4)
            return {};
        pos += 4 + size_t(readBe32(data + pos));
    }
    if (size - pos < 2)
        return {};
    // Run-length data start with every channel's row lengths.
    const uint64_t rowLengths = (data[pos] << 8 | data[pos + 1]) == 1 ? height * 2 : 0;
    pos += 2;
    if (rowLengths * channels > size - pos)
        return {};
    std::vector<unsigned char> out(data, data + pos + rowLengths * 3);
    out[12] = 0;
    out[13] = 3;
    out.insert(out.end(), data + pos + rowLengths * channels, data + size);
    return out;
}

bool partlyTransparent(const DecodedPicture& picture) {
    const size_t count = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char alpha = picture.pixels[i * 4 + 3];
        if (alpha != 0 && alpha != 255)
            return true;
    }
    return false;
}

// The decoder lifts a white matte off partly transparent PSD pixels, as
// Photoshop and GIMP store them; other writers store plain colours, and for
// dark ones the lifted value falls below a byte, which its cast wraps into a
// bright one (100,50,100 at alpha 64 came out 150,207,150). The colours
// decoded once more without alpha are lifted alike here, in the same float
// steps, and held to a byte.
void liftPsdMatte(const unsigned char* data, size_t size, DecodedPicture& picture) {
    if (!isPsd(data, size) || !partlyTransparent(picture))
        return;
    const std::vector<unsigned char> colours = psdColourChannels(data, size);
    if (colours.empty())
        return;
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* stored = stbi_load_from_memory(colours.data(), static_cast<int>(colours.size()), &width, &height,
                                                  &channels, 4);
    if (!stored)
        return;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; width == picture.width && height == picture.height && i < count; ++i) {
        unsigned char* pixel = picture.pixels + i * 4;
        if (pixel[3] == 0 || pixel[3] == 255)
            continue;
        const float a = pixel[3] / 255.0f;
        const float ra = 1.0f / a;
        const float inverse = 255.0f * (1 - ra);
        for (int channel = 0; channel < 3; ++channel) {
            const float lifted = stored[i * 4 + channel] * ra + inverse;
            pixel[channel] = static_cast<unsigned char>(std::min(std::max(lifted, 0.0f), 255.0f));
        }
    }
    stbi_image_free(stored);
}

// The size the decoder reports from the header is held to the limit before
// it allocates for it.
DecodedPicture decodeOther(const unsigned char* data, size_t size) {
    // It takes the length as an int.
    if (size > INT_MAX)
        return failed("Picture data too large");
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
        return failed(failureReason(data, length));
    // Where the header said no size the decoder knows, its result answers.
    std::string refusal = pictureSizeRefusal(static_cast<uint64_t>(std::max(picture.width, 0)),
                                             static_cast<uint64_t>(std::max(picture.height, 0)));
    if (!refusal.empty()) {
        stbi_image_free(picture.pixels);
        return failed(std::move(refusal));
    }
    liftPsdMatte(data, size, picture);
    return picture;
}

} // namespace

DecodedPicture decodePicture(const unsigned char* data, size_t size) {
    // Both decoders take the length as an int.
    if (!data || size > INT_MAX)
        return failed("Picture data too large");
    // Held only while the decoder reads it; the check reads what the
    // decoder will read.
    const std::vector<unsigned char> readable = readablePicture(data, size);
    if (!readable.empty()) {
        data = readable.data();
        size = readable.size();
    }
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
