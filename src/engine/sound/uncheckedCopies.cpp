#include "engine/sound/uncheckedCopies.h"

#include "engine/sound/oggPages.h"
#include "engine/sound/streamBytes.h"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_stdinc.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace Engine {
namespace Sound {

namespace {

// Past this many Ogg pages or FLAC blocks the comments are taken as not found.
constexpr int MAX_METADATA_STEPS = 100000;
// The mixer reads an MP3's ID3v2 frames through a buffer of this size.
constexpr uint32_t ID3V2_BUFFER_BYTES = 1024;
// An ID3v1 tag: 128 bytes at the end, of fields of 30 bytes.
constexpr Sint64 ID3V1_BYTES = 128;
// A module's name: at most 32 bytes and its end.
constexpr uint64_t MODULE_NAME_COPY_BYTES = 33;
// libFLAC drops a comment block of more comments than this.
constexpr uint32_t MAX_FLAC_COMMENTS = 100000;
constexpr uint64_t READ_PIECE_BYTES = 65536;

uint32_t readBE24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

// Bytes of a file in pieces, as an Ogg packet lies in its pages' bodies,
// read in order.
struct Spans {
    SDL_RWops* file = nullptr;
    std::vector<std::pair<Sint64, uint64_t>> pieces;
    size_t piece = 0;
    uint64_t within = 0;
    uint64_t left = 0; // bytes not read yet
};

void addSpan(Spans& spans, Sint64 at, uint64_t length) {
    if (length == 0)
        return;
    if (!spans.pieces.empty() && spans.pieces.back().first + static_cast<Sint64>(spans.pieces.back().second) == at)
        spans.pieces.back().second += length;
    else
        spans.pieces.emplace_back(at, length);
    spans.left += length;
}

// Hands the next `count` bytes to `see` a piece at a time; false when fewer
// are left or they cannot be read.
template <class See>
bool scan(Spans& spans, uint64_t count, See see) {
    if (count > spans.left)
        return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, READ_PIECE_BYTES)));
    while (count > 0) {
        const std::pair<Sint64, uint64_t>& piece = spans.pieces[spans.piece];
        const uint64_t size = std::min({count, piece.second - spans.within, READ_PIECE_BYTES});
        if (!readAt(spans.file, piece.first + static_cast<Sint64>(spans.within), buffer.data(), size))
            return false;
        see(buffer.data(), static_cast<size_t>(size));
        spans.within += size;
        spans.left -= size;
        count -= size;
        if (spans.within == piece.second) {
            ++spans.piece;
            spans.within = 0;
        }
    }
    return true;
}

bool readBytes(Spans& spans, uint8_t* out, size_t count) {
    return scan(spans, count, [&out](const uint8_t* bytes, size_t size) {
        std::memcpy(out, bytes, size);
        out += size;
    });
}

bool readUint32(Spans& spans, uint32_t& value) {
    uint8_t bytes[4];
    if (!readBytes(spans, bytes, sizeof bytes))
        return false;
    value = readLE32(bytes);
    return true;
}

bool skip(Spans& spans, uint64_t count) {
    return scan(spans, count, [](const uint8_t*, size_t) {});
}

// What the mixer sees of one comment: the text up to its first NUL, which it
// copies whole, split at its first '='.
struct CommentText {
    uint64_t length = 0;
    uint64_t equals = UINT64_MAX;
    bool ended = false;
    std::string key; // its first bytes, enough to tell the tags apart
};

void see(CommentText& text, const uint8_t* bytes, size_t count) {
    if (text.ended)
        return;
    const void* nul = std::memchr(bytes, 0, count);
    const size_t upTo = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : count;
    const void* equals = text.equals == UINT64_MAX ? std::memchr(bytes, '=', upTo) : nullptr;
    if (equals)
        text.equals = text.length + static_cast<uint64_t>(static_cast<const uint8_t*>(equals) - bytes);
    if (text.key.size() < 10)
        text.key.append(reinterpret_cast<const char*>(bytes), std::min<size_t>(upTo, 10 - text.key.size()));
    text.length += upTo;
    text.ended = nul != nullptr;
}

