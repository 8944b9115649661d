#include "engine/sound/oggPages.h"

#include "engine/sound/streamBytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Engine {
namespace Sound {

namespace {

// libvorbisfile and opusfile look for each page within this many bytes of
// where the last one ended.
constexpr Sint64 OGG_CHUNK_BYTES = 65536;
// The end scan reads the file back from its end in blocks of this size.
constexpr Sint64 END_SCAN_BLOCK_BYTES = 1 << 20;
// What the end scan may checksum of pages that turn out false: a file of
// forged headers could otherwise take a minute of checksums per megabyte.
constexpr uint64_t MAX_END_SCAN_CHECKED_BYTES = 64 << 20;

// libogg's CRC-32 (polynomial 0x04C11DB7, unreflected, from 0), in tables
// that take four bytes at a step.
using CrcTables = std::array<std::array<uint32_t, 256>, 4>;

const CrcTables& crcTables() {
    static const CrcTables tables = [] {
        CrcTables entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entries[0][i] = crc;
        }
        for (size_t k = 1; k < 4; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                entries[k][i] = (entries[k - 1][i] << 8) ^ entries[0][entries[k - 1][i] >> 24];
        return entries;
    }();
    return tables;
}

uint32_t crcUpdate(uint32_t crc, const uint8_t* data, size_t length) {
    const CrcTables& t = crcTables();
    for (; length >= 4; data += 4, length -= 4) {
        crc ^= static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
               static_cast<uint32_t>(data[2]) << 8 | data[3];
        crc = t[3][crc >> 24] ^ t[2][(crc >> 16) & 0xFF] ^ t[1][(crc >> 8) & 0xFF] ^ t[0][crc & 0xFF];
    }
    for (; length > 0; ++data, --length)
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ *data) & 0xFF];
    return crc;
}

// The page's checksum, taken with its checksum field as zeros.
uint32_t pageChecksum(const uint8_t* page, size_t length) {
    static const uint8_t zeros[4] = {};
    return crcUpdate(crcUpdate(crcUpdate(0, page, 22), zeros, 4), page + 26, length - 26);
}

// The length a page header at `data` claims, header and body; 0 when fewer
// than its lacing values are there.
size_t claimedLength(const uint8_t* data, size_t size) {
    const size_t header = 27 + static_cast<size_t>(data[26]);
    if (size < header)
        return 0;
    size_t length = header;
    for (size_t i = 27; i < header; ++i)
        length += data[i];
    return length;
}

// Reads more of the file into the reader, up to `limit`; false when there is
// no more.
bool fill(OggPageReader& reader, Sint64 limit) {
    const Sint64 have = reader.bufferAt + static_cast<Sint64>(reader.buffer.size());
    if (have >= limit)
        return false;
    reader.buffer.erase(reader.buffer.begin(), reader.buffer.begin() + static_cast<long>(reader.offset));
    reader.bufferAt += static_cast<Sint64>(reader.offset);
    reader.offset = 0;
    const size_t more = static_cast<size_t>(std::min(limit - have, reader.readBytes));
    const size_t before = reader.buffer.size();
    reader.buffer.resize(before + more);
    if (readAt(reader.file, have, reader.buffer.data() + before, more))
        return true;
    reader.buffer.resize(before);
    return false;
}

// The length of the page at `data` whose checksum holds and that ends within
// `left` bytes; 0 for none. What it checksums in vain counts in `checked`.
size_t endScanPageAt(const uint8_t* data, size_t left, uint64_t& checked) {
    if (left < 27 || std::memcmp(data, "OggS", 4) != 0 || data[4] != 0)
        return 0;
    const size_t length = claimedLength(data, left);
    if (length == 0 || length > left)
        return 0;
    if (pageChecksum(data, length) == readLE32(data + 22))
        return length;
    checked += length;
    return 0;
}

