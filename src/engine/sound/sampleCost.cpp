#include "engine/sound/sampleCost.h"

#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Engine {
namespace Sound {

namespace {

// A sample is decoded whole and kept for the run, so what a load costs is the
// decoded sound: at most this much, twelve minutes of 44.1 kHz stereo. A small
// file can decode into far more (8 kHz 8-bit mono grows 22 times, a module or a
// compressed stream more), so the cost is told from the headers before
// anything is decoded.
constexpr uint64_t MAX_DECODED_SAMPLE_BYTES = 128 << 20;

// The module decoders read their whole file into memory before they know
// whether it is theirs, and the mixer hands them whatever it does not
// recognise: a 64 GB sparse file crashed one. Every other format streams.
constexpr Sint64 MAX_WHOLE_READ_BYTES = 64 << 20;

// What a load would cost, or why it cannot be told.
struct Cost {
    bool known = false;
    uint64_t bytes = 0;
};

uint16_t readLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t readLE32(const uint8_t* p) {
    return static_cast<uint32_t>(readLE16(p)) | static_cast<uint32_t>(readLE16(p + 2)) << 16;
}

uint16_t readBE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t readBE32(const uint8_t* p) {
    return static_cast<uint32_t>(readBE16(p)) << 16 | readBE16(p + 2);
}

// Reads exactly `size` bytes at `offset`; false past the end.
bool readAt(SDL_RWops* stream, Sint64 offset, void* buffer, size_t size) {
    return SDL_RWseek(stream, offset, RW_SEEK_SET) == offset && SDL_RWread(stream, buffer, 1, size) == size;
}

// Bytes per second of the mixer's opened output.
uint64_t outputBytesPerSecond() {
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels))
        return 44100u * 4u;
    return static_cast<uint64_t>(rate) * static_cast<uint64_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
}

// The cost of `frames` frames of `rate` Hz decoded into the output format, and
// of `sourceBytes` held in the loader's own format while it converts: the larger.
Cost decodedCost(uint64_t frames, double rate, uint64_t sourceBytes) {
    if (!(rate >= 1.0))
        rate = 1.0;
    const double output = static_cast<double>(frames) / rate * static_cast<double>(outputBytesPerSecond());
    const double larger = std::max(output, static_cast<double>(sourceBytes));
    Cost cost;
    cost.known = true;
    cost.bytes = larger >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(larger);
    return cost;
}

// WAV as the system's loader reads it: the first "fmt " and "data" chunks, the
// data's length clamped by what the file holds (a WAV written through a pipe
// carries placeholders there). Every decoder it has yields at most two samples
// per byte (4-bit ADPCM) and holds them as 16 bits; wider samples take 32.
Cost waveCost(SDL_RWops* stream, Sint64 fileSize, Sint64 firstChunk) {
    uint8_t form[4];
    if (firstChunk == 12 && (!readAt(stream, 8, form, sizeof form) || std::memcmp(form, "WAVE", 4) != 0))
        return {true, 0}; // no WAVE: the loader refuses it at once
    bool haveFormat = false;
    uint16_t channels = 1;
    uint32_t rate = 0;
    uint16_t bits = 0;
    bool haveData = false;
    uint64_t dataBytes = 0;
    for (Sint64 at = firstChunk; at + 8 <= fileSize && !(haveFormat && haveData);) {
        uint8_t header[8];
        if (!readAt(stream, at, header, sizeof header))
            break;
        const uint32_t length = readLE32(header + 4);
        const uint64_t present = std::min<uint64_t>(length, static_cast<uint64_t>(fileSize - at - 8));
        if (!haveFormat && std::memcmp(header, "fmt ", 4) == 0 && present >= 16) {
            uint8_t format[16];
            if (!readAt(stream, at + 8, format, sizeof format))
                break;
            channels = std::max<uint16_t>(1, readLE16(format + 2));
            rate = readLE32(format + 4);
            bits = readLE16(format + 14);
            haveFormat = true;
        } else if (!haveData && std::memcmp(header, "data", 4) == 0) {
            dataBytes = present;
            haveData = true;
        }
        at += 8 + static_cast<Sint64>(length) + (length & 1);
    }
    if (!haveFormat || !haveData)
        return {};
    const uint64_t bytesPerSample = bits / 8;
    const uint64_t frames =
        bytesPerSample == 0 ? 2 * dataBytes / channels + 2 : dataBytes / (channels * bytesPerSample);
    const uint64_t heldPerSample = bytesPerSample > 2 ? 4 : 2;
    return decodedCost(frames, rate, frames * channels * heldPerSample);
}