// The tags the mixer keeps a copy of.
bool keptTag(const std::string& key) {
    for (const char* tag : {"TITLE", "ARTIST", "ALBUM", "COPYRIGHT"})
        if (SDL_strcasecmp(key.c_str(), tag) == 0)
            return true;
    return false;
}

// The mixer's copies of a comment of `length` bytes: the comment up to its
// first NUL and, for a tag it keeps, the value after the '='.
bool copyComment(Spans& spans, uint64_t length, std::vector<UncheckedCopy>& copies) {
    CommentText text;
    if (!scan(spans, length, [&text](const uint8_t* bytes, size_t size) { see(text, bytes, size); }))
        return false;
    copies.push_back({text.length + 1});
    const bool split = text.equals < text.length;
    if (keptTag(text.key.substr(0, split ? text.equals : text.length)))
        copies.push_back({split ? text.length - text.equals : 1});
    return true;
}

// The copies of a Vorbis comment header, read as libvorbis reads it; none
// for one it refuses.
void vorbisCommentCopies(Spans& spans, std::vector<UncheckedCopy>& copies) {
    const uint64_t storage = spans.left;
    uint8_t head[7];
    uint32_t vendor = 0;
    uint32_t count = 0;
    if (!readBytes(spans, head, sizeof head) || head[0] != 3 || std::memcmp(head + 1, "vorbis", 6) != 0 ||
        !readUint32(spans, vendor) || vendor > INT_MAX || vendor > storage - 8 || !skip(spans, vendor) ||
        !readUint32(spans, count) || count > INT_MAX || count > spans.left >> 2)
        return;
    std::vector<UncheckedCopy> found;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!readUint32(spans, length) || length > INT_MAX || length > spans.left || !copyComment(spans, length, found))
            return;
    }
    uint8_t framing = 0;
    if (readBytes(spans, &framing, 1) && (framing & 1))
        copies.insert(copies.end(), found.begin(), found.end());
}

// The copies of an Opus comment header, read as opusfile reads it; none for
// one it refuses.
void opusTagsCopies(Spans& spans, std::vector<UncheckedCopy>& copies) {
    uint8_t head[8];
    uint32_t vendor = 0;
    uint32_t count = 0;
    if (spans.left < 16 || !readBytes(spans, head, sizeof head) || std::memcmp(head, "OpusTags", 8) != 0 ||
        !readUint32(spans, vendor) || vendor > spans.left || !skip(spans, vendor) || !readUint32(spans, count) ||
        count > spans.left >> 2 || count > INT_MAX - 1u)
        return;
    std::vector<UncheckedCopy> found;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (count - i > spans.left >> 2 || !readUint32(spans, length) || length > spans.left ||
            length > INT_MAX || !copyComment(spans, length, found))
            return;
    }
    copies.insert(copies.end(), found.begin(), found.end());
}

// One logical stream of an Ogg file put together as libogg does, keeping
// where its first two packets lie: the identification and comment headers.
struct OggStream {
    uint32_t serial = 0;
    int64_t expected = -1; // the next page's sequence number; -1 before the first
    bool partial = false;  // a packet goes on onto the next page
    bool hole = false;     // a page was lost before the comment ended
    int packets = 0;       // the packets ended so far
    Spans headers[2];
    bool commentEndsPage = false;
};

void resetStream(OggStream& stream, SDL_RWops* file, uint32_t serial) {
    stream = OggStream();
    stream.serial = serial;
    stream.headers[0].file = file;
    stream.headers[1].file = file;
}

