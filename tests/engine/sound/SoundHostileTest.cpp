// Hostile sound files the mixer's loaders crashed on, wrote past their
// buffers with or leaked: each loads, or is refused with its reason before
// the loader reaches the fault, leaving nothing held. Each loads in a child
// process, so that a crash fails its case and, under the sanitizers, a leak
// fails it at exit.

#include "SoundChild.h"
#include "SoundFiles.h"
#include "engine/io/filesystem.h"
#include "engine/sound/DecodeBudget.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/sound/sampleCost.h"

#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

using SoundFiles::le16;
using SoundFiles::le32;

namespace {

// What the load must end in: loaded, with the bytes of `same` where that
// is given; or refused with `reason`, after the file's name where it starts
// with a space.
struct HostileSound {
    std::string name; // also the file name
    std::function<std::string()> bytes;
    std::string reason; // empty where it loads
    std::function<std::string()> same = nullptr;
};

void PrintTo(const HostileSound& sound, std::ostream* out) {
    *out << sound.name;
}

// A VOC's header, its blocks starting right after it.
std::string vocHeader() {
    return std::string("Creative Voice File\x1A", 20) + le16(26) + le16(0x010A) + le16(0x1129);
}

std::string vocBlock(uint8_t type, const std::string& fields) {
    return static_cast<char>(type) + le32(static_cast<uint32_t>(fields.size())).substr(0, 3) + fields;
}

// An 8-bit block of 8 kHz (rate code 131) of `bytes` bytes of sound.
std::string vocSound(size_t bytes, char level = '\x90') {
    return vocBlock(1, std::string{'\x83', '\0'} + std::string(bytes, level));
}

const std::string TERMINATOR(1, '\0');

// A 16-bit block at the rate 256, which the loader divides by at a silence
// block with another rate.
std::string vocRate256() {
    return vocBlock(9, le32(256) + std::string{'\x10', '\x01'} + le16(4) + std::string(4, '\0') + std::string(200, '\x01'));
}

// The frames of a short MP3, without the tag its encoder wrote.
std::string mp3Frames() {
    TestSupport::TempDir dir;
    const std::string path = dir.file("plain.mp3");
    if (!SoundFiles::writeWithSndfile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0.1))
        return "";
    return SoundFiles::mpegFrames(path);
}

// An ID3v2 tag of no body with a footer, whose ten bytes read as the header
// of a title frame of `size` (as the version writes it), then padding: the
// mixer reads frames up to the footer's end, took the padding for a Latin-1
// title and converted that many bytes out of a 1 KiB buffer on its stack.
std::string footerReadAsATitle(uint8_t major, const std::string& size) {
    return "ID3" + std::string{static_cast<char>(major), '\0', '\x10', '\0', '\0', '\0', '\0'} + "TIT2" + size +
           std::string(2, '\0') + std::string(16, '\0');
}

// A short FLAC with tags, cut halfway through its comment block: libFLAC
// fails on the metadata after the mixer made a converter for its stream
// info and copies of its tags, which the mixer's loader then dropped
// without freeing them.
std::string flacCutInItsComments() {
    TestSupport::TempDir dir;
    const std::string path = dir.file("tagged.flac");
    if (!SoundFiles::writeTaggedWithSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 0.05))
        return "";
    const std::string flac = TestSupport::readFile(path);
    for (size_t at = 4; at + 4 <= flac.size();) {
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(flac[at + 1])) << 16 |
                              static_cast<size_t>(static_cast<uint8_t>(flac[at + 2])) << 8 |
                              static_cast<uint8_t>(flac[at + 3]);
        if ((flac[at] & 0x7F) == 4)
            return flac.substr(0, at + 4 + length / 2);
        at += 4 + length;
    }
    return "";
}

// A short 16-bit FLAC of 8 kHz written by libsndfile; empty when it cannot.
std::string flacOf(int channels, double seconds) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("plain.flac");
    if (!SoundFiles::writeWithSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, channels, seconds))
        return "";
    return TestSupport::readFile(path);
}