// The 80-bit extended float of an AIFF sampling rate.
double extendedToDouble(const uint8_t* p) {
    const int exponent = (p[0] & 0x7F) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | p[i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

// AIFF, AIFF-C and 8SVX: the frame count and rate of their header, clamped by
// the data the file holds (at least one byte per sample).
Cost formCost(SDL_RWops* stream, Sint64 fileSize) {
    uint8_t kind[4];
    if (!readAt(stream, 8, kind, sizeof kind))
        return {};
    const bool eightBit = std::memcmp(kind, "8SVX", 4) == 0;
    uint64_t frames = UINT64_MAX;
    uint16_t channels = 1;
    uint16_t bits = 8;
    double rate = 0.0;
    bool haveHeader = false;
    bool haveData = false;
    uint64_t dataBytes = 0;
    for (Sint64 at = 12; at + 8 <= fileSize && !(haveHeader && haveData);) {
        uint8_t header[8];
        if (!readAt(stream, at, header, sizeof header))
            break;
        const uint32_t length = readBE32(header + 4);
        const uint64_t present = std::min<uint64_t>(length, static_cast<uint64_t>(fileSize - at - 8));
        if (!eightBit && std::memcmp(header, "COMM", 4) == 0 && present >= 18) {
            uint8_t comm[18];
            if (!readAt(stream, at + 8, comm, sizeof comm))
                break;
            channels = std::max<uint16_t>(1, readBE16(comm));
            frames = readBE32(comm + 2);
            bits = readBE16(comm + 6);
            rate = extendedToDouble(comm + 8);
            haveHeader = true;
        } else if (eightBit && std::memcmp(header, "VHDR", 4) == 0 && present >= 14) {
            uint8_t vhdr[14];
            if (!readAt(stream, at + 8, vhdr, sizeof vhdr))
                break;
            rate = readBE16(vhdr + 12);
            haveHeader = true;
        } else if (std::memcmp(header, eightBit ? "BODY" : "SSND", 4) == 0) {
            dataBytes = present;
            haveData = true;
        }
        at += 8 + static_cast<Sint64>(length) + (length & 1);
    }
    if (!haveHeader || !haveData)
        return {};
    frames = std::min(frames, dataBytes / channels);
    const uint64_t heldPerSample = bits > 16 ? 4 : 2;
    return decodedCost(frames, rate, frames * channels * heldPerSample);
}

// Creative VOC: every sound and silence block counted at one byte per frame
// and at the lowest rate any block names, as the loader plays all of them at
// the rate of the first.
Cost vocCost(SDL_RWops* stream, Sint64 fileSize) {
    uint8_t header[2];
    if (!readAt(stream, 20, header, sizeof header))
        return {};
    uint64_t frames = 0;
    double rate = -1.0;
    auto lowest = [&rate](double blockRate) {
        if (rate < 0.0 || blockRate < rate)
            rate = blockRate;
    };
    for (Sint64 at = readLE16(header); at + 4 <= fileSize;) {
        uint8_t block[16] = {};
        if (!readAt(stream, at, block, 4) || block[0] == 0)
            break;
        const uint32_t length = block[1] | block[2] << 8 | block[3] << 16;
        const uint64_t present = std::min<uint64_t>(length, static_cast<uint64_t>(fileSize - at - 4));
        SDL_RWread(stream, block + 4, 1, std::min<size_t>(12, present));
        switch (block[0]) {
        case 1: // sound data: time constant, packing, samples
            lowest(1000000.0 / (256 - block[4]));
            frames += present;
            break;
        case 2: // more samples
            frames += present;
            break;
        case 3: // silence: frame count - 1, time constant
            frames += readLE16(block + 4) + 1u;
            lowest(1000000.0 / (256 - block[6]));
            break;
        case 8: // extended: time constant of rate times channels, packing, stereo
            lowest(256000000.0 / (65536 - readLE16(block + 4)) / (block[7] ? 2 : 1));
            break;
        case 9: // sound data of a given rate
            lowest(readLE32(block + 4));
            frames += present;
            break;
        default:
            break;
        }
        at += 4 + static_cast<Sint64>(length);
    }
    return decodedCost(frames, rate, frames * 2);
}

// A Standard MIDI File: its length is the time of its last event, under the
// tempo changes of every track; the synthesiser's notes then ring out for a
// few seconds more, allowed for generously.
constexpr double MIDI_RING_OUT_SECONDS = 60.0;

// Reads a variable-length quantity; false past the end.
bool readVarLen(const std::vector<uint8_t>& data, size_t& at, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= data.size())
            return false;
        const uint8_t byte = data[at++];
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return true;
}

Cost midiCost(SDL_RWops* stream, Sint64 fileSize) {
    // The whole file is at most MAX_WHOLE_READ_BYTES, as the synthesiser reads it too.
    std::vector<uint8_t> data(static_cast<size_t>(fileSize));
    if (!readAt(stream, 0, data.data(), data.size()) || data.size() < 14)
        return {};
    const uint16_t division = readBE16(&data[12]);
    uint64_t lastTick = 0;
    std::vector<std::pair<uint64_t, uint32_t>> tempos; // tick, microseconds per quarter note
    for (size_t at = 8 + static_cast<size_t>(readBE32(&data[4])); at + 8 <= data.size();) {
        const size_t length = std::min<size_t>(readBE32(&data[at + 4]), data.size() - at - 8);
        const bool track = std::memcmp(&data[at], "MTrk", 4) == 0;
        const size_t end = at + 8 + length;
        uint64_t tick = 0;
        uint8_t status = 0;
        for (size_t i = at + 8; track && i < end;) {
            uint32_t delta = 0;
            if (!readVarLen(data, i, delta) || i >= end)
                break;
            tick += delta;
            // Channel messages may leave out a repeated status byte; the others carry their own.
            uint8_t event = status;
            if (data[i] & 0x80) {
                event = data[i++];
                if (event < 0xF0)
                    status = event;
            }
            if (event == 0xFF) {
                uint32_t size = 0;
                if (i >= end)
                    break;
                const uint8_t type = data[i++];
                if (!readVarLen(data, i, size) || size > end - i)
                    break;
                if (type == 0x51 && size >= 3)
                    tempos.emplace_back(tick, data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
                i += size;
            } else if (event == 0xF0 || event == 0xF7) {
                uint32_t size = 0;
                if (!readVarLen(data, i, size) || size > end - i)
                    break;
                i += size;
            } else if (event >= 0x80) {
                const uint8_t kind = event & 0xF0;
                i += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            } else {
                break; // data without a status: the rest of the track is unreadable
            }
            lastTick = std::max(lastTick, tick);
        }
        at = end;
    }
    double seconds = 0.0;
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        seconds = static_cast<double>(lastTick) / std::max(1, framesPerSecond * ticksPerFrame);
    } else {
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        uint64_t tick = 0;
        double tempo = 500000.0;
        for (const auto& change : tempos) {
            if (change.first >= lastTick)
                break;
            seconds += static_cast<double>(change.first - tick) * tempo;
            tick = change.first;
            tempo = change.second;
        }
        seconds += static_cast<double>(lastTick - tick) * tempo;
        seconds /= 1e6 * std::max<uint16_t>(1, division);
    }
    seconds += MIDI_RING_OUT_SECONDS;
    Cost cost;
    cost.known = true;
    const double bytes = seconds * static_cast<double>(outputBytesPerSecond());
    cost.bytes = bytes >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(bytes);
    return cost;
}

// The seconds of MPEG audio in the stream, counted frame by frame as a decoder
// finds them (skipping what is no frame header): neither a Xing header nor the
// first frame's bit rate tells the length of a stream whose later frames
// differ, and at 8 kbit/s a byte decodes into 176.
double mpegSeconds(SDL_RWops* stream, Sint64 fileSize) {
    static const int BITRATES[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static const int RATES[3] = {44100, 48000, 32000};
    std::vector<uint8_t> window(1 << 16);
    Sint64 windowStart = 0;
    size_t windowSize = 0;
    auto bytesAt = [&](Sint64 at) -> const uint8_t* {
        if (at < windowStart || at + 4 > windowStart + static_cast<Sint64>(windowSize)) {
            windowStart = at;
            windowSize = 0;
            if (SDL_RWseek(stream, at, RW_SEEK_SET) == at)
                windowSize = SDL_RWread(stream, window.data(), 1, window.size());
            if (windowSize < 4)
                return nullptr;
        }
        return window.data() + (at - windowStart);
    };
    double seconds = 0.0;
    for (Sint64 at = 0; at + 4 <= fileSize;) {
        const uint8_t* h = bytesAt(at);
        if (!h)
            break;
        const int version = (h[1] >> 3) & 3; // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
        const int layer = 4 - ((h[1] >> 1) & 3); // 1 to 3
        const int bitrateIndex = h[2] >> 4;
        const int rateIndex = (h[2] >> 2) & 3;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitrateIndex == 0 ||
            bitrateIndex == 15 || rateIndex == 3) {
            ++at;
            continue;
        }
        const bool mpeg1 = version == 3;
        const int bitrate = BITRATES[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
        const int rate = RATES[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int padding = (h[2] >> 1) & 1;
        int samples = 0;
        Sint64 length = 0;
        if (layer == 1) {
            samples = 384;
            length = (12 * bitrate / rate + padding) * 4;
        } else {
            samples = (layer == 3 && !mpeg1) ? 576 : 1152;
            length = samples / 8 * bitrate / rate + padding;
        }
        seconds += static_cast<double>(samples) / rate;
        at += std::max<Sint64>(length, 1);
    }
    return seconds;
}

// The mixer decodes every other sample through its music decoders, straight
// into the output format; their own length is the one that can be told.
Cost streamCost(SDL_RWops* stream, Sint64 fileSize) {
    Mix_Music* probe = Mix_LoadMUS_RW(stream, SDL_FALSE);
    if (!probe)
        return {};
    double seconds = Mix_MusicDuration(probe);
    const bool mpeg = Mix_GetMusicType(probe) == MUS_MP3;
    Mix_FreeMusic(probe);
    if (seconds < 0.0)
        return {};
    if (mpeg)
        seconds = std::max(seconds, mpegSeconds(stream, fileSize));
    Cost cost;
    cost.known = true;
    const double bytes = seconds * static_cast<double>(outputBytesPerSecond());
    cost.bytes = bytes >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(bytes);
    return cost;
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

// True when the sample's decoded size can be told and is within
// MAX_DECODED_SAMPLE_BYTES; else false with the reason as SDL's error. The
// stream is rewound.
bool decodesWithinBound(SDL_RWops* stream, const std::string& name) {
    const Sint64 fileSize = SDL_RWsize(stream);
    uint8_t magic[4] = {};
    if (fileSize < 0 || !readAt(stream, 0, magic, sizeof magic)) {
        SDL_RWseek(stream, 0, RW_SEEK_SET);
        return true; // nothing to decode: the loader says why
    }
    Cost cost;
    if (std::memcmp(magic, "RIFF", 4) == 0)
        cost = waveCost(stream, fileSize, 12);
    else if (std::memcmp(magic, "WAVE", 4) == 0)
        cost = waveCost(stream, fileSize, 4);
    else if (std::memcmp(magic, "FORM", 4) == 0)
        cost = formCost(stream, fileSize);
    else if (std::memcmp(magic, "Crea", 4) == 0)
        cost = vocCost(stream, fileSize);
    else {
        SDL_RWseek(stream, 0, RW_SEEK_SET);
        if (!fitsWholeRead(stream, name))
            return false;
        cost = std::memcmp(magic, "MThd", 4) == 0 ? midiCost(stream, fileSize) : streamCost(stream, fileSize);
    }
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (!cost.known) {
        SDL_SetError("The decoded size of %s cannot be told", name.c_str());
        return false;
    }
    if (cost.bytes > MAX_DECODED_SAMPLE_BYTES) {
        SDL_SetError("%s would take %llu bytes decoded, more than %llu", name.c_str(),
                     static_cast<unsigned long long>(cost.bytes),
                     static_cast<unsigned long long>(MAX_DECODED_SAMPLE_BYTES));
        return false;
    }
    return true;
}

} // namespace Sound
} // namespace Engine