// Takes in a page of the stream: as libogg, a page out of sequence drops the
// packet in progress, and a continued page that continues none skips its
// first packet's rest.
void pageIn(OggStream& stream, const OggPage& page) {
    if (page.serial() != stream.serial || page.version() != 0)
        return;
    if (page.sequence() != stream.expected) {
        if (stream.packets < 2)
            stream.headers[stream.packets] = Spans{stream.headers[0].file, {}, 0, 0, 0};
        stream.partial = false;
        stream.hole = stream.hole || (stream.expected != -1 && stream.packets < 2);
    }
    Sint64 at = 0;
    int segment = page.firstSegment(stream.partial, at);
    for (; segment < page.segments(); ++segment) {
        const uint8_t value = page.lacing(segment);
        if (stream.packets < 2)
            addSpan(stream.headers[stream.packets], at, value);
        at += value;
        stream.partial = value == 255;
        if (value == 255)
            continue;
        stream.commentEndsPage = stream.packets == 1 && segment + 1 == page.segments();
        ++stream.packets;
    }
    stream.expected = static_cast<int64_t>(page.sequence()) + 1;
}

// Whether the stream's first packet, whole on its first page, is the
// identification header its decoder looks for.
bool identifies(OggStream& stream, bool opus) {
    if (stream.packets < 1)
        return false;
    uint8_t head[8] = {};
    Spans ident = stream.headers[0];
    if (!readBytes(ident, head, std::min<size_t>(sizeof head, static_cast<size_t>(ident.left))))
        return false;
    return opus ? std::memcmp(head, "OpusHead", 8) == 0 : head[0] == 1 && std::memcmp(head + 1, "vorbis", 6) == 0;
}

// How the look for the decoder's stream ended.
enum class StreamSearch { Found, Stopped, None };

// Finds the stream the decoder takes, the first one whose first page is
// marked first and holds its identification header, and takes in the pages
// that follow its first until the next first page: Found; Stopped where the
// pages end or repeat a stream's first page first; None without one.
StreamSearch findStream(OggPageReader& reader, OggStream& stream, bool opus, OggReach reach, OggPage& page) {
    std::vector<uint32_t> serials;
    bool found = false;
    while (page.bos()) {
        if (std::find(serials.begin(), serials.end(), page.serial()) != serials.end())
            return StreamSearch::Stopped;
        serials.push_back(page.serial());
        if (!found) {
            resetStream(stream, reader.file, page.serial());
            pageIn(stream, page);
            found = identifies(stream, opus);
        }
        if (!nextOggPage(reader, page, reach))
            return StreamSearch::Stopped;
        if (found && page.serial() == stream.serial) {
            pageIn(stream, page);
            break;
        }
    }
    return found ? StreamSearch::Found : StreamSearch::None;
}

// The codec whose identification header starts the packet at `head`, of
// `size` bytes, as the streams of an Ogg file are told apart.
const char* codecOf(const uint8_t* head, size_t size) {
    static const struct {
        const char* magic;
        size_t bytes;
        const char* codec;
    } codecs[] = {
        {"\x01vorbis", 7, "Vorbis"}, {"OpusHead", 8, "Opus"},     {"\x7F" "FLAC", 5, "FLAC"},
        {"Speex   ", 8, "Speex"},    {"\x80theora", 7, "Theora"}, {"fishead", 8, "Skeleton"},
        {"\x80kate", 5, "Kate"},     {"BBCD", 5, "Dirac"},        {"CELT    ", 8, "CELT"},
    };
    for (const auto& known : codecs)
        if (size >= known.bytes && std::memcmp(head, known.magic, known.bytes) == 0)
            return known.codec;
    return "of an unknown codec";
}

// True when the reader has read the data up to its end.
bool readToEnd(const OggPageReader& reader) {
    return reader.bufferAt + static_cast<Sint64>(reader.buffer.size()) >= reader.end;
}

// How the comment header of an Ogg file was looked for.
struct OggSearch {
    enum Outcome { Measured, Ended, OtherStreams, NotFound } outcome = NotFound;
    bool opus = false;
    bool pageFound = false;
    const char* firstCodec = ""; // the codec of its first stream
};

