/*
 * Builds sound files for the loader tests: square-wave WAV in several encodings, VOC, a one-sample
 * MOD and XM, a one-note MIDI, and files written through libsndfile and libFLAC. Further helpers
 * reshape existing files: Ogg page layouts, FLAC metadata blocks, the first MPEG frame, and ID3
 * tags of each major version. Ogg rewriting parses a file into OggPage records with oggPages,
 * regroups them with oggPackets and paginate, and writes them back with oggPageBytes, which sets
 * the sequence and recomputes each checksum. loadOnce decodes a path through the engine's bounded
 * decoder.
 */
#include "SoundFiles.h"

#include "engine/io/filesystem.h"
#include "engine/sound/sampleCost.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <FLAC/stream_encoder.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace SoundFiles {

namespace {

// One sample of the square wave in the encoding of the tag and bits.
std::string sampleBytes(bool high, uint16_t bits, uint16_t tag) {
    if (tag == 6 || tag == 7) // A-law and mu-law codes of small values
        return std::string(1, static_cast<char>(high ? 0xD5 : 0x55));
    // Tag 3 is float: 32 bits store the float ±0.03 and any other width stores it as a double.
    if (tag == 3) {
        const float f = high ? 0.03f : -0.03f;
        const double d = f;
        std::string out(bits / 8, '\0');
        if (bits == 32)
            std::memcpy(out.data(), &f, 4);
        else
            std::memcpy(out.data(), &d, 8);
        return out;
    }
    // 8-bit PCM is unsigned, so the wave sits either side of the 0x80 midpoint.
    if (bits == 8)
        return std::string(1, static_cast<char>(high ? 0x88 : 0x78));
    const int32_t value = high ? 1000 : -1000;
    // Shifting by bits - 16 keeps the same level at every width. At 24 bits, -1000 (0xFFFFFC18)
    // becomes 0xFFFC1800, and the loop emits its low three bytes 0x00, 0x18, 0xFC, lowest first.
    const uint32_t scaled = static_cast<uint32_t>(value) << (bits - 16);
    std::string out;
    for (int i = 0; i < bits / 8; ++i)
        out += static_cast<char>(scaled >> (8 * i));
    return out;
}

std::string wavHeader(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag, uint32_t dataBytes,
                      uint32_t riffBytes) {
    // Bytes per frame: 2 channels of 16 bits give 4.
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    // The fmt chunk is 16 bytes for PCM (tag 1) and 18 otherwise, the extra two being the zero
    // extension size added below.
    std::string fmt = "fmt " + le32(tag == 1 ? 16 : 18) + le16(tag) + le16(channels) + le32(rate) +
                      le32(rate * block) + le16(block) + le16(bits);
    if (tag != 1)
        fmt += le16(0);
    // Non-PCM encodings carry a fact chunk with the frame count.
    std::string fact = tag == 1 ? "" : "fact" + le32(4) + le32(block ? dataBytes / block : 0);
    // A riffBytes of 0 means the size is computed: "WAVE" (4) + chunks + data header (8) + data.
    // For PCM the fmt chunk takes 24 bytes, giving 36 + dataBytes.
    const uint32_t riff = riffBytes ? riffBytes : static_cast<uint32_t>(4 + fmt.size() + fact.size() + 8 + dataBytes);
    return "RIFF" + le32(riff) + "WAVE" + fmt + fact + "data" + le32(dataBytes);
}

} // namespace

std::string wav(uint32_t frames, uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag) {
    std::string high, low;
    for (uint16_t c = 0; c < channels; ++c) {
        high += sampleBytes(true, bits, tag);
        low += sampleBytes(false, bits, tag);
    }
    std::string data;
    data.reserve(static_cast<size_t>(frames) * high.size());
    for (uint32_t i = 0; i < frames; ++i)
        data += (i / 50) % 2 ? high : low;
    return wavHeader(rate, channels, bits, tag, static_cast<uint32_t>(data.size()), 0) + data;
}

std::string pipedWav(uint32_t frames, uint32_t placeholder) {
    std::string bytes = wav(frames);
    // In a header with no fact chunk, offsets 4 and 40 hold the RIFF size and the data size, so
    // both take the placeholder.
    std::memcpy(bytes.data() + 4, le32(placeholder).data(), 4);
    std::memcpy(bytes.data() + 40, le32(placeholder).data(), 4);
    return bytes;
}

void sparseWav(const std::string& path, uint32_t frames, uint32_t rate, uint16_t channels, uint16_t bits) {
    const uint32_t dataBytes = frames * channels * (bits / 8);
    {
        std::ofstream out(path, std::ios::binary);
        out << wavHeader(rate, channels, bits, 1, dataBytes, 0);
    }
    // Extending the file with resize_file adds zeros without writing them, so the file system may
    // keep them as a hole. 44 is the size of a PCM header.
    std::filesystem::resize_file(path, 44 + static_cast<uint64_t>(dataBytes));
}