// Where a FLAC's frames start: after its last metadata block.
size_t flacFramesAt(const std::string& flac) {
    for (size_t at = 4; at + 4 <= flac.size();) {
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(flac[at + 1])) << 16 |
                              static_cast<size_t>(static_cast<uint8_t>(flac[at + 2])) << 8 |
                              static_cast<uint8_t>(flac[at + 3]);
        const bool last = (flac[at] & 0x80) != 0;
        at += 4 + length;
        if (last)
            return at;
    }
    return flac.size();
}

// A mono FLAC whose stream info says stereo: the mixer's loader read the
// second channel of each frame, which libFLAC hands it as null.
std::string monoFramesUnderStereoInfo() {
    std::string flac = flacOf(1, 0.2);
    // The stream info's channel count less one, in bits 3 to 1 of its byte 20.
    if (flac.size() > 20)
        flac[20] = static_cast<char>((flac[20] & 0xF1) | 0x02);
    return flac;
}

// A stereo FLAC whose frames go on with those of a mono one: only the later
// frames have fewer channels than the stream info.
std::string monoFramesAfterStereoOnes() {
    const std::string mono = flacOf(1, 1.5);
    return flacOf(2, 0.2) + mono.substr(flacFramesAt(mono));
}

// A file kept beside the tests: the game's own 8 kHz Vorbis seed with its
// setup header altered bit by bit.
std::function<std::string()> kept(const std::string& name) {
    return [name] { return TestSupport::readFile(std::string(VEXMORA_SOUND_TEST_DATA_DIR) + "/" + name); };
}

const HostileSound HOSTILE_SOUNDS[] = {
    {"id3v24_footer_read_as_a_title.mp3",
     [] { return footerReadAsATitle(4, "\x7F\x7F\x7F\x7F") + mp3Frames(); }, "", mp3Frames},
    {"id3v23_footer_read_as_a_title.mp3",
     [] { return footerReadAsATitle(3, "\x7F\xFF\xFF\xFF") + mp3Frames(); }, "", mp3Frames},
    // The loader takes in the block after the one that ends its sound
    // itself, and writes that block's sound past its buffer.
    {"sound_after_the_terminator.voc", [] { return vocHeader() + vocSound(200) + TERMINATOR + vocSound(4000) + TERMINATOR; },
     " has VOC sound after its end (a terminator or a block of no sound), which the mixer's loader writes past "
     "its buffer"},
    {"sound_after_an_empty_block.voc",
     [] { return vocHeader() + vocSound(200) + vocBlock(2, "") + vocSound(4000) + TERMINATOR; },
     " has VOC sound after its end (a terminator or a block of no sound), which the mixer's loader writes past "
     "its buffer"},
    {"silence_after_the_terminator.voc",
     [] { return vocHeader() + vocSound(200) + TERMINATOR + vocBlock(3, le16(4000) + "\x83") + TERMINATOR; },
     " has VOC sound after its end (a terminator or a block of no sound), which the mixer's loader writes past "
     "its buffer"},
    {"silence_after_the_rate_256.voc", [] { return vocHeader() + vocRate256() + vocBlock(3, le16(100) + "\x83") + TERMINATOR; },
     " has a VOC silence block after the rate 256, which the mixer's loader divides by zero"},
    // A sound block whose length is less than its fields takes its sound
    // for 4 GiB less one or two bytes; added to the sound before, the
    // loader's 32-bit length wraps to a small buffer.
    {"lengths_past_4_GiB.voc",
     [] { return vocHeader() + vocSound(200) + vocBlock(1, "\x83") + std::string(1, '\0') + std::string(4000, '\x90'); },
     " has VOC blocks of more than 4 GiB of sound together, which the mixer's loader writes past its buffer"},
    // libvorbis refuses to set up a book whose codeword lengths make no whole
    // code, leaves the books after it zeros, and asked again decodes with
    // them: its residue decoder divides by their dimension.
    {"book_of_no_whole_code.ogg", kept("vorbis-book-of-no-whole-code.ogg"),
     " has a Vorbis codebook whose codeword lengths make no whole code, on which the decoder divides by zero"},
    // A book of values of no dimension: the residue decoder of type 0
    // divides by it; of the first mapping type, libvorbis never ends
    // counting its values.
    {"book_of_no_dimension.ogg", kept("vorbis-book-of-no-dimension.ogg"),
     " has a Vorbis codebook of values of no dimension, on which the decoder divides by zero or never ends"},
    {"mapped_book_of_no_dimension.ogg", kept("vorbis-mapped-book-of-no-dimension.ogg"),
     " has a Vorbis codebook of values of no dimension, on which the decoder divides by zero or never ends"},
    {"cut_in_its_comments.flac", flacCutInItsComments, "Unrecognized audio format"},
    {"mono_frames_under_stereo_info.flac", monoFramesUnderStereoInfo,
     " has a FLAC frame of fewer channels than its stream info, which the mixer's loader reads past"},
    {"mono_frames_after_stereo_ones.flac", monoFramesAfterStereoOnes,
     " has a FLAC frame of fewer channels than its stream info, which the mixer's loader reads past"},
    // What follows the terminator and holds no sound is never written.
    {"terminator_after_the_terminator.voc", [] { return vocHeader() + vocSound(200) + TERMINATOR + TERMINATOR; }, "",
     [] { return vocHeader() + vocSound(200) + TERMINATOR; }},
    {"text_after_the_terminator.voc",
     [] { return vocHeader() + vocSound(200) + TERMINATOR + vocBlock(5, "made by hand") + TERMINATOR; }, "",
     [] { return vocHeader() + vocSound(200) + TERMINATOR; }},
    {"two_blocks_of_sound.voc", [] { return vocHeader() + vocSound(200) + vocSound(300, '\x70') + TERMINATOR; }, ""},
};