// Takes in the pages after the stream's first until its comment header ends.
OggSearch::Outcome readComment(OggPageReader& reader, OggStream& decoded, bool opus, OggReach reach) {
    OggPage page;
    for (int steps = 0; decoded.packets < 2 && !decoded.hole; ++steps) {
        if (steps == MAX_METADATA_STEPS)
            return OggSearch::NotFound;
        if (!nextOggPage(reader, page, reach))
            return readToEnd(reader) ? OggSearch::Ended : OggSearch::NotFound;
        if (opus && page.bos())
            return OggSearch::NotFound;
        pageIn(decoded, page);
    }
    return decoded.hole ? OggSearch::NotFound : OggSearch::Measured;
}

// The copies of an Ogg file's comments: those of the stream its decoder
// takes (the mixer takes an Ogg whose first packet is an Opus header for
// Opus, any other for Vorbis), when its comment header is found.
OggSearch oggCopies(SDL_RWops* stream, std::vector<UncheckedCopy>& copies) {
    OggSearch search;
    uint8_t magic[36] = {};
    search.opus = readAt(stream, 0, magic, sizeof magic) && std::memcmp(magic + 28, "OpusHead", 8) == 0;
    const OggReach reach = search.opus ? OggReach::PageEndsWithinChunk : OggReach::PageStartsWithinChunk;
    OggPageReader reader{stream, SDL_RWsize(stream), {}, 0, 0};
    OggPage page;
    OggStream decoded;
    if (!nextOggPage(reader, page, reach)) {
        search.outcome = readToEnd(reader) ? OggSearch::Ended : OggSearch::NotFound;
        return search;
    }
    search.pageFound = true;
    if (!page.bos())
        return search;
    search.firstCodec = codecOf(page.bytes + 27 + page.segments(), page.length - 27 - page.segments());
    const StreamSearch found = findStream(reader, decoded, search.opus, reach, page);
    if (found != StreamSearch::Found) {
        search.outcome = found == StreamSearch::None ? OggSearch::OtherStreams
                         : readToEnd(reader)         ? OggSearch::Ended
                                                     : OggSearch::NotFound;
        return search;
    }
    search.outcome = readComment(reader, decoded, search.opus, reach);
    if (search.outcome != OggSearch::Measured)
        return search;
    // opusfile refuses a comment header that does not end its page.
    if (search.opus && decoded.commentEndsPage)
        opusTagsCopies(decoded.headers[1], copies);
    else if (!search.opus)
        vorbisCommentCopies(decoded.headers[1], copies);
    return search;
}

// Sets the reason an Ogg file's comment header was not found as SDL's error.
void setOggReason(const std::string& name, const OggSearch& search) {
    const char* codec = search.opus ? "Opus" : "Vorbis";
    if (search.outcome == OggSearch::Ended && !search.pageFound)
        SDL_SetError("%s ends before its first whole Ogg page", name.c_str());
    else if (search.outcome == OggSearch::Ended)
        SDL_SetError("%s ends before the end of its %s comment header", name.c_str(), codec);
    else if (search.outcome == OggSearch::OtherStreams)
        SDL_SetError("%s holds no Vorbis or Opus stream that the mixer decodes: its first stream is %s", name.c_str(),
                     search.firstCodec);
    else
        SDL_SetError("%s has no Vorbis or Opus comment header that its decoder reads within %d pages",
                     name.c_str(), MAX_METADATA_STEPS);
}