std::string voc16(uint32_t frames, uint32_t rate) {
    // Two bytes per frame, all zero: 16-bit silence.
    return vocOf(std::string(static_cast<size_t>(frames) * 2, '\0'), rate);
}

std::string vocOf(const std::string& pcm, uint32_t rate) {
    const uint16_t version = 0x0114;
    std::string out = std::string("Creative Voice File\x1A") + le16(26) + le16(version) +
                      le16(static_cast<uint16_t>(~version + 0x1234));
    const size_t BLOCK = 8 << 20;
    // The first block tells the rate, 16 bits, one channel and PCM; the next ones continue it.
    for (size_t at = 0; at < pcm.size(); at += BLOCK) {
        const bool first = at == 0;
        const size_t bytes = std::min(pcm.size() - at, BLOCK);
        // The first block's extra 12 bytes are rate (4), bits (1), channels (1), codec (2) and 4
        // reserved bytes.
        const uint32_t length = static_cast<uint32_t>(bytes + (first ? 12 : 0));
        out += static_cast<char>(first ? 9 : 2);
        out += le32(length).substr(0, 3);
        if (first)
            out += le32(rate) + '\x10' + '\x01' + le16(4) + std::string(4, '\0');
        out.append(pcm, at, bytes);
    }
    // A closing zero byte ends the block list.
    return out + '\0';
}

namespace {

constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
// A period of 428 is C-3 for the ProTracker player: 8287 Hz from a sample.
constexpr uint16_t PERIOD_C3 = 428;

std::string squareSample(size_t bytes) {
    std::string sample;
    for (size_t i = 0; i < bytes; ++i)
        sample += static_cast<char>((i / 16) % 2 ? 40 : -40);
    return sample;
}

} // namespace

// Layout: a 20-byte title and 31 sample headers of 30 bytes each. Then come the song length, a
// byte of 0x7F, the 128-entry order table and the "M.K." tag, followed by 1024-byte patterns (64
// rows × 4 channels × 4 bytes) and finally the sample data.
std::string mod(int patterns) {
    const std::string sample = squareSample(4000);
    std::string out(20, '\0');
    std::memcpy(out.data(), "vexmora test", 12);
    for (int i = 0; i < 31; ++i) {
        std::string header(22, '\0');
        if (i == 0)
            header += be16(static_cast<uint16_t>(sample.size() / 2)) + '\0' + '\x40' + be16(0) + be16(1);
        else
            header += be16(0) + '\0' + '\0' + be16(0) + be16(1);
        out += header;
    }
    out += static_cast<char>(patterns);
    out += '\x7F';
    std::string order(128, '\0');
    for (int i = 0; i < patterns; ++i)
        order[i] = static_cast<char>(i);
    out += order + "M.K.";
    for (int p = 0; p < patterns; ++p) {
        std::string pattern(ROWS * CHANNELS * 4, '\0');
        // Sample 1 at C-3 on the first row of the first channel.
        pattern[0] = static_cast<char>(PERIOD_C3 >> 8);
        pattern[1] = static_cast<char>(PERIOD_C3 & 0xFF);
        // The high nibble of a cell's third byte is the low nibble of the sample number, giving
        // sample 1 with no effect.
        pattern[2] = '\x10';
        out += pattern;
    }
    return out + sample;
}

std::string loopingMod() {
    std::string out = mod(1);
    // The effect of the first channel on the last row: position jump to order 0.
    const size_t patternAt = 20 + 31 * 30 + 2 + 128 + 4;
    const size_t cell = patternAt + (ROWS - 1) * CHANNELS * 4;
    out[cell + 2] = '\x0B';
    out[cell + 3] = '\0';
    return out;
}