class SoundHostileTest : public ::testing::TestWithParam<HostileSound> {};

} // namespace

TEST_P(SoundHostileTest, LoadsOrIsRefusedWithItsReason) {
    const HostileSound& sound = GetParam();
    TestSupport::TempDir root;
    const std::string path = root.file(sound.name);
    const std::string samePath = root.file("same-" + sound.name);
    std::ofstream(path, std::ios::binary) << sound.bytes();
    if (sound.same)
        std::ofstream(samePath, std::ios::binary) << sound.same();
    const SoundChild::Run run = SoundChild::run([&](const std::function<void(const std::string&)>& write) {
        TestSupport::LogCapture log;
        // A budget that holds nothing first: a load refused before its decode
        // then reads as leaving nothing, not as what the parent left last.
        { Engine::Sound::DecodeBudget none(UINT64_MAX, 0); }
        Mix_Chunk* sample = Engine::Sound::getInstance()->loadSample(path);
        if (!sample) {
            // What a refused load still holds nothing points to any more.
            write("refused\n" + std::to_string(Engine::Sound::DecodeBudget::lastHeld()) + " bytes left\n" + log.text());
            return;
        }
        Mix_Chunk* same = sound.same ? SoundFiles::loadOnce(samePath) : nullptr;
        const bool sameBytes = same && same->alen == sample->alen && std::memcmp(same->abuf, sample->abuf, same->alen) == 0;
        write(!sound.same || sameBytes ? "loaded\n" : "loaded other bytes\n");
        Mix_FreeChunk(same);
    });
    EXPECT_EQ(run.signal, 0) << "crashed after: " << run.report;
    EXPECT_EQ(run.status, 0) << "the child found a fault or a leak, or failed: " << run.report;
    if (sound.reason.empty()) {
        EXPECT_EQ(run.report, "loaded\n");
        return;
    }
    EXPECT_EQ(run.report.rfind("refused\n0 bytes left\n", 0), 0u) << run.report;
    const std::string reason = sound.reason[0] == ' ' ? path + sound.reason : sound.reason;
    EXPECT_NE(run.report.find("FAIL: SoundPlayer.loadSample: " + reason), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Files, SoundHostileTest, ::testing::ValuesIn(HOSTILE_SOUNDS), TestSupport::CaseName());
