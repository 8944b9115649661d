#include "engine/graphics/picturefile.h"

#include "engine/debug/Log.h"
#include "engine/graphics/imagecheck.h"
#include "engine/graphics/picturebytes.h"
#include "engine/io/Resource.h"
#include "engine/io/fallbackPath.h"
#include "engine/io/filesystem.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace Engine {
namespace Graphics {

namespace {

// Signature, version, reserved bytes, channels, height, width, depth, mode.
constexpr size_t PSD_HEADER = 26;
// The colour mode data, the image resources and the layers: each a 32-bit
// big-endian length and as many bytes.
constexpr int PSD_SKIPPED_SECTIONS = 3;

// The regular file the name would be read from, as Engine::IO::Resource::load
// finds it; empty for a pack's item or nothing found.
std::string fileOf(const std::string& name) {
    if (name.find(':') != std::string::npos || IO::Resource::findRes(name))
        return "";
    if (IO::Resource::findRaw(name))
        return name;
    const std::string fallback = IO::fallbackPath(name);
    return IO::Resource::findRaw(fallback) ? fallback : "";
}

// Where the merged picture starts, past the skipped sections; 0 when the
// header is no PSD's or a section's length runs past the end (the file is
// then read whole, and the decoder sees it as it is).
int64_t psdPictureStart(std::FILE* file, int64_t fileBytes, unsigned char* header) {
    if (std::fread(header, 1, PSD_HEADER, file) != PSD_HEADER || std::memcmp(header, "8BPS", 4) != 0)
        return 0;
    int64_t pos = PSD_HEADER;
    for (int section = 0; section < PSD_SKIPPED_SECTIONS; ++section) {
        unsigned char length[4];
        if (fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0 || std::fread(length, 1, 4, file) != 4)
            return 0;
        pos += 4 + int64_t(readBe32(length));
        if (pos > fileBytes)
            return 0;
    }
    return pos;
}

// The header, three zero lengths and the picture from start to the end of
// the file; null with a FAIL line when that is beyond the bound or unread.
char* readPsdPicture(std::FILE* file, const std::string& path, const unsigned char* header, int64_t start,
                     int64_t fileBytes, uint32_t& size) {
    const uint64_t bytes = PSD_HEADER + 4 * PSD_SKIPPED_SECTIONS + uint64_t(fileBytes - start);
    if (bytes > MAX_PICTURE_FILE_BYTES) {
        LOG_FAIL("BitmapManager.get: Obraz w pliku \"{}\" jest za duzy ({} B bez warstw, limit {} B)", path,
                 bytes, MAX_PICTURE_FILE_BYTES);
        return nullptr;
    }
    char* data = new (std::nothrow) char[bytes + 1];
    if (!data) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie zajac miejsca na plik \"{}\"", path);
        return nullptr;
    }
    std::memcpy(data, header, PSD_HEADER);
    std::memset(data + PSD_HEADER, 0, 4 * PSD_SKIPPED_SECTIONS);
    const size_t picture = static_cast<size_t>(fileBytes - start);
    char* out = data + PSD_HEADER + 4 * PSD_SKIPPED_SECTIONS;
    if (fseeko(file, static_cast<off_t>(start), SEEK_SET) != 0 || std::fread(out, 1, picture, file) != picture) {
        LOG_FAIL("BitmapManager.get: Nie udalo sie wczytac pliku \"{}\"", path);
        delete[] data;
        return nullptr;
    }
    data[bytes] = '\0';
    size = static_cast<uint32_t>(bytes);
    return data;
}

} // namespace

char* loadPictureFile(const std::string& name, uint32_t& size) {
    size = 0;
    const std::string path = fileOf(name);
    std::FILE* file = path.empty() ? nullptr : IO::openRegularFile(path);
    if (file) {
        unsigned char header[PSD_HEADER];
        const int64_t fileBytes = IO::fileSize(file);
        const int64_t start = fileBytes < 0 ? 0 : psdPictureStart(file, fileBytes, header);
        if (start > 0) {
            char* data = readPsdPicture(file, path, header, start, fileBytes, size);
            std::fclose(file);
            return data;
        }
        std::fclose(file);
    }
    char* data = IO::Resource::load(name, MAX_PICTURE_FILE_BYTES);
    size = IO::Resource::getSize();
    return data;
}

} // namespace Graphics
} // namespace Engine