std::string xm(int patterns) {
    std::string out = "Extended Module: ";
    std::string name(20, '\0');
    std::memcpy(name.data(), "vexmora test", 12);
    out += name + '\x1A';
    std::string tracker(20, ' ');
    out += tracker + le16(0x0104);
    std::string order(256, '\0');
    for (int i = 0; i < patterns; ++i)
        order[i] = static_cast<char>(i);
    // After the header size 276 come the song length, restart position 0, channel count, pattern
    // count, one instrument, the flags, default tempo 6 and BPM 125, then the 256-entry order
    // table.
    out += le32(276) + le16(static_cast<uint16_t>(patterns)) + le16(0) + le16(CHANNELS) +
           le16(static_cast<uint16_t>(patterns)) + le16(1) + le16(1) + le16(6) + le16(125) + order;
    for (int p = 0; p < patterns; ++p) {
        // Packed: C-4 of instrument 1 on the first row, every other note empty.
        std::string data = std::string{'\x31', '\x01', '\0', '\0', '\0'} + std::string(ROWS * CHANNELS - 1, '\x80');
        // Each pattern header is 9 bytes: its length, packing type 0, the row count and the packed
        // data size.
        out += le32(9) + '\0' + le16(ROWS) + le16(static_cast<uint16_t>(data.size())) + data;
    }
    const std::string sample = squareSample(4000);
    // The instrument header is 263 bytes with one sample and a 40-byte sample header; the resize
    // zero-fills the fields not set here.
    std::string instrument = le32(263) + std::string(22, '\0') + '\0' + le16(1) + le32(40);
    instrument.resize(263, '\0');
    out += instrument;
    // The sample header is length, loop start, loop length, volume, finetune, type, panning 0x80,
    // relative note, a reserved byte and a 22-byte name: 40 bytes in all.
    out += le32(static_cast<uint32_t>(sample.size())) + le32(0) + le32(0) + '\x40' + '\0' + '\0' + '\x80' + '\0' +
           '\0' + std::string(22, '\0');
    // Sample data is stored as deltas.
    std::string deltas;
    char previous = 0;
    for (char c : sample) {
        // Each byte stores its change from the one before, wrapping in char: going from 40 to -40
        // stores -80.
        deltas += static_cast<char>(c - previous);
        previous = c;
    }
    return out + deltas;
}

namespace {

std::string varLen(uint32_t value) {
    // A variable-length quantity: seven bits per byte, most significant first, with the high bit
    // set on every byte but the last. 200 becomes 0x81 0x48.
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7)
        out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

} // namespace

std::string midi(uint32_t ticks) {
    // Note on, C-4 held for the ticks, note off, end of track.
    const std::string events = std::string{'\0', '\x90', '\x3C', '\x40'} + varLen(ticks) +
                               std::string{'\x80', '\x3C', '\x40', '\0', '\xFF', '\x2F', '\0'};
    // Format 0, one track, 96 ticks per quarter note.
    return "MThd" + be32(6) + be16(0) + be16(1) + be16(96) + "MTrk" + be32(static_cast<uint32_t>(events.size())) +
           events;
}

namespace {

bool writeSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds, bool noise,
                  double compression, float amplitude = 0.25f, bool tagged = false) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    if (tagged) {
        sf_set_string(file, SF_STR_TITLE, "Shot");
        sf_set_string(file, SF_STR_ARTIST, "vexmora");
        sf_set_string(file, SF_STR_ALBUM, "Sounds of a crash");
        sf_set_string(file, SF_STR_COPYRIGHT, "none");
        sf_set_string(file, SF_STR_COMMENT, "made at test time");
    }
    // A negative compression leaves libsndfile's bitrate settings untouched; the MP3 writer passes
    // a real level.
    if (compression >= 0.0) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
    }
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-0.9f, 0.9f);
    const sf_count_t frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> block(4096 * static_cast<size_t>(channels));
    sf_count_t written = 0;
    bool ok = true;
    // Frames are written 4096 at a time; a short write stops the loop, and the result needs both a
    // whole write and a successful close.
    while (ok && written < frames) {
        const sf_count_t count = std::min<sf_count_t>(4096, frames - written);
        for (sf_count_t i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                block[static_cast<size_t>(i * channels + c)] =
                    noise ? spread(random)
                          : amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(written + i) / rate));
        ok = sf_writef_float(file, block.data(), count) == count;
        written += count;
    }
    return sf_close(file) == 0 && ok;
}

size_t id3Length(const std::string& bytes) {
    // No tag gives 0. Otherwise the size is four 7-bit groups plus the 10-byte header: bytes 0, 0,
    // 2, 1 give 257 + 10 = 267.
    if (bytes.compare(0, 3, "ID3") != 0 || bytes.size() < 10)
        return 0;
    auto b = [&bytes](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    return 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
}

} // namespace

bool writeWithSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds,
                      bool noise) {
    return writeSndfile(path, format, rate, channels, seconds, noise, -1.0);
}

bool writeTaggedWithSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds) {
    return writeSndfile(path, format, rate, channels, seconds, false, -1.0, 0.25f, true);
}

