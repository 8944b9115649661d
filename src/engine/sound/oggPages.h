#pragma once
// Ogg pages as libogg takes them: a page counts only where its checksum
// holds, and a reader skips what lies between pages as libvorbisfile and
// opusfile do. The sample view's end and the comment measure both use it.

#include <SDL2/SDL_rwops.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {
namespace Sound {

// The longest page: its header, 255 lacing values and 255 segments of 255 bytes.
constexpr size_t MAX_OGG_PAGE_BYTES = 27 + 255 + 255 * 255;

// What starts at a point of the data.
enum class OggPageStart { Whole, Short, None };

// Whether a page whose checksum holds starts at `data` and ends within
// `size` bytes (Whole, its length in `length`), may yet do so once more data
// is read (Short), or does not (None).
OggPageStart oggPageAt(const uint8_t* data, size_t size, size_t& length);

// A page read from a file; its bytes stay valid until the next read.
struct OggPage {
    Sint64 at = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;

    bool bos() const { return bytes[5] & 2; }
    bool continued() const { return bytes[5] & 1; }
    uint8_t version() const { return bytes[4]; }
    uint32_t serial() const;
    int32_t sequence() const;
    int segments() const { return bytes[26]; }
    uint8_t lacing(int segment) const { return bytes[27 + segment]; }
    // Where the body starts in the file.
    Sint64 bodyAt() const { return at + 27 + segments(); }
    // The first segment of the page's first whole packet, and in `at` where
    // it starts: a packet continued from a page that was not read (`partial`
    // false) is dropped, as libogg drops it.
    int firstSegment(bool partial, Sint64& start) const;
};

// Reads the pages of a file in order, from its start up to `end`.
struct OggPageReader {
    SDL_RWops* file;
    Sint64 end;
    std::vector<uint8_t> buffer;
    Sint64 bufferAt = 0; // where the buffer's first byte stands in the file
    size_t offset = 0;   // what the reader has used of the buffer
    // What it reads at a time: an ordinary file's headers take a few
    // kilobytes; a walk through a whole file takes larger reads.
    Sint64 readBytes = 8192;
};

// How far past where the last page ended the next may lie.
enum class OggReach {
    // libvorbisfile: the page starts within 64 KiB.
    PageStartsWithinChunk,
    // opusfile: the page ends within 64 KiB, as it reads no further.
    PageEndsWithinChunk,
};

// The next page of the reader, skipping bytes as libogg does; false at the
// end of the data, past the reach, or when the file cannot be read.
bool nextOggPage(OggPageReader& reader, OggPage& page, OggReach reach);

// Where the last page whose checksum holds before `end` ends, of the pages a
// reader meets walking forward from the start of a block read back from
// `end`; `end` when there is none; -1 when the pages that looked like one
// cost too much to check.
Sint64 lastOggPageEnd(SDL_RWops* file, Sint64 end);

} // namespace Sound
} // namespace Engine