// Where, in `block`, the last page ends that a reader walking forward from
// the block's start meets, page by page, starting before `before`, as
// libvorbisfile looks for the last page: so bytes that read as a page inside
// another page's body are never met. 0 for none, -1 once `checked` passes its
// bound. The block holds `size` bytes.
Sint64 lastPageIn(const uint8_t* block, size_t before, size_t size, uint64_t& checked) {
    Sint64 found = 0;
    for (size_t at = 0; at < before;) {
        const size_t length = endScanPageAt(block + at, size - at, checked);
        if (checked > MAX_END_SCAN_CHECKED_BYTES)
            return -1;
        if (length != 0) {
            at += length;
            found = static_cast<Sint64>(at);
            continue;
        }
        // As libogg: on to the next capital O.
        const void* next = std::memchr(block + at + 1, 'O', before - at - 1);
        if (!next)
            break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(next) - block);
    }
    return found;
}

} // namespace

uint32_t OggPage::serial() const {
    return readLE32(bytes + 14);
}

int32_t OggPage::sequence() const {
    return static_cast<int32_t>(readLE32(bytes + 18));
}

int OggPage::firstSegment(bool partial, Sint64& start) const {
    int segment = 0;
    start = bodyAt();
    if (!continued() || partial)
        return 0;
    while (segment < segments()) {
        const uint8_t value = lacing(segment++);
        start += value;
        if (value < 255)
            break;
    }
    return segment;
}

OggPageStart oggPageAt(const uint8_t* data, size_t size, size_t& length) {
    // libogg waits for a whole header before it looks at one.
    if (size < 27)
        return OggPageStart::Short;
    if (std::memcmp(data, "OggS", 4) != 0)
        return OggPageStart::None;
    const size_t claimed = claimedLength(data, size);
    if (claimed == 0 || claimed > size)
        return OggPageStart::Short;
    if (pageChecksum(data, claimed) != readLE32(data + 22))
        return OggPageStart::None;
    length = claimed;
    return OggPageStart::Whole;
}

bool nextOggPage(OggPageReader& reader, OggPage& page, OggReach reach) {
    const Sint64 boundary = reader.bufferAt + static_cast<Sint64>(reader.offset) + OGG_CHUNK_BYTES;
    const Sint64 limit = reach == OggReach::PageEndsWithinChunk ? std::min(reader.end, boundary) : reader.end;
    for (;;) {
        const Sint64 at = reader.bufferAt + static_cast<Sint64>(reader.offset);
        if (at >= boundary)
            return false;
        const uint8_t* data = reader.buffer.data() + reader.offset;
        const size_t size = reader.buffer.size() - reader.offset;
        size_t length = 0;
        const OggPageStart start = oggPageAt(data, size, length);
        if (start == OggPageStart::Whole) {
            page = OggPage{at, data, length};
            reader.offset += length;
            return true;
        }
        if (start == OggPageStart::Short) {
            if (!fill(reader, limit))
                return false;
            continue;
        }
        // As libogg: on to the next capital O.
        const void* next = std::memchr(data + 1, 'O', size - 1);
        reader.offset = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - reader.buffer.data())
                             : reader.buffer.size();
    }
}

Sint64 lastOggPageEnd(SDL_RWops* file, Sint64 end) {
    std::vector<uint8_t> block;
    uint64_t checked = 0;
    for (Sint64 to = end; to > 0;) {
        const Sint64 from = std::max<Sint64>(0, to - END_SCAN_BLOCK_BYTES);
        // A page that starts in this block may end in the next one.
        const Sint64 length = std::min(to + static_cast<Sint64>(MAX_OGG_PAGE_BYTES), end) - from;
        block.resize(static_cast<size_t>(length));
        if (!readAt(file, from, block.data(), block.size()))
            return end;
        const Sint64 found = lastPageIn(block.data(), static_cast<size_t>(to - from), block.size(), checked);
        if (found != 0)
            return found < 0 ? -1 : from + found;
        to = from;
    }
    return end;
}

} // namespace Sound
} // namespace Engine
