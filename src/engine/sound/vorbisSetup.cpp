#include "engine/sound/vorbisSetup.h"

#include "engine/sound/oggPages.h"
#include "engine/sound/streamBytes.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace Engine {
namespace Sound {

namespace {

// The walk reads the whole file: in blocks of this size, so that what lies
// between pages costs few reads.
constexpr Sint64 WALK_READ_BYTES = 1 << 20;

// The bits of a packet that lies in pieces of a file, read as libogg's
// oggpack_read reads them: the lowest bit of each byte first.
class PacketBits {
public:
    PacketBits(SDL_RWops* file, const std::vector<std::pair<Sint64, uint64_t>>& pieces) : file(file), pieces(pieces) {
        for (const auto& piece : pieces)
            size += piece.second;
    }

    // The next `count` bits (at most 32) as a number; -1 past the end, as
    // libogg returns it.
    int64_t read(int count) {
        if (count == 0)
            return 0;
        if (bit + static_cast<uint64_t>(count) > size * 8)
            return -1;
        int64_t value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value |= static_cast<int64_t>((byteAt(bit / 8) >> (bit % 8)) & 1) << i;
        return value;
    }

    // Skips `count` bits; false past the end.
    bool skip(uint64_t count) {
        if (count > size * 8 - bit)
            return false;
        bit += count;
        return true;
    }

    // The bytes not yet begun.
    uint64_t bytesLeft() const { return size - (bit + 7) / 8; }

private:
    uint8_t byteAt(uint64_t at) {
        if (at < bufferAt || at >= bufferAt + buffer.size())
            fillAt(at);
        return at - bufferAt < buffer.size() ? buffer[at - bufferAt] : 0;
    }

    // Reads the piece that holds the packet's byte `at`, 64 KiB at most.
    void fillAt(uint64_t at) {
        uint64_t start = 0;
        buffer.clear();
        for (const auto& piece : pieces) {
            if (at < start + piece.second) {
                const uint64_t within = at - start;
                buffer.resize(static_cast<size_t>(std::min<uint64_t>(piece.second - within, 65536)));
                if (!readAt(file, piece.first + static_cast<Sint64>(within), buffer.data(), buffer.size()))
                    buffer.clear();
                bufferAt = at;
                return;
            }
            start += piece.second;
        }
    }

    SDL_RWops* file;
    const std::vector<std::pair<Sint64, uint64_t>>& pieces;
    uint64_t size = 0;
    uint64_t bit = 0;
    std::vector<uint8_t> buffer;
    uint64_t bufferAt = 0;
};

int ilog(int64_t value) {
    int bits = 0;
    for (; value > 0; value >>= 1)
        ++bits;
    return bits;
}

// The greatest count of values whose power of `dim` is at most `entries`,
// as libvorbis takes it for a book of the first mapping type.
int64_t maptype1Values(int64_t entries, int64_t dim) {
    if (entries < 1)
        return 0;
    auto fits = [entries, dim](int64_t values) {
        int64_t power = 1;
        for (int64_t i = 0; i < dim; ++i) {
            if (power > entries / values)
                return false;
            power *= values;
        }
        return power <= entries;
    };
    int64_t values = std::max<int64_t>(1, static_cast<int64_t>(std::floor(std::pow(static_cast<double>(entries), 1.0 / static_cast<double>(dim)))));
    while (values > 1 && !fits(values))
        --values;
    while (fits(values + 1))
        ++values;
    return values;
}

// The codewords libvorbis makes of a book's lengths, in order, as its
// _make_words does, only to tell whether they make a whole code: it refuses
// a tree with too many or too few leaves (but for the one-entry book).
class CodeTree {
public:
    void add(int64_t length) {
        if (length <= 0 || refused)
            return;
        uint32_t entry = marker[length];
        if (length < 32 && (entry >> length)) {
            refused = true;
            return;
        }
        ++count;
        for (int64_t j = length; j > 0; --j) {
            if (marker[j] & 1) {
                if (j == 1)
                    ++marker[1];
                else
                    marker[j] = marker[j - 1] << 1;
                break;
            }
            ++marker[j];
        }
        for (int64_t j = length + 1; j < 33; ++j) {
            if ((marker[j] >> 1) != entry)
                break;
            entry = marker[j];
            marker[j] = marker[j - 1] << 1;
        }
    }

