#include "engine/sound/sampleCost.h"

#include "engine/sound/DecodeBudget.h"
#include "engine/sound/flacFrames.h"
#include "engine/sound/oggPages.h"
#include "engine/sound/streamBytes.h"
#include "engine/sound/uncheckedCopies.h"
#include "engine/sound/vocLoad.h"
#include "engine/sound/vorbisSetup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace Engine {
namespace Sound {

namespace {

// A sample is decoded whole and kept for the run, so what it may take
// decoded is bounded: twelve minutes of 44.1 kHz stereo.
constexpr uint64_t MAX_DECODED_SAMPLE_BYTES = 128 << 20;

// What a load may hold at once from SDL's allocator while it decodes: the
// sample, and room for the decoder's own state. The music decoders hand the
// loader a sample in pieces that it then copies into one block, which may
// pass this once by its size, up to the sample bound.
constexpr uint64_t DECODE_HEADROOM_BYTES = 16 << 20;
// The WAV, AIFF and VOC loaders read the file's data, and the mixer converts
// it to the output format in a buffer of the data times the converter's
// growth and its scratch room: a load holds up to 97 times the file for 8 kHz
// 8-bit mono or ADPCM, 17 times for a 22 kHz 16-bit VOC, 4 times for 96 kHz
// 24-bit stereo. Such a load may hold this much per byte of the file, up to
// the most below.
constexpr uint64_t CONVERSION_BYTES_PER_FILE_BYTE = 200;
constexpr uint64_t MAX_CONVERSION_BYTES = 1ull << 30;

// The module decoders read their whole file into memory before they know
// whether it is theirs, and the mixer hands them whatever it does not
// recognise: a 64 GB sparse file crashed one. Every other format streams.
constexpr Sint64 MAX_WHOLE_READ_BYTES = 64 << 20;

// The most a load may hold at once: a sample the mixer converts, from a file
// of `fileSize` bytes, may hold more than one it decodes as music.
uint64_t decodeLimit(bool asMusic, Sint64 fileSize) {
    const uint64_t sample = MAX_DECODED_SAMPLE_BYTES + DECODE_HEADROOM_BYTES;
    if (asMusic || fileSize <= 0)
        return sample;
    const uint64_t size = std::min<uint64_t>(static_cast<uint64_t>(fileSize), MAX_CONVERSION_BYTES);
    return std::max(sample, std::min(MAX_CONVERSION_BYTES, size * CONVERSION_BYTES_PER_FILE_BYTE));
}

// True for data the mixer's music loader reads whole: what it takes for a
// module (anything it does not recognise) and MIDI. Mirrors its probe.
bool readWhole(SDL_RWops* stream) {
    uint8_t magic[36] = {};
    const size_t got = SDL_RWread(stream, magic, 1, sizeof magic);
    SDL_RWseek(stream, -static_cast<Sint64>(got), RW_SEEK_CUR);
    if (got < 12)
        return false; // refused before any decoder runs
    if ((std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) ||
        std::memcmp(magic, "FORM", 4) == 0 || std::memcmp(magic, "OggS", 4) == 0 ||
        std::memcmp(magic, "fLaC", 4) == 0 || std::memcmp(magic, "ID3", 3) == 0 ||
        (magic[0] == 0xFF && (magic[1] & 0xE6) == 0xE2))
        return false;
    return true;
}

// A sample decodes into at most MAX_DECODED_SAMPLE_BYTES, for which no valid
// file needs gigabytes; but a decoder that looks for the end of its stream
// reads to the end of the file, and 100 GiB of zeros after an Ogg kept one
// busy for eleven minutes. The decoders see the file up to this bound, and a
// sample they would read past it is refused.
constexpr Sint64 MAX_SAMPLE_READ_BYTES = Sint64{512} << 20;

// SDL's loader gives up on a WAV of more chunks than this before its data.
constexpr int MAX_WAVE_CHUNKS = 10000;

// What the decoders read of a sample's file: the file up to the read bound.
// A WAV written through a pipe carries a placeholder for its data length, and
// the loader allocates what the length says (4 GB) before it reads what is
// there, so the view shows the loader the length the file holds; the bytes it
// decodes are the same. The VOC loader counts a block's length as read when
// the file ends inside it and hands on the rest unwritten, so a cut VOC too
// shows the length it holds, and ends before a block's fields that it cuts.
// The mixer's reader of an MP3's ID3v2 tag copies a text frame's own size
// out of a 1 KiB buffer on its stack (a 3,000-character title read 6,000
// bytes past it), so the view shows the tag's body and footer as padding,
// where that reader stops; the MPEG decoder skips the tag by the size in its
// header, which the view keeps.
struct SampleView {
    SDL_RWops* file;
    Sint64 end;         // the file's end or the read bound, the nearer
    bool cut;           // the file goes on past the bound
    bool passedEnd;     // a decoder asked for bytes past the end of a cut view
    Sint64 position;    // the file's, kept here, as asking the file for it drops its buffer
    Sint64 lengthAt;    // where the data's length field starts; -1 for none
    uint8_t length[4];  // the length shown there, little-endian
    Sint64 tagEnd;      // where the ID3v2 tag at the start ends, its footer included; 0 for none
    Sint64 lengthBytes = 4; // of the length field: a VOC block's has 3
};

SampleView* viewOf(SDL_RWops* context) {
    return static_cast<SampleView*>(context->hidden.unknown.data1);
}

// An ID3v2 tag's header: "ID3", its version, its flags and its synchsafe size.
constexpr Sint64 ID3_HEADER_BYTES = 10;
constexpr Sint64 ID3_FLAGS_AT = 5;
// Unsynchronisation, an extended header (compression in version 2) and the
// experimental mark change how a body is read; a blank body has none of them.
// The footer flag stays: the decoder skips the footer too.
constexpr uint8_t ID3_BODY_FLAGS = 0xE0;
constexpr uint8_t ID3_FOOTER_FLAG = 0x10;

// Where the ID3v2 tag at the start of the stream ends, its footer (a copy of
// its header) included, for a tag the mixer reads (versions 2 to 4, as it
// tells them); 0 for none. The mixer reads frames up to the footer's end, so
// a footer read as a frame header reached its overrun after a body too short
// to stop it; blank, the footer stops it as padding does.
Sint64 id3TagEnd(SDL_RWops* stream) {
    uint8_t header[ID3_HEADER_BYTES];
    if (!readAt(stream, 0, header, sizeof header) || std::memcmp(header, "ID3", 3) != 0 || header[3] < 2 ||
        header[3] > 4 || header[4] == 0xFF || (header[6] | header[7] | header[8] | header[9]) & 0x80)
        return 0;
    const Sint64 footer = header[ID3_FLAGS_AT] & ID3_FOOTER_FLAG ? ID3_HEADER_BYTES : 0;
    return ID3_HEADER_BYTES + (header[6] << 21 | header[7] << 14 | header[8] << 7 | header[9]) + footer;
}

// Shows the part of the tag in the bytes read from `from` to `to` as a tag of
// padding alone: its flags without those that change how the body is read,
// its body and footer zeros. The work is that of the read, whatever the tag's size.
void blankTag(const SampleView& view, uint8_t* buffer, Sint64 from, Sint64 to) {
    if (from >= view.tagEnd)
        return;
    if (from <= ID3_FLAGS_AT && to > ID3_FLAGS_AT)
        buffer[ID3_FLAGS_AT - from] &= static_cast<uint8_t>(~ID3_BODY_FLAGS);
    const Sint64 first = std::max(from, ID3_HEADER_BYTES);
    const Sint64 last = std::min(to, view.tagEnd);
    if (first < last)
        std::memset(buffer + (first - from), 0, static_cast<size_t>(last - first));
}

size_t SDLCALL viewRead(SDL_RWops* context, void* buffer, size_t size, size_t count) {
    SampleView* view = viewOf(context);
    const Sint64 from = view->position;
    if (from < 0 || size == 0)
        return 0;
    const size_t within = from >= view->end ? 0 : static_cast<size_t>(view->end - from) / size;
    if (within < count) {
        view->passedEnd = view->passedEnd || view->cut;
        count = within;
    }
    const size_t read = count == 0 ? 0 : SDL_RWread(view->file, buffer, size, count);
    // Short of the count, a partly read object may leave the file inside it.
    view->position = read == count ? from + static_cast<Sint64>(read * size) : SDL_RWtell(view->file);
    const Sint64 to = from + static_cast<Sint64>(read * size);
    const Sint64 lengthEnd = view->lengthAt + view->lengthBytes;
    for (Sint64 at = std::max(from, view->lengthAt); view->lengthAt >= 0 && at < std::min(to, lengthEnd); ++at)
        static_cast<uint8_t*>(buffer)[at - from] = view->length[at - view->lengthAt];
    blankTag(*view, static_cast<uint8_t*>(buffer), from, to);
    return read;
}

Sint64 SDLCALL viewSize(SDL_RWops* context) {
    return viewOf(context)->end;
}

Sint64 SDLCALL viewSeek(SDL_RWops* context, Sint64 offset, int whence) {
    SampleView* view = viewOf(context);
    if (whence == RW_SEEK_END)
        view->position = SDL_RWseek(view->file, view->end + offset, RW_SEEK_SET);
    else if (whence != RW_SEEK_CUR || offset != 0)
        view->position = SDL_RWseek(view->file, offset, whence);
    return view->position;
}

size_t SDLCALL viewWrite(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}

// Closes the view only: the file stays open for its owner.
int SDLCALL viewClose(SDL_RWops* context) {
    delete viewOf(context);
    SDL_FreeRW(context);
    return 0;
}

// Closes the view and the file: a music stream is the mixer's to close.
int SDLCALL viewCloseWithFile(SDL_RWops* context) {
    SDL_RWops* file = viewOf(context)->file;
    viewClose(context);
    return SDL_RWclose(file);
}

// Where the first data chunk's length field of a RIFF WAV stands, and the
// length the file holds after it; false for anything else.
bool findWaveData(SDL_RWops* stream, Sint64& lengthAt, uint32_t& present) {
    const Sint64 fileSize = SDL_RWsize(stream);
    uint8_t header[12];
    if (!readAt(stream, 0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    Sint64 at = 12;
    for (int chunks = 0; chunks < MAX_WAVE_CHUNKS && at + 8 <= fileSize; ++chunks) {
        uint8_t chunk[8];
        if (!readAt(stream, at, chunk, sizeof chunk))
            return false;
        const uint32_t length = readLE32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            lengthAt = at + 4;
            present = static_cast<uint32_t>(std::min<uint64_t>(length, static_cast<uint64_t>(fileSize - at - 8)));
            return true;
        }
        at += 8 + static_cast<Sint64>(length) + (length & 1);
    }
    return false;
}

// Shows the loader `value` in the little-endian length field of `bytes`
// bytes at `at`, in place of what the file holds there.
void showLength(SampleView& view, Sint64 at, uint32_t value, int bytes) {
    view.lengthAt = at;
    view.lengthBytes = bytes;
    for (int i = 0; i < bytes; ++i)
        view.length[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A VOC block as the mixer's loader reads it: the bytes of its header and
// fields before its data, and whether it has data in the file.
struct VocBlock {
    Sint64 fieldBytes;
    bool hasData;
};

// Past this many blocks a VOC's cut is not looked for: the loader reads what it has.
constexpr int MAX_VOC_BLOCKS = 1000000;

VocBlock vocBlock(uint8_t type, uint32_t length) {
    switch (type) {
    case 1: return {4 + 2, true};  // 8-bit data: rate and codec
    case 9: return {4 + 12, true}; // data: rate, bits, channels and reserved bytes
    case 2: return {4, true};      // more data
    case 3: return {4 + 3, false}; // silence: its period and rate
    case 8: return {4 + 4, false}; // extended: rate, codec and mode
    case 4: return {4 + 2 + static_cast<Sint64>(length), false}; // the loader skips a marker and its length
    default: return {4 + static_cast<Sint64>(length), false};
    }
}

// Where the VOC's first block that the file's end cuts starts, as the
// loader walks the blocks; -1 when it cuts none or within the blocks looked at.
Sint64 findCutVocBlock(SDL_RWops* stream, Sint64 fileSize) {
    uint8_t header[22];
    if (!readAt(stream, 0, header, sizeof header) || std::memcmp(header, "Creative Voice File\x1A", 20) != 0)
        return -1;
    Sint64 at = header[20] | header[21] << 8;
    for (int blocks = 0; blocks < MAX_VOC_BLOCKS && at < fileSize; ++blocks) {
        uint8_t head[4];
        if (!readAt(stream, at, head, sizeof head) || head[0] == 0)
            return -1;
        const uint32_t length = static_cast<uint32_t>(head[1] | head[2] << 8 | head[3] << 16);
        const VocBlock block = vocBlock(head[0], length);
        if (block.hasData && length + 4 < block.fieldBytes)
            return -1; // the loader takes its data's length for 4 GB: the bound stops it
        const Sint64 next = at + (block.hasData ? 4 + static_cast<Sint64>(length) : block.fieldBytes);
        if (next > fileSize)
            return at;
        at = next;
    }
    return -1;
}

// Shows the loader of a VOC cut inside a block the data that block holds,
// and the file as ending before a block whose fields it cuts.
void showHeldVocLength(SDL_RWops* stream, SampleView& view) {
    const Sint64 size = SDL_RWsize(stream);
    const Sint64 at = findCutVocBlock(stream, size);
    uint8_t type = 0;
    if (at < 0 || !readAt(stream, at, &type, 1))
        return;
    const VocBlock block = vocBlock(type, 0);
    if (!block.hasData || at + block.fieldBytes > size) {
        view.end = std::min(view.end, at);
        return;
    }
    showLength(view, at + 1, static_cast<uint32_t>(size - at - 4), 3);
}

// Shows the loader of a WAV the length of data the file holds, whether or
// not the decoders may read it all.
void showHeldWaveLength(SDL_RWops* stream, SampleView& view) {
    Sint64 lengthAt = 0;
    uint32_t present = 0;
    uint8_t written[4] = {};
    if (!findWaveData(stream, lengthAt, present) || !readAt(stream, lengthAt, written, 4) ||
        readLE32(written) <= present)
        return;
    showLength(view, lengthAt, present, 4);
}

// The view as an SDL stream, closed by `close`; null, with SDL's error set,
// without memory for it.
SDL_RWops* streamOf(const SampleView& fields, int(SDLCALL* close)(SDL_RWops*)) {
    SDL_RWops* rw = SDL_AllocRW();
    auto* view = rw ? new (std::nothrow) SampleView(fields) : nullptr;
    if (!view) {
        SDL_FreeRW(rw);
        SDL_OutOfMemory();
        return nullptr;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = view;
    rw->size = viewSize;
    rw->seek = viewSeek;
    rw->read = viewRead;
    rw->write = viewWrite;
    rw->close = close;
    return rw;
}

// The stream as the decoders should read it, which the caller closes; null,
// with the reason as SDL's error, without memory for it or when the end of
// an Ogg file's pages costs too much to find.
SDL_RWops* openView(SDL_RWops* stream, const std::string& name) {
    SampleView view{stream, 0, false, false, 0, -1, {}, 0};
    const Sint64 size = SDL_RWsize(stream);
    view.end = std::min(size, MAX_SAMPLE_READ_BYTES);
    view.cut = size > MAX_SAMPLE_READ_BYTES;
    uint8_t magic[4] = {};
    if (readAt(stream, 0, magic, sizeof magic) && std::memcmp(magic, "OggS", 4) == 0)
        view.end = lastOggPageEnd(stream, view.end);
    if (view.end < 0) {
        SDL_SetError("%s has too many false Ogg pages near its end", name.c_str());
        return nullptr;
    }
    if (std::memcmp(magic, "RIFF", 4) == 0)
        showHeldWaveLength(stream, view);
    if (std::memcmp(magic, "Crea", 4) == 0)
        showHeldVocLength(stream, view);
    view.tagEnd = id3TagEnd(stream);
    view.position = SDL_RWseek(stream, 0, RW_SEEK_SET);
    return streamOf(view, viewClose);
}

// True for data the mixer decodes through its music decoders rather than its
// WAV, AIFF and VOC loaders.
bool decodedAsMusic(SDL_RWops* stream) {
    uint8_t magic[4] = {};
    const bool read = readAt(stream, 0, magic, sizeof magic);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    return read && std::memcmp(magic, "RIFF", 4) != 0 && std::memcmp(magic, "WAVE", 4) != 0 &&
           std::memcmp(magic, "FORM", 4) != 0 && std::memcmp(magic, "Crea", 4) != 0;
}

bool isFlac(SDL_RWops* stream) {
    uint8_t magic[4] = {};
    return readAt(stream, 0, magic, sizeof magic) && std::memcmp(magic, "fLaC", 4) == 0;
}

// The bytes of one sample frame in the mixer's output format.
uint32_t outputFrameBytes() {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0)
        return 1;
    return static_cast<uint32_t>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
}

// The output rate of the mixer; 0 where it is not open.
uint32_t outputRate() {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    return Mix_QuerySpec(&rate, &format, &channels) == 0 ? 0 : static_cast<uint32_t>(rate);
}

// The most output frames the FLAC loader can hold before its budget stops it.
uint64_t flacOutputFrames(SDL_RWops* view) {
    return (decodeLimit(true, SDL_RWsize(view)) + MAX_DECODED_SAMPLE_BYTES) / outputFrameBytes();
}

// Runs the mixer's loader on the view under a budget of what it may hold;
// null, with the reason as SDL's error, when it fails or passes the budget,
// or when the copies the mixer makes unchecked cannot be measured.
Mix_Chunk* loadHeldTo(SDL_RWops* view, const std::string& name, bool asMusic) {
    const uint64_t limit = decodeLimit(asMusic, SDL_RWsize(view));
    std::vector<UncheckedCopy> copies;
    if (asMusic && !listUncheckedCopies(view, name, readWhole(view), copies))
        return nullptr;
    const bool flac = isFlac(view);
    // After the copy measure, which refuses a FLAC of endless metadata before
    // this walk would read it through. The mixer takes every Ogg for Vorbis or
    // Opus: only a native FLAC reaches its FLAC loader.
    if (flac && hasFrameOfFewerChannels(view, flacOutputFrames(view), outputRate())) {
        SDL_SetError("%s has a FLAC frame of fewer channels than its stream info, which the mixer's loader reads past",
                     name.c_str());
        return nullptr;
    }
    // The walk decodes no sound the player holds: only the decoder's reads count against the bound.
    viewOf(view)->passedEnd = false;
    // The mixer adds a decoder to its list of them the first time it opens
    // it: opened here, that list is made before the load, not by it.
    if (flac)
        Mix_Init(MIX_INIT_FLAC);
    SDL_RWseek(view, 0, RW_SEEK_SET);
    Mix_Chunk* sample = nullptr;
    bool exceeded = false;
    // The VOC loader fails without a reason on a file whose first block holds no data.
    SDL_ClearError();
    {
        // The Ogg decoder hands on a block it never wrote where chained
        // streams change their rate: zeros then, the same at every load, not
        // what the heap held. The WAV, AIFF and VOC loaders hand on only what
        // they read from the view, so their blocks are not zeroed twice.
        DecodeBudget budget(limit, asMusic ? MAX_DECODED_SAMPLE_BYTES : 0, copies, asMusic);
        sample = Mix_LoadWAV_RW(view, 0);
        exceeded = budget.exceeded();
        // The mixer's FLAC loader, when libFLAC fails on the metadata, drops
        // the converter and tags its metadata made without freeing them; it
        // keeps nothing else of a failed load (its list of decoders and the
        // thread's error buffer were made above), so what the load still
        // holds is freed.
        if (!sample && flac)
            budget.releaseHeld();
    }
    if (!sample && !exceeded && *SDL_GetError() == '\0')
        SDL_SetError("%s holds no sound: its loader read no sample frame", name.c_str());
    if (!exceeded)
        return sample;
    // The music loader keeps what it decoded before the refusal: a sample cut short.
    Mix_FreeChunk(sample);
    SDL_SetError("%s takes more than %llu bytes while it is decoded", name.c_str(),
                 static_cast<unsigned long long>(limit));
    return nullptr;
}


// The sample decoded from the view, as the bounds on what it holds and
// decodes into allow, and holding one sample frame at least.
Mix_Chunk* decodeView(SDL_RWops* view, const std::string& name) {
    const bool asMusic = decodedAsMusic(view);
    if (asMusic && !fitsWholeRead(view, name))
        return nullptr;
    Mix_Chunk* sample = loadHeldTo(view, name, asMusic);
    if (!sample)
        return nullptr;
    // The mixer refuses to play a shorter one as a "bad frame", which names no file.
    if (sample->alen < outputFrameBytes()) {
        SDL_SetError("%s holds no sound: it decodes into %u bytes, less than one sample frame", name.c_str(),
                     sample->alen);
        Mix_FreeChunk(sample);
        return nullptr;
    }
    if (sample->alen <= MAX_DECODED_SAMPLE_BYTES)
        return sample;
    SDL_SetError("%s takes %u bytes decoded, more than %llu", name.c_str(), sample->alen,
                 static_cast<unsigned long long>(MAX_DECODED_SAMPLE_BYTES));
    Mix_FreeChunk(sample);
    return nullptr;
}

// The reason the mixer's VOC loader faults on the file, or null: it writes
// past its buffer or divides by zero.
const char* vocFaultReason(SDL_RWops* view) {
    switch (findVocFault(view)) {
    case VocFault::None:
        return nullptr;
    case VocFault::SoundAfterEnd:
        return "has VOC sound after its end (a terminator or a block of no sound), which the mixer's loader writes "
               "past its buffer";
    case VocFault::SilenceAfterRate256:
        return "has a VOC silence block after the rate 256, which the mixer's loader divides by zero";
    case VocFault::LengthWraps:
        return "has VOC blocks of more than 4 GiB of sound together, which the mixer's loader writes past its buffer";
    case VocFault::TooManyBlocks:
        return "has more than 1000000 VOC blocks";
    }
    return nullptr;
}

// False, with the reason as SDL's error, for a file a decoder the mixer
// uses faults on, found before the decoder runs.
bool freeOfKnownFaults(SDL_RWops* view, const std::string& name) {
    uint8_t magic[36] = {};
    // The first four bytes also of a file shorter than all of them.
    readAt(view, 0, magic, 4);
    readAt(view, 0, magic, sizeof magic);
    const char* reason = nullptr;
    if (std::memcmp(magic, "Crea", 4) == 0)
        reason = vocFaultReason(view);
    // The mixer hands an Ogg whose first packet is an Opus header to its Opus
    // decoder, any other to libvorbisfile.
    const bool vorbis = std::memcmp(magic, "OggS", 4) == 0 && std::memcmp(magic + 28, "OpusHead", 8) != 0;
    const VorbisBookFault book = vorbis ? findVorbisBookFault(view) : VorbisBookFault::None;
    if (book == VorbisBookFault::Dimensionless)
        reason = "has a Vorbis codebook of values of no dimension, on which the decoder divides by zero or never ends";
    if (book == VorbisBookFault::NoWholeCode)
        reason = "has a Vorbis codebook whose codeword lengths make no whole code, on which the decoder divides by zero";
    // These walks decode no sound the player holds: only the decoders' reads count against the bound.
    viewOf(view)->passedEnd = false;
    if (reason)
        SDL_SetError("%s %s", name.c_str(), reason);
    return reason == nullptr;
}

} // namespace

// Music is read from its stream for as long as it plays, whatever its size:
// the view only shows an MP3's tag as the sample view shows it.
SDL_RWops* openMusicView(SDL_RWops* stream) {
    const Sint64 size = SDL_RWsize(stream);
    const Sint64 tagEnd = size > 0 ? id3TagEnd(stream) : 0;
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (tagEnd == 0)
        return stream;
    SDL_RWops* rw = streamOf(SampleView{stream, size, false, false, 0, -1, {}, tagEnd}, viewCloseWithFile);
    if (!rw)
        SDL_RWclose(stream);
    return rw;
}

// Refuses a stream the music loader would read whole when it is larger than
// MAX_WHOLE_READ_BYTES, with the reason as SDL's error.
bool fitsWholeRead(SDL_RWops* stream, const std::string& name) {
    const Sint64 size = SDL_RWsize(stream);
    if (size >= 0 && size <= MAX_WHOLE_READ_BYTES)
        return true;
    if (!readWhole(stream))
        return true;
    SDL_SetError("%s is read whole to be decoded and is larger than %lld bytes", name.c_str(),
                 static_cast<long long>(MAX_WHOLE_READ_BYTES));
    return false;
}

// The sample in the stream decoded into the mixer's format; null, with the
// reason as SDL's error, when it cannot be decoded, when decoding it would hold
// more than decodeLimit at once, when it decodes into more than
// MAX_DECODED_SAMPLE_BYTES or into less than one sample frame, or when its
// decoder reads past MAX_SAMPLE_READ_BYTES. The stream stays open.
Mix_Chunk* decodeWithinBound(SDL_RWops* stream, const std::string& name) {
    SDL_RWops* view = openView(stream, name);
    if (!view)
        return nullptr;
    if (!freeOfKnownFaults(view, name)) {
        SDL_RWclose(view);
        return nullptr;
    }
    Mix_Chunk* sample = decodeView(view, name);
    const bool passedEnd = viewOf(view)->passedEnd;
    SDL_RWclose(view);
    if (!passedEnd)
        return sample;
    Mix_FreeChunk(sample);
    SDL_SetError("%s is larger than the %lld bytes a sample may read", name.c_str(),
                 static_cast<long long>(MAX_SAMPLE_READ_BYTES));
    return nullptr;
}

} // namespace Sound
} // namespace Engine