bool writeSilenceWithSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds) {
    return writeSndfile(path, format, rate, channels, seconds, false, -1.0, 0.0f);
}

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The Ogg page checksum: CRC-32 of polynomial 0x04C11DB7, unreflected, from 0,
// a byte at a time, as pages of a 150 MiB packet are checksummed too.
uint32_t oggCrc(const std::string& page) {
    // Built once for all calls; each entry is its index shifted through eight steps of the
    // polynomial.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> entries(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entries[i] = crc;
        }
        return entries;
    }();
    uint32_t crc = 0;
    for (char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<uint8_t>(c)) & 0xFF];
    return crc;
}

// One parsed page. lacing holds the segment table, body the bytes it measures, and sequence the
// number read from the file, which oggPageBytes may replace.
struct OggPage {
    uint8_t flags;
    uint64_t granule;
    uint32_t serial;
    std::string lacing;
    std::string body;
    uint32_t sequence = 0;
};

// The pages of an Ogg file; empty when it is none.
std::vector<OggPage> oggPages(const std::string& bytes) {
    // Stops at the first place that does not start with "OggS", giving no pages at all; fewer than
    // 27 trailing bytes are ignored. Checksums are not checked.
    std::vector<OggPage> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        if (bytes.compare(at, 4, "OggS") != 0)
            return {};
        OggPage page;
        page.flags = static_cast<uint8_t>(bytes[at + 5]);
        std::memcpy(&page.granule, bytes.data() + at + 6, 8);
        std::memcpy(&page.serial, bytes.data() + at + 14, 4);
        std::memcpy(&page.sequence, bytes.data() + at + 18, 4);
        page.lacing = bytes.substr(at + 27, static_cast<uint8_t>(bytes[at + 26]));
        size_t length = 0;
        for (char c : page.lacing)
            length += static_cast<uint8_t>(c);
        page.body = bytes.substr(at + 27 + page.lacing.size(), length);
        at += 27 + page.lacing.size() + length;
        pages.push_back(page);
    }
    return pages;
}

std::string oggPageBytes(const OggPage& page, uint32_t sequence) {
    std::string header = "OggS";
    header += '\0';
    header += static_cast<char>(page.flags);
    for (int i = 0; i < 8; ++i)
        header += static_cast<char>(page.granule >> (8 * i));
    // The checksum field is written as zero so that it can be computed over the whole page before
    // being replaced at offset 22.
    header += le32(page.serial) + le32(sequence) + le32(0);
    header += static_cast<char>(page.lacing.size());
    std::string bytes = header + page.lacing + page.body;
    bytes.replace(22, 4, le32(oggCrc(bytes)));
    return bytes;
}

// The packets of a stream's pages, each whole.
std::vector<std::string> oggPackets(const std::vector<OggPage>& pages) {
    // A lacing value below 255 ends a packet and opens the next entry.
    std::vector<std::string> packets(1);
    for (const OggPage& page : pages) {
        size_t at = 0;
        for (char c : page.lacing) {
            const size_t length = static_cast<uint8_t>(c);
            packets.back() += page.body.substr(at, length);
            at += length;
            if (length < 255)
                packets.emplace_back();
        }
    }
    // Drops the last entry, which is empty when the final page ends a packet, or holds the part of
    // a packet these pages do not end.
    packets.pop_back();
    return packets;
}

// Pages for one packet, which starts a page; the last one ends the packet.
void paginate(const std::string& packet, uint32_t serial, std::vector<OggPage>& pages) {
    // A packet needs size / 255 + 1 segments. 600 bytes give 255, 255, 90, and 510 bytes give 255,
    // 255, 0, because a packet that is an exact multiple of 255 still needs a final short value.
    const size_t segments = packet.size() / 255 + 1;
    for (size_t first = 0; first < segments; first += 255) {
        // A page holds at most 255 segments. Every page after the first is flagged as continuing
        // the packet. The granule is all ones, meaning no packet ends on the page, except on the
        // last page, where it is set to 0.
        OggPage page{static_cast<uint8_t>(first == 0 ? 0 : 1), ~0ull, serial, "", "", 0};
        const size_t last = std::min(segments, first + 255);
        for (size_t i = first; i < last; ++i)
            page.lacing += static_cast<char>(i + 1 < segments ? 255 : packet.size() % 255);
        page.body = packet.substr(first * 255, std::min(packet.size() - first * 255, (last - first) * 255));
        if (last == segments)
            page.granule = 0;
        pages.push_back(page);
    }
}

} // namespace