// The copies of a FLAC comment block of `length` bytes at `at`, read as
// libFLAC reads it; false for a comment of no bytes, which libFLAC hands the
// mixer as no text at all.
bool flacCommentCopies(SDL_RWops* stream, Sint64 at, uint32_t length, std::vector<UncheckedCopy>& copies) {
    Spans spans;
    spans.file = stream;
    addSpan(spans, at, length);
    uint32_t vendor = 0;
    uint32_t count = 0;
    if (length < 8 || !readUint32(spans, vendor))
        return true;
    uint32_t rest = length - 8;
    if (vendor > rest)
        return true;
    rest -= vendor;
    if (!skip(spans, vendor) || !readUint32(spans, count) || count > MAX_FLAC_COMMENTS)
        return true;
    std::vector<UncheckedCopy> found;
    for (uint32_t i = 0; i < count && rest >= 4; ++i) {
        uint32_t entry = 0;
        rest -= 4;
        if (!readUint32(spans, entry))
            return true;
        if (entry > rest)
            break;
        if (entry == 0)
            return false;
        rest -= entry;
        if (!copyComment(spans, entry, found))
            return true;
    }
    copies.insert(copies.end(), found.begin(), found.end());
    return true;
}

// The UTF-8 bytes of Latin-1 text up to its first NUL.
uint64_t latin1Utf8Bytes(const uint8_t* text, size_t size) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < size && text[i] != 0; ++i)
        bytes += text[i] >= 0x80 ? 2 : 1;
    return bytes;
}

