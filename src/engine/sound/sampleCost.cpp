#include "engine/sound/sampleCost.h"

#include "engine/sound/DecodeBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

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

uint32_t readLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly `size` bytes at `offset`; false past the end.
bool readAt(SDL_RWops* stream, Sint64 offset, void* buffer, size_t size) {
    return SDL_RWseek(stream, offset, RW_SEEK_SET) == offset && SDL_RWread(stream, buffer, 1, size) == size;
}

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

// A WAV written through a pipe carries a placeholder for its data length, and
// the loader allocates what the length says (4 GB) before it reads what is
// there. The stream shows the loader the length the file holds; the bytes it
// decodes are the same.
struct ClampedWave {
    SDL_RWops* file;
    Sint64 lengthAt; // where the data chunk's length field starts
    uint8_t length[4];
};

size_t SDLCALL clampedRead(SDL_RWops* context, void* buffer, size_t size, size_t count) {
    auto* wave = static_cast<ClampedWave*>(context->hidden.unknown.data1);
    const Sint64 from = SDL_RWtell(wave->file);
    const size_t read = SDL_RWread(wave->file, buffer, size, count);
    const Sint64 to = SDL_RWtell(wave->file);
    for (Sint64 at = std::max(from, wave->lengthAt); at < std::min(to, wave->lengthAt + 4); ++at)
        static_cast<uint8_t*>(buffer)[at - from] = wave->length[at - wave->lengthAt];
    return read;
}

Sint64 SDLCALL clampedSize(SDL_RWops* context) {
    return SDL_RWsize(static_cast<ClampedWave*>(context->hidden.unknown.data1)->file);
}

Sint64 SDLCALL clampedSeek(SDL_RWops* context, Sint64 offset, int whence) {
    return SDL_RWseek(static_cast<ClampedWave*>(context->hidden.unknown.data1)->file, offset, whence);
}

size_t SDLCALL clampedWrite(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}

// Closes the view only: the file stays open for its owner.
int SDLCALL clampedClose(SDL_RWops* context) {
    delete static_cast<ClampedWave*>(context->hidden.unknown.data1);
    SDL_FreeRW(context);
    return 0;
}

// Where the first data chunk's length field of a RIFF WAV stands, and the
// length the file holds after it; false for anything else.
bool findWaveData(SDL_RWops* stream, Sint64& lengthAt, uint32_t& present) {
    const Sint64 fileSize = SDL_RWsize(stream);
    uint8_t header[12];
    if (!readAt(stream, 0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    for (Sint64 at = 12; at + 8 <= fileSize;) {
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

// The stream as the loader should read it, which the caller closes: a view
// over a WAV whose data length passes the end of the file, else the stream.
SDL_RWops* loaderView(SDL_RWops* stream) {
    Sint64 lengthAt = 0;
    uint32_t present = 0;
    uint8_t written[4] = {};
    const bool clamp = findWaveData(stream, lengthAt, present) && readAt(stream, lengthAt, written, 4) &&
                       readLE32(written) > present;
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (!clamp)
        return stream;
    // Without memory for the view the loader reads the file as it is.
    SDL_RWops* view = SDL_AllocRW();
    auto* wave = view ? new (std::nothrow) ClampedWave{stream, lengthAt, {}} : nullptr;
    if (!wave) {
        SDL_FreeRW(view);
        return stream;
    }
    for (int i = 0; i < 4; ++i)
        wave->length[i] = static_cast<uint8_t>(present >> (8 * i));
    view->type = SDL_RWOPS_UNKNOWN;
    view->hidden.unknown.data1 = wave;
    view->size = clampedSize;
    view->seek = clampedSeek;
    view->read = clampedRead;
    view->write = clampedWrite;
    view->close = clampedClose;
    return view;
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

// Runs the mixer's loader on the stream under a budget of what it may hold;
// null, with the reason as SDL's error, when it fails or passes the budget.
Mix_Chunk* loadHeldTo(SDL_RWops* stream, const std::string& name, bool asMusic) {
    const uint64_t limit = decodeLimit(asMusic, SDL_RWsize(stream));
    SDL_RWops* view = loaderView(stream);
    Mix_Chunk* sample = nullptr;
    bool exceeded = false;
    {
        DecodeBudget budget(limit, asMusic ? MAX_DECODED_SAMPLE_BYTES : 0);
        sample = Mix_LoadWAV_RW(view, 0);
        exceeded = budget.exceeded();
    }
    if (view != stream)
        SDL_RWclose(view);
    if (!exceeded)
        return sample;
    // The music loader keeps what it decoded before the refusal: a sample cut short.
    Mix_FreeChunk(sample);
    SDL_SetError("%s takes more than %llu bytes while it is decoded", name.c_str(),
                 static_cast<unsigned long long>(limit));
    return nullptr;
}

} // namespace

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
// more than decodeLimit at once, or when it decodes into more than
// MAX_DECODED_SAMPLE_BYTES. The stream stays open.
Mix_Chunk* decodeWithinBound(SDL_RWops* stream, const std::string& name) {
    const bool asMusic = decodedAsMusic(stream);
    if (asMusic && !fitsWholeRead(stream, name))
        return nullptr;
    Mix_Chunk* sample = loadHeldTo(stream, name, asMusic);
    if (!sample || sample->alen <= MAX_DECODED_SAMPLE_BYTES)
        return sample;
    SDL_SetError("%s takes %u bytes decoded, more than %llu", name.c_str(), sample->alen,
                 static_cast<unsigned long long>(MAX_DECODED_SAMPLE_BYTES));
    Mix_FreeChunk(sample);
    return nullptr;
}

} // namespace Sound
} // namespace Engine