bool writeOggFlac(const std::string& path, uint32_t rate, int channels, double seconds) {
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder)
        return false;
    FLAC__stream_encoder_set_channels(encoder, static_cast<uint32_t>(channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    // The encoder writes Ogg-wrapped FLAC directly to the path.
    bool ok = FLAC__stream_encoder_init_ogg_file(encoder, path.c_str(), nullptr, nullptr) ==
              FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<FLAC__int32> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<FLAC__int32>(8000 * std::sin(static_cast<double>(i / channels) * 0.05));
    ok = ok && FLAC__stream_encoder_process_interleaved(encoder, samples.data(), static_cast<uint32_t>(frames));
    // Finish runs even when an earlier step failed, and the encoder is always deleted.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

bool clearFlacLength(const std::string& path) {
    std::string bytes = readAll(path);
    // The stream info block follows the marker and its block header; its
    // 36-bit sample count ends at byte 26.
    if (bytes.size() < 42 || bytes.compare(0, 4, "fLaC") != 0 || (bytes[4] & 0x7F) != 0)
        return false;
    // The 36-bit total sample count is the low 4 bits of byte 21 and all of bytes 22 to 25; zero
    // means the length is unknown.
    bytes[21] = static_cast<char>(bytes[21] & 0xF0);
    for (size_t i = 22; i < 26; ++i)
        bytes[i] = '\0';
    writeAll(path, bytes);
    return true;
}

bool setLastOggGranule(const std::string& path, uint64_t granule) {
    std::string bytes = readAll(path);
    // The last "OggS" is taken as the last page only if its measured length reaches exactly to the
    // end of the file.
    const size_t at = bytes.rfind("OggS");
    if (at == std::string::npos || at + 27 > bytes.size())
        return false;
    const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i)
        length += static_cast<uint8_t>(bytes[at + 27 + i]);
    if (at + length != bytes.size())
        return false;
    for (int i = 0; i < 8; ++i)
        bytes[at + 6 + i] = static_cast<char>(granule >> (8 * i));
    bytes.replace(at + 22, 4, le32(0));
    // The checksum is computed with its own field at zero, as the format requires.
    bytes.replace(at + 22, 4, le32(oggCrc(bytes.substr(at, length))));
    writeAll(path, bytes);
    return true;
}

std::string withOneComment(const std::string& ogg, size_t commentBytes) {
    const std::vector<OggPage> pages = oggPages(ogg);
    const bool opus = !pages.empty() && pages[0].body.compare(0, 8, "OpusHead") == 0;
    // The identification header has a page of its own; the comment header
    // (and Vorbis's setup header) end the pages after it.
    const int headerPackets = opus ? 1 : 2;
    size_t headerPages = 1;
    // Counts pages from index 1 until the needed packets have ended. When Vorbis puts both its
    // comment and setup header on page 1, headerPages stops at 2.
    for (int packetsEnded = 0; headerPages < pages.size() && packetsEnded < headerPackets; ++headerPages)
        for (char c : pages[headerPages].lacing)
            packetsEnded += static_cast<uint8_t>(c) < 255;
    const std::vector<std::string> headers =
        oggPackets(std::vector<OggPage>(pages.begin() + 1, pages.begin() + static_cast<long>(headerPages)));
    if (pages.empty() || headers.size() != static_cast<size_t>(headerPackets) ||
        (!opus && headers[0].compare(0, 7, "\x03vorbis") != 0))
        return "";
    const std::string vendor = "vexmora";
    std::string comment = "COMMENT=";
    // A commentBytes below 8 cuts "COMMENT=" itself short.
    comment.resize(commentBytes, 'a');
    const std::string fields = le32(static_cast<uint32_t>(vendor.size())) + vendor + le32(1) +
                               le32(static_cast<uint32_t>(comment.size())) + comment;
    // A Vorbis comment header ends with a framing byte of 1.
    const std::string packet = opus ? "OpusTags" + fields : "\x03vorbis" + fields + '\x01';
    std::vector<OggPage> out = {pages[0]};
    paginate(packet, pages[0].serial, out);
    if (!opus)
        paginate(headers[1], pages[0].serial, out);
    out.insert(out.end(), pages.begin() + static_cast<long>(headerPages), pages.end());
    std::string bytes;
    for (size_t i = 0; i < out.size(); ++i)
        bytes += oggPageBytes(out[i], static_cast<uint32_t>(i));
    return bytes;
}

// The bytes the Ogg page at `at` takes; 0 where no page starts there.
size_t oggPageLength(const std::string& bytes, size_t at) {
    // 0 both when no page starts there and when its segment table runs past the end.
    if (at + 27 > bytes.size() || bytes.compare(at, 4, "OggS") != 0)
        return 0;
    const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    if (at + 27 + segments > bytes.size())
        return 0;
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += static_cast<uint8_t>(bytes[at + 27 + i]);
    return length;
}

std::string behindAnotherStream(const std::string& ogg) {
    const size_t first = oggPageLength(ogg, 0);
    const size_t second = first == 0 ? 0 : oggPageLength(ogg, first);
    // At least two pages, and something after them, are needed.
    if (second == 0 || first + second >= ogg.size())
        return "";
    // A Skeleton-like track: its first page, marked first, then one page in
    // the middle of the decoded stream's comment header. The decoded
    // stream's own pages stay byte for byte as they were.
    uint32_t serial = 0;
    std::memcpy(&serial, ogg.data() + 14, 4);
    const uint32_t other = serial + 1;
    // Flag 2 marks the first page of the other stream; its one lacing value, 0x40, measures the
    // 64-byte body.
    const OggPage head{2, 0, other, std::string(1, '\x40'), "fishead" + std::string(57, '\0'), 0};
    const OggPage more{0, 0, other, std::string(1, '\x10'), std::string(16, '\x01'), 1};
    std::string bytes = oggPageBytes(head, head.sequence);
    bytes.reserve(ogg.size() + 256);
    // The other stream's page goes in after the decoded stream's first two pages.
    bytes.append(ogg, 0, first + second);
    bytes += oggPageBytes(more, more.sequence);
    bytes.append(ogg, first + second, std::string::npos);
    return bytes;
}

std::string chainedOgg(const std::string& first, const std::string& second) {
    const std::vector<OggPage> firstPages = oggPages(first);
    const std::vector<OggPage> secondPages = oggPages(second);
    if (firstPages.empty() || secondPages.empty())
        return "";
    std::string bytes = first;
    for (OggPage page : secondPages) {
        // Sharing a serial with the first link would merge the two streams, so the serial is
        // flipped; sequence numbers are kept.
        if (page.serial == firstPages[0].serial)
            page.serial = ~page.serial;
        bytes += oggPageBytes(page, page.sequence);
    }
    return bytes;
}

std::string withForgedLastPage(const std::string& ogg) {
    const std::vector<OggPage> pages = oggPages(ogg);
    // The forged header goes 40 bytes from the end of the body, so the body needs room for it.
    if (pages.empty() || pages.back().body.size() < 64)
        return "";
    // 27 bytes that read as a page of no segments, inside the last page's
    // body and ending before it; the last page's own checksum is made anew.
    OggPage last = pages.back();
    // "OggS", version, flags, zero granule, the last page's serial, the next sequence number, a
    // checksum field and a segment count of 0: 27 bytes, ending 13 bytes before the body ends.
    const std::string forged = "OggS" + std::string(1, '\0') + '\0' + std::string(8, '\0') + le32(last.serial) +
                               le32(last.sequence + 1) + le32(0x12345678) + '\0';
    last.body.replace(last.body.size() - 40, forged.size(), forged);
    std::string bytes;
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        bytes += oggPageBytes(pages[i], pages[i].sequence);
    return bytes + oggPageBytes(last, last.sequence);
}

std::string withPageInLastPacket(const std::string& ogg) {
    const std::vector<OggPage> pages = oggPages(ogg);
    if (pages.empty())
        return "";
    OggPage last = pages.back();
    std::string forged = "OggS" + std::string(1, '\0') + '\0' + std::string(8, '\0') + le32(last.serial) +
                         le32(last.sequence + 1) + le32(0) + '\0';
    // Unlike withForgedLastPage, this embedded page carries a checksum computed over itself.
    forged.replace(22, 4, le32(oggCrc(forged)));
    // The last packet's lacing values, from the first after the one ending the packet before it.
    size_t first = last.lacing.size() - 1;
    // Walks back over 255 values to where the last packet starts. For a lacing of ..., 30, 255,
    // 100, first lands on the 255.
    while (first > 0 && static_cast<uint8_t>(last.lacing[first - 1]) == 255)
        --first;
    size_t length = forged.size() + 13;
    for (size_t i = first; i < last.lacing.size(); ++i)
        length += static_cast<uint8_t>(last.lacing[i]);
    last.lacing = last.lacing.substr(0, first) + std::string(length / 255, '\xFF') + static_cast<char>(length % 255);
    // A page cannot hold more than 255 lacing values.
    if (last.lacing.size() > 255)
        return "";
    last.body += forged + std::string(13, '\0');
    std::string bytes;
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        bytes += oggPageBytes(pages[i], pages[i].sequence);
    return bytes + oggPageBytes(last, last.sequence);
}

bool damageOgg(const std::string& path, size_t zerosAfterFirstPage, uint64_t holeBeforeLastPage) {
    const std::vector<OggPage> pages = oggPages(readAll(path));
    if (pages.size() < 3)
        return false;
    // Zeros follow the first page, and the middle pages are written back with fresh checksums.
    std::string head = oggPageBytes(pages[0], pages[0].sequence) + std::string(zerosAfterFirstPage, '\0');
    for (size_t i = 1; i + 1 < pages.size(); ++i)
        head += oggPageBytes(pages[i], pages[i].sequence);
    writeAll(path, head);
    // resize_file extends the file with zeros, and the last page is appended after them.
    std::filesystem::resize_file(path, head.size() + holeBeforeLastPage);
    std::ofstream(path, std::ios::binary | std::ios::app) << oggPageBytes(pages.back(), pages.back().sequence);
    return true;
}

bool padFlac(const std::string& path, size_t paddingBlocks, uint64_t holeAfter) {
    std::string bytes = readAll(path);
    // 42 bytes and a stream info first block are required, as in clearFlacLength.
    if (bytes.size() < 42 || bytes.compare(0, 4, "fLaC") != 0 || (bytes[4] & 0x7F) != 0)
        return false;
    // Empty padding blocks after the stream info; the last block stays last.
    const bool infoLast = bytes[4] & 0x80;
    // The stream info is no longer last. Each padding block has type 1 and length 0, and the last
    // of them takes the last flag only if the stream info had it.
    bytes[4] = static_cast<char>(bytes[4] & 0x7F);
    std::string padding;
    for (size_t i = 0; i < paddingBlocks; ++i)
        padding += std::string{static_cast<char>(infoLast && i + 1 == paddingBlocks ? 0x81 : 0x01), '\0', '\0', '\0'};
    bytes.insert(42, padding);
    writeAll(path, bytes);
    // Zeros are added at the end of the file, after the audio frames.
    std::filesystem::resize_file(path, bytes.size() + holeAfter);
    return true;
}

std::string withEmptyFlacComment(const std::string& flac) {
    // Walks the metadata blocks, each a type byte with the last flag and a 24-bit big-endian
    // length, until it reaches block type 4.
    for (size_t at = 4; flac.compare(0, 4, "fLaC") == 0 && at + 4 <= flac.size();) {
        const uint8_t kind = static_cast<uint8_t>(flac[at]);
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(flac[at + 1])) << 16 |
                              static_cast<size_t>(static_cast<uint8_t>(flac[at + 2])) << 8 |
                              static_cast<uint8_t>(flac[at + 3]);
        if ((kind & 0x7F) != 4) {
            // Reaching the last block with no comment block, or not being FLAC at all, gives an
            // empty result.
            if (kind & 0x80)
                return "";
            at += 4 + length;
            continue;
        }
        // The comment count follows the vendor string; the new comment, a
        // length of 0, goes last.
        std::string body = flac.substr(at + 4, length);
        uint32_t vendor = 0;
        uint32_t count = 0;
        std::memcpy(&vendor, body.data(), 4);
        std::memcpy(&count, body.data() + 4 + vendor, 4);
        // The count is bumped and an empty comment, a 4-byte zero length, is appended; the 24-bit
        // block length is then rewritten from the new size.
        body.replace(4 + vendor, 4, le32(count + 1));
        body += le32(0);
        const std::string header{static_cast<char>(kind), static_cast<char>(body.size() >> 16),
                                 static_cast<char>(body.size() >> 8), static_cast<char>(body.size())};
        return flac.substr(0, at) + header + body + flac.substr(at + 4 + length);
    }
    return "";
}