// The UTF-8 bytes of UCS-2 text, with the two zero bytes the mixer puts
// after it, up to its first zero unit; SDL writes any unit of 0x800 or more
// (a surrogate too) in three bytes.
uint64_t ucs2Utf8Bytes(const uint8_t* text, size_t size, bool bigEndian) {
    std::vector<uint8_t> padded(text, text + size);
    padded.insert(padded.end(), 2, 0);
    uint64_t bytes = 0;
    for (size_t i = 0; i + 1 < padded.size(); i += 2) {
        const unsigned unit = bigEndian ? padded[i] << 8 | padded[i + 1] : padded[i] | padded[i + 1] << 8;
        if (unit == 0)
            break;
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    return bytes;
}

// SDL's conversion of `in` bytes into `out` bytes of UTF-8: a block of the
// input's size (4 at least), doubled while the output does not fit.
void conversionBlocks(uint64_t in, uint64_t out, std::vector<UncheckedCopy>& copies) {
    uint64_t size = std::max<uint64_t>(in, 4);
    copies.push_back({size});
    for (; size < out; size *= 2)
        copies.push_back({size * 2});
}

// The blocks the mixer takes for Latin-1 text of `length` bytes: the text
// with a NUL, its conversion, and the copy of the converted text up to its
// first NUL.
void latin1Copies(const uint8_t* text, size_t length, std::vector<UncheckedCopy>& copies) {
    uint64_t converted = 1;
    for (size_t i = 0; i < length; ++i)
        converted += text[i] >= 0x80 ? 2 : 1;
    copies.push_back({length + 1});
    conversionBlocks(length + 1, converted, copies);
    copies.push_back({latin1Utf8Bytes(text, length) + 1});
}

// The same for UCS-2 text, which the mixer ends with two zero bytes.
void ucs2Copies(const uint8_t* text, size_t length, bool bigEndian, std::vector<UncheckedCopy>& copies) {
    std::vector<uint8_t> padded(text, text + length);
    padded.insert(padded.end(), 2, 0);
    uint64_t converted = 0;
    for (size_t i = 0; i + 1 < padded.size(); i += 2) {
        const unsigned unit = bigEndian ? padded[i] << 8 | padded[i + 1] : padded[i] | padded[i + 1] << 8;
        converted += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    copies.push_back({padded.size()});
    conversionBlocks(padded.size(), converted, copies);
    copies.push_back({ucs2Utf8Bytes(text, length, bigEndian) + 1});
}

// The blocks the mixer takes for an ID3v2 text frame of `size` bytes: each
// is listed, as a block of a copy's size taken before it would use up its room.
void id3v2TextCopies(const uint8_t* frame, size_t size, std::vector<UncheckedCopy>& copies) {
    const bool bigEndian = size > 5 && frame[1] == 0xFE && frame[2] == 0xFF;
    const bool littleEndian = size > 5 && frame[1] == 0xFF && frame[2] == 0xFE;
    if (size < 2)
        return;
    if (frame[0] == 0 && size > 2)
        latin1Copies(frame + 1, size - 1, copies);
    if (frame[0] == 1 && (bigEndian || littleEndian))
        ucs2Copies(frame + 3, size - 3, bigEndian, copies);
    if (frame[0] == 2 && size > 3)
        ucs2Copies(frame + 1, size - 1, true, copies);
    if (frame[0] == 3 && size > 2) {
        copies.push_back({size});
        copies.push_back({strnlen(reinterpret_cast<const char*>(frame + 1), size - 1) + 1});
    }
}

bool keptFrame(const uint8_t* key, int version) {
    for (const char* kept : {"TIT2", "TPE1", "TALB", "TCOP"})
        if (version > 2 && std::memcmp(key, kept, 4) == 0)
            return true;
    for (const char* kept : {"TT2", "TP1", "TAL", "TCR"})
        if (version == 2 && std::memcmp(key, kept, 3) == 0)
            return true;
    return false;
}

uint32_t synchsafe(const uint8_t* p) {
    return static_cast<uint32_t>((p[0] << 21) + (p[1] << 14) + (p[2] << 7) + p[3]);
}

// Adds the copy of the ID3v2 frame at `at` and returns where the mixer reads
// the next one; -1 where it stops. Of a frame larger than its buffer the
// mixer (of version 3 and 4) reads on past the buffer: that copy is bounded
// only by the frame's size.
Sint64 id3v2Frame(SDL_RWops* stream, Sint64 at, int version, std::vector<UncheckedCopy>& copies) {
    const size_t headerBytes = version == 2 ? 6 : 10;
    uint8_t header[10];
    if (!readAt(stream, at, header, headerBytes) || std::memcmp(header, "\0\0\0\0", version == 2 ? 3 : 4) == 0)
        return -1;
    const uint32_t size = version == 2 ? static_cast<uint32_t>(header[3] << 16 | header[4] << 8 | header[5])
                          : version == 4 ? synchsafe(header + 4)
                                         : static_cast<uint32_t>(header[4]) << 24 | readBE24(header + 5);
    std::vector<uint8_t> text(std::min(size, ID3V2_BUFFER_BYTES));
    SDL_RWseek(stream, at + static_cast<Sint64>(headerBytes), RW_SEEK_SET);
    const size_t got = text.empty() ? 0 : SDL_RWread(stream, text.data(), 1, text.size());
    const bool whole = got == text.size() && (version == 2 || size < ID3V2_BUFFER_BYTES);
    if (keptFrame(header, version) && !whole)
        copies.push_back({2 * static_cast<uint64_t>(size) + 1, true});
    else if (keptFrame(header, version))
        id3v2TextCopies(text.data(), got, copies);
    return size < ID3V2_BUFFER_BYTES ? at + static_cast<Sint64>(headerBytes + got) : at + size;
}

// Adds the copies of the ID3v2 tag at the start of an MP3; false when the
// mixer does not take it in (then it reads an ID3v1 tag instead).
bool id3v2Copies(SDL_RWops* stream, Sint64 fileSize, std::vector<UncheckedCopy>& copies, bool& measured) {
    uint8_t head[128] = {};
    const size_t got = SDL_RWread(stream, head, 1, sizeof head);
    if (got < 10 || std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xFF || head[4] == 0xFF ||
        (head[6] | head[7] | head[8] | head[9]) & 0x80)
        return false;
    const int version = head[3];
    const Sint64 tagBytes = synchsafe(head + 6);
    Sint64 at = 10;
    Sint64 total = 10 + tagBytes + (head[5] & 0x10 ? 10 : 0);
    if (version > 2 && (head[5] & 0x40) && synchsafe(head + 10) != 0) {
        at += synchsafe(head + 10) + 4;
        total += synchsafe(head + 10) + 4;
    }
    if (version < 2 || version > 4 || at + tagBytes > fileSize)
        return false;
    for (int frames = 0; at >= 0 && at < total; ++frames) {
        if (frames == MAX_METADATA_STEPS) {
            measured = false;
            return true;
        }
        at = id3v2Frame(stream, at, version, copies);
    }
    return true;
}

// The mixer's copies of an MP3's tags, with the blocks it converts them in:
// those of an ID3v2 tag at its start or, without one it takes in, the title,
// artist, album and comment of an ID3v1 tag at its end. False when the ID3v2 frames do not end within the
// steps allowed.
bool mpegCopies(SDL_RWops* stream, std::vector<UncheckedCopy>& copies) {
    const Sint64 size = SDL_RWsize(stream);
    bool measured = true;
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (id3v2Copies(stream, size, copies, measured))
        return measured;
    uint8_t tag[ID3V1_BYTES];
    if (size < ID3V1_BYTES || !readAt(stream, size - ID3V1_BYTES, tag, sizeof tag) || std::memcmp(tag, "TAG", 3) != 0)
        return true;
    for (int field : {3, 33, 63, 97})
        latin1Copies(tag + field, 30, copies);
    return true;
}

enum class Walk { Measured, TooLong, EmptyComment };

// The copies of every comment block of a FLAC file.
Walk flacCopies(SDL_RWops* stream, std::vector<UncheckedCopy>& copies) {
    Sint64 at = 4;
    for (int block = 0; block < MAX_METADATA_STEPS; ++block) {
        uint8_t header[4];
        if (!readAt(stream, at, header, sizeof header))
            return Walk::Measured;
        const uint32_t length = static_cast<uint32_t>(header[1] << 16 | header[2] << 8 | header[3]);
        if ((header[0] & 0x7F) == 4 && !flacCommentCopies(stream, at + 4, length, copies))
            return Walk::EmptyComment;
        at += 4 + static_cast<Sint64>(length);
        if (header[0] & 0x80)
            return Walk::Measured;
    }
    return Walk::TooLong;
}

} // namespace

bool listUncheckedCopies(SDL_RWops* stream, const std::string& name, bool readWhole,
                         std::vector<UncheckedCopy>& copies) {
    uint8_t magic[4] = {};
    if (!readAt(stream, 0, magic, sizeof magic))
        return true;
    if (std::memcmp(magic, "OggS", 4) == 0) {
        const OggSearch search = oggCopies(stream, copies);
        if (search.outcome == OggSearch::Measured)
            return true;
        setOggReason(name, search);
        return false;
    }
    if (std::memcmp(magic, "fLaC", 4) == 0) {
        const Walk walk = flacCopies(stream, copies);
        if (walk == Walk::TooLong)
            SDL_SetError("%s has more than %d metadata blocks", name.c_str(), MAX_METADATA_STEPS);
        if (walk == Walk::EmptyComment)
            SDL_SetError("%s has an empty comment, which the mixer cannot read", name.c_str());
        return walk == Walk::Measured;
    }
    if (std::memcmp(magic, "ID3", 3) == 0 || (magic[0] == 0xFF && (magic[1] & 0xE6) == 0xE2)) {
        if (mpegCopies(stream, copies))
            return true;
        SDL_SetError("%s has more than %d ID3 frames", name.c_str(), MAX_METADATA_STEPS);
        return false;
    }
    if (!readWhole)
        return true;
    // SDL reads the whole file into a block of its size and a byte; the
    // module decoder's name follows.
    const Sint64 size = SDL_RWsize(stream);
    if (size >= 0)
        copies.push_back({static_cast<uint64_t>(size) + 1});
    copies.push_back({MODULE_NAME_COPY_BYTES, true});
    return true;
}

} // namespace Sound
} // namespace Engine