    bool whole() const {
        if (refused)
            return false;
        if (count == 0 || (count == 1 && marker[2] == 2))
            return true;
        for (int i = 1; i < 33; ++i)
            if (marker[i] & (0xFFFFFFFFu >> (32 - i)))
                return false;
        return true;
    }

private:
    uint32_t marker[33] = {};
    int64_t count = 0;
    bool refused = false;
};

// How reading a codebook ended.
enum class Book { Read, Dimensionless, NoWholeCode, Refused };

// Reads one codebook as libvorbis's vorbis_staticbook_unpack does.
Book readBook(PacketBits& bits) {
    if (bits.read(24) != 0x564342)
        return Book::Refused;
    const int64_t dim = bits.read(16);
    const int64_t entries = bits.read(24);
    if (entries == -1 || ilog(dim) + ilog(entries) > 24)
        return Book::Refused;
    CodeTree code;
    switch (bits.read(1)) {
    case 0: {
        const int64_t unused = bits.read(1);
        if (unused == -1 || static_cast<uint64_t>((entries * (unused ? 1 : 5) + 7) >> 3) > bits.bytesLeft())
            return Book::Refused;
        for (int64_t i = 0; i < entries; ++i) {
            if (unused && bits.read(1) != 1)
                continue;
            const int64_t length = bits.read(5);
            if (length == -1)
                return Book::Refused;
            code.add(length + 1);
        }
        break;
    }
    case 1: {
        int64_t length = bits.read(5) + 1;
        if (length == 0)
            return Book::Refused;
        for (int64_t i = 0; i < entries; ++length) {
            const int64_t count = bits.read(ilog(entries - i));
            if (count == -1 || length > 32 || count > entries - i || (count > 0 && (count - 1) >> (length - 1) > 1))
                return Book::Refused;
            for (int64_t j = 0; j < count; ++j)
                code.add(length);
            i += count;
        }
        break;
    }
    default:
        return Book::Refused;
    }
    const int64_t maptype = bits.read(4);
    if (maptype != 0 && maptype != 1 && maptype != 2)
        return Book::Refused;
    if (maptype != 0) {
        bits.read(32);
        bits.read(32);
        const int64_t quantBits = bits.read(4) + 1;
        if (bits.read(1) == -1)
            return Book::Refused;
        const int64_t values = maptype == 2 ? entries * dim : dim == 0 ? 0 : maptype1Values(entries, dim);
        if (static_cast<uint64_t>((values * quantBits + 7) >> 3) > bits.bytesLeft() ||
            !bits.skip(static_cast<uint64_t>(values * quantBits)))
            return Book::Refused;
    }
    if (maptype != 0 && dim == 0)
        return Book::Dimensionless;
    return code.whole() ? Book::Read : Book::NoWholeCode;
}

// The fault of the first codebook in the setup header in `pieces` that
// libvorbis takes in and faults on.
VorbisBookFault setupFault(SDL_RWops* file, const std::vector<std::pair<Sint64, uint64_t>>& pieces) {
    PacketBits bits(file, pieces);
    const char magic[] = "\x05vorbis";
    for (size_t i = 0; i < 7; ++i)
        if (bits.read(8) != static_cast<uint8_t>(magic[i]))
            return VorbisBookFault::None;
    const int64_t books = bits.read(8) + 1;
    for (int64_t i = 0; i < books; ++i) {
        switch (readBook(bits)) {
        case Book::Read:
            continue;
        case Book::Dimensionless:
            return VorbisBookFault::Dimensionless;
        case Book::NoWholeCode:
            return VorbisBookFault::NoWholeCode;
        case Book::Refused:
            return VorbisBookFault::None; // the setup is refused whole
        }
    }
    return VorbisBookFault::None;
}

// The first three packets of a logical stream: its identification,
// comment and setup headers.
struct HeaderStream {
    int packets = 0;
    bool partial = false;
    int64_t expected = -1;
    std::vector<std::pair<Sint64, uint64_t>> setup;
};

// Takes in a page of the stream; true once its setup header has ended.
bool takeIn(HeaderStream& stream, const OggPage& page) {
    if (page.sequence() != stream.expected && stream.expected != -1) {
        // A page was lost: the packet in progress is dropped, as libogg drops it.
        if (stream.packets == 2)
            stream.setup.clear();
        stream.partial = false;
    }
    stream.expected = static_cast<int64_t>(page.sequence()) + 1;
    Sint64 at = 0;
    int segment = page.firstSegment(stream.partial, at);
    for (; segment < page.segments(); ++segment) {
        const uint8_t value = page.lacing(segment);
        if (stream.packets == 2 && value > 0) {
            if (!stream.setup.empty() && stream.setup.back().first + static_cast<Sint64>(stream.setup.back().second) == at)
                stream.setup.back().second += value;
            else
                stream.setup.emplace_back(at, value);
        }
        at += value;
        stream.partial = value == 255;
        if (value < 255 && ++stream.packets == 3)
            return true;
    }
    return false;
}

} // namespace

VorbisBookFault findVorbisBookFault(SDL_RWops* file) {
    OggPageReader reader{file, SDL_RWsize(file), {}, 0, 0, WALK_READ_BYTES};
    // As libvorbisfile, the first Vorbis stream among the first pages of
    // each chained link: the one it decodes there.
    HeaderStream stream;
    uint32_t serial = 0;
    bool found = false;
    bool firstPages = false;
    OggPage page;
    for (;;) {
        const Sint64 before = reader.bufferAt + static_cast<Sint64>(reader.offset);
        if (!nextOggPage(reader, page, OggReach::PageStartsWithinChunk)) {
            // Past 64 KiB of what is no page the reader stops; the decoder's
            // search for chained links does not, so neither does this.
            if (reader.bufferAt + static_cast<Sint64>(reader.offset) == before)
                return VorbisBookFault::None;
            continue;
        }
        if (page.bos() && !firstPages)
            found = false; // a new link
        firstPages = page.bos();
        const uint8_t* body = page.bytes + 27 + page.segments();
        if (page.bos() && !found && page.length - 27 - page.segments() >= 7 && std::memcmp(body, "\x01vorbis", 7) == 0) {
            stream = HeaderStream();
            serial = page.serial();
            found = true;
        }
        if (!found || page.serial() != serial || stream.packets >= 3 || page.version() != 0 || !takeIn(stream, page))
            continue;
        const VorbisBookFault fault = setupFault(file, stream.setup);
        if (fault != VorbisBookFault::None)
            return fault;
    }
}

} // namespace Sound
} // namespace Engine