bool writeConstantMp3(const std::string& path, uint32_t rate, double seconds, double compression) {
    // Mono MPEG layer III of a 440 Hz sine in constant-bitrate mode at the given compression
    // level.
    return writeSndfile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, rate, 1, seconds, false, compression);
}

std::string mpegFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes after any leading ID3v2 tag; a tag size past the end gives an empty string.
    return bytes.substr(std::min(bytes.size(), id3Length(bytes)));
}

std::string withId3v2Tag(const std::string& frames) {
    auto frame = [](const char* id, const std::string& text) {
        // Version 2.3 frame: id, plain 32-bit big-endian size, two flag bytes, then the text,
        // whose first byte is its encoding.
        return std::string(id) + be32(static_cast<uint32_t>(text.size())) + std::string(2, '\0') + text;
    };
    // Latin-1 with a letter past ASCII, UTF-16 with a byte order mark, UTF-8,
    // and UTF-16 without a mark.
    const std::string body = frame("TIT2", std::string("\0Shot \xE9", 7)) +
                             frame("TPE1", std::string("\x01\xFF\xFEv\0e\0x\0", 9)) +
                             frame("TALB", "\x03Sounds of a crash") + frame("TCOP", std::string("\x02\0n\0o", 5));
    const uint32_t size = static_cast<uint32_t>(body.size());
    std::string header = "ID3";
    header += std::string{'\x03', '\0', '\0'};
    // The tag size is synchsafe: four 7-bit groups.
    for (int shift : {21, 14, 7, 0})
        header += static_cast<char>((size >> shift) & 0x7F);
    return header + body + frames;
}

bool stripXingFrame(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = id3Length(bytes);
    if (at + 4 > bytes.size())
        return false;
    const uint8_t* h = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    // A frame starts with eleven set sync bits.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    // MPEG-1 layer III (or MPEG-2 at half the rate); bitrates in kbit/s.
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates1[] = {44100, 48000, 32000, 0};
    const bool version1 = (h[1] & 0x18) == 0x18;
    // Version bits 11 are MPEG-1 at the table's rates, 10 is MPEG-2 at half, and anything else is
    // taken at a quarter.
    const int divisor = version1 ? 1 : ((h[1] & 0x18) == 0x10 ? 2 : 4);
    const int bitrate = (version1 ? mpeg1 : mpeg2)[h[2] >> 4] * 1000;
    const int rate = rates1[(h[2] >> 2) & 3] / divisor;
    if (bitrate == 0 || rate == 0)
        return false;
    // Layer III frame length is 144 × bitrate / rate for MPEG-1 (72 otherwise) plus the padding
    // bit. At 128 kbit/s and 44100 Hz that is 417 bytes, or 418 when padded.
    const size_t length = static_cast<size_t>((version1 ? 144 : 72) * bitrate / rate + ((h[2] >> 1) & 1));
    const std::string frame = bytes.substr(at, length);
    // Only a first frame that carries a "Xing" or "Info" marker is removed.
    if (frame.find("Xing") == std::string::npos && frame.find("Info") == std::string::npos)
        return false;
    bytes.erase(at, length);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

namespace {

// The four 7-bit groups of a 28-bit size, most significant first.
std::string synchsafe(uint32_t value) {
    // 300 becomes 0, 0, 2, 44.
    std::string out;
    for (int shift = 21; shift >= 0; shift -= 7)
        out += static_cast<char>((value >> shift) & 0x7F);
    return out;
}

std::string encoded(Id3Encoding encoding, const std::string& text) {
    // Other encodings put the encoding value as a first byte and keep the text as given.
    if (encoding != UTF16)
        return static_cast<char>(encoding) + text;
    // The mark FF FE means little-endian UTF-16, and each character is followed by a zero byte,
    // which fits ASCII text only.
    std::string out = "\x01\xFF\xFE";
    for (char c : text)
        out += std::string{c, '\0'};
    return out;
}

// Every 0xFF followed by a byte that could start a sync or by a zero, and a
// last 0xFF, gets a zero after it.
std::string unsynchronised(const std::string& body) {
    // FF E0 becomes FF 00 E0, and a trailing FF becomes FF 00.
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        const bool syncLike = i + 1 == body.size() || static_cast<uint8_t>(body[i + 1]) >= 0xE0 || body[i + 1] == '\0';
        if (static_cast<uint8_t>(body[i]) == 0xFF && syncLike)
            out += '\0';
    }
    return out;
}

} // namespace

std::string id3TextFrame(uint8_t major, const std::string& id, Id3Encoding encoding, const std::string& text) {
    const std::string content = encoded(encoding, text);
    const uint32_t size = static_cast<uint32_t>(content.size());
    // Version 2.2 frames have a 3-byte size (the low three bytes of the 32-bit one) and no flag
    // bytes. Version 2.4 uses a synchsafe size, and 2.3 a plain 32-bit one.
    if (major == 2)
        return id + be32(size).substr(1) + content;
    return id + (major == 4 ? synchsafe(size) : be32(size)) + std::string(2, '\0') + content;
}

std::string id3Tag(uint8_t major, uint8_t flags, const std::string& body, size_t padding) {
    // Flag 0x80 unsynchronises the frames only; padding is added afterwards and counts in the tag
    // size.
    const std::string stored = (flags & 0x80 ? unsynchronised(body) : body) + std::string(padding, '\0');
    const std::string header = static_cast<char>(major) + std::string(1, '\0') + static_cast<char>(flags) +
                               synchsafe(static_cast<uint32_t>(stored.size()));
    // Flag 0x10 adds a footer that repeats the header behind "3DI".
    return "ID3" + header + stored + (flags & 0x10 ? "3DI" + header : "");
}

Mix_Chunk* loadOnce(const std::string& path) {
    // Opened with the largest bound; a failed open gives null without decoding.
    SDL_RWops* stream = Engine::IO::openRegularFileStream(path, UINT64_MAX);
    if (!stream)
        return nullptr;
    Mix_Chunk* sample = Engine::Sound::decodeWithinBound(stream, path);
    // The stream is closed here once the decoder returns, whether or not it produced a sample.
    SDL_RWclose(stream);
    return sample;
}

} // namespace SoundFiles
