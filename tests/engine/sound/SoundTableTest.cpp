// Every valid sound a user makes loads: one table of encodings, rates, depths
// and lengths, made at test time, as samples and as music.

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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

using Engine::Sound::SoundPlayer;
using TestSupport::peakMiB;
using TestSupport::secondsSince;

namespace {

struct ValidSound {
    std::string name; // also the file name, its extension the format's
    std::function<bool(const std::string& path)> make;
    // False for the few valid files the mixer's decoders do not read (24-bit
    // AIFF, AIFF-C, 64-bit float WAV): they fail with the decoder's own reason.
    bool loads = true;
    // The bytes it decodes into where they are checked, as the mixer alone
    // decodes them; 0 where they are not.
    uint32_t decoded = 0;
};

// A sound shows as its name in the test list.
void PrintTo(const ValidSound& sound, std::ostream* out) {
    *out << sound.name;
}

std::function<bool(const std::string&)> bytes(std::function<std::string()> content) {
    return [content](const std::string& path) {
        std::ofstream(path, std::ios::binary) << content();
        return true;
    };
}

bool sameSound(const Mix_Chunk* a, const Mix_Chunk* b) {
    return a->alen == b->alen && std::memcmp(a->abuf, b->abuf, a->alen) == 0;
}

std::function<bool(const std::string&)> sndfile(int format, uint32_t rate, int channels, double seconds,
                                                 bool noise = false) {
    return [=](const std::string& path) {
        return SoundFiles::writeWithSndfile(path, format, rate, channels, seconds, noise);
    };
}

std::function<bool(const std::string&)> mp3WithoutXing(uint32_t rate, double seconds) {
    return [=](const std::string& path) {
        return SoundFiles::writeWithSndfile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, rate, 1, seconds) &&
               SoundFiles::stripXingFrame(path);
    };
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Half a second of 44.1 kHz stereo Ogg Vorbis, then one of 22.05 kHz mono chained after it.
bool chainedOgg(const std::string& path) {
    const int VORBIS = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const std::string second = path + ".second";
    if (!SoundFiles::writeWithSndfile(path, VORBIS, 44100, 2, 0.5) ||
        !SoundFiles::writeWithSndfile(second, VORBIS, 22050, 1, 0.5))
        return false;
    const std::string chained = SoundFiles::chainedOgg(readFile(path), readFile(second));
    std::filesystem::remove(second);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << chained;
    return !chained.empty();
}

const uint32_t RATES[] = {8000, 11025, 22050, 44100, 48000, 96000};

std::string khz(uint32_t rate) {
    return std::to_string(rate) + "Hz";
}

// Short sounds of every encoding, at every common rate.
std::vector<ValidSound> encodings() {
    std::vector<ValidSound> sounds;
    for (uint32_t rate : RATES) {
        for (uint16_t bits : {8, 16, 24, 32})
            sounds.push_back({"pcm" + std::to_string(bits) + "_" + khz(rate) + ".wav",
                              bytes([=] { return SoundFiles::wav(rate / 2, rate, 1, bits); })});
        sounds.push_back({"float32_" + khz(rate) + ".wav", bytes([=] { return SoundFiles::wav(rate / 2, rate, 1, 32, 3); })});
        sounds.push_back({"float64_" + khz(rate) + ".wav", bytes([=] { return SoundFiles::wav(rate / 2, rate, 1, 64, 3); }),
                          false});
        sounds.push_back({"mulaw_" + khz(rate) + ".wav", bytes([=] { return SoundFiles::wav(rate / 2, rate, 1, 8, 7); })});
        sounds.push_back({"alaw_" + khz(rate) + ".wav", bytes([=] { return SoundFiles::wav(rate / 2, rate, 1, 8, 6); })});
        sounds.push_back({"ima_adpcm_" + khz(rate) + ".wav", sndfile(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, rate, 2, 0.5)});
        sounds.push_back({"ms_adpcm_" + khz(rate) + ".wav", sndfile(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, rate, 2, 0.5)});
        sounds.push_back({"aiff16_" + khz(rate) + ".aiff", sndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, rate, 2, 0.5)});
        sounds.push_back({"aiff24_" + khz(rate) + ".aiff", sndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, rate, 1, 0.5),
                          false});
        sounds.push_back({"voc8_" + khz(rate) + ".voc", sndfile(SF_FORMAT_VOC | SF_FORMAT_PCM_U8, rate, 1, 0.5)});
        sounds.push_back({"vorbis_" + khz(rate) + ".ogg", sndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, rate, 2, 0.5)});
        sounds.push_back({"flac16_" + khz(rate) + ".flac", sndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, 2, 0.5)});
        sounds.push_back({"flac24_" + khz(rate) + ".flac", sndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, rate, 1, 0.5)});
        sounds.push_back({"mod_" + khz(rate) + ".mod", bytes([] { return SoundFiles::mod(1); })});
        sounds.push_back({"xm_" + khz(rate) + ".xm", bytes([] { return SoundFiles::xm(1); })});
        if (rate <= 48000) {
            sounds.push_back({"mp3_xing_" + khz(rate) + ".mp3",
                              sndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, rate, 1, 0.5)});
            sounds.push_back({"mp3_plain_" + khz(rate) + ".mp3", mp3WithoutXing(rate, 0.5)});
        }
    }
    sounds.push_back({"midi.mid", bytes([] { return SoundFiles::midi(96); })});
    for (uint32_t rate : {8000, 16000, 48000})
        sounds.push_back({"opus_" + khz(rate) + ".opus", sndfile(SF_FORMAT_OGG | SF_FORMAT_OPUS, rate, 2, 0.5)});
    for (uint16_t channels : {2, 4, 6, 8})
        sounds.push_back({"pcm16_" + std::to_string(channels) + "ch.wav",
                          bytes([=] { return SoundFiles::wav(22050, 44100, channels, 16); })});
    sounds.push_back({"aifc_ulaw.aiff", sndfile(SF_FORMAT_AIFF | SF_FORMAT_ULAW, 22050, 1, 0.5), false});
    sounds.push_back({"aifc_float.aiff", sndfile(SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 44100, 2, 0.5), false});
    sounds.push_back({"voc16.voc", sndfile(SF_FORMAT_VOC | SF_FORMAT_PCM_16, 22050, 1, 0.5)});
    sounds.push_back({"voc8_stereo.voc", sndfile(SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 22050, 2, 0.5)});
    // The second stream's rate and channels change at the join.
    sounds.push_back({"chained_44100Hz_2ch_22050Hz_1ch.ogg", chainedOgg});
    // Programs writing to a pipe cannot go back to fill in the sizes.
    sounds.push_back({"piped_ffffffff.wav", bytes([] { return SoundFiles::pipedWav(44100, 0xFFFFFFFF); })});
    sounds.push_back({"piped_7ffff000.wav", bytes([] { return SoundFiles::pipedWav(44100, 0x7FFFF000); })});
    return sounds;
}

// Long sounds: just under and over a minute, above CD quality, and ten
// minutes of CD quality, which the decoded-size bound must admit.
std::vector<ValidSound> lengths() {
    const int MPEG = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    return {
        {"59s_pcm16_44100Hz.wav", bytes([] { return SoundFiles::wav(59 * 44100, 44100, 2, 16); })},
        {"61s_pcm16_44100Hz.wav", bytes([] { return SoundFiles::wav(61 * 44100, 44100, 2, 16); })},
        {"59s_pcm24_44100Hz.wav", bytes([] { return SoundFiles::wav(59 * 44100, 44100, 2, 24); })},
        {"59s_float32_44100Hz.wav", bytes([] { return SoundFiles::wav(59 * 44100, 44100, 2, 32, 3); })},
        {"45s_pcm16_96000Hz.wav", bytes([] { return SoundFiles::wav(45 * 96000, 96000, 2, 16); })},
        {"59s_flac24_96000Hz.flac", sndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, 59, true)},
        {"59s_vorbis_44100Hz.ogg", sndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 59)},
        {"61s_vorbis_44100Hz.ogg", sndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 61)},
        {"61s_mp3_44100Hz.mp3", sndfile(MPEG, 44100, 2, 61)},
        {"77s_mod.mod", bytes([] { return SoundFiles::mod(10); })},
        {"77s_xm.xm", bytes([] { return SoundFiles::xm(10); })},
        {"61s_midi.mid", bytes([] { return SoundFiles::midi(61 * 192); })},
        {"10min_pcm16_44100Hz.wav", [](const std::string& path) {
             SoundFiles::sparseWav(path, 600 * 44100);
             return true;
         }},
    };
}

std::function<bool(const std::string&)> sparse(uint32_t seconds, uint32_t rate, uint16_t channels, uint16_t bits) {
    return [=](const std::string& path) {
        SoundFiles::sparseWav(path, seconds * rate, rate, channels, bits);
        return true;
    };
}

// Samples far larger on disk or in their loader's format than decoded, and
// samples just under the bound, of 128 MiB decoded: each loads into the bytes
// the mixer alone decodes it into.
std::vector<ValidSound> underTheBound() {
    return {
        {"180s_pcm24_96000Hz.wav", sparse(180, 96000, 2, 24), true, 31752000},
        {"240s_pcm16_48000Hz_6ch.wav", sparse(240, 48000, 6, 16), true, 42336000},
        {"400s_pcm24_44100Hz.wav", sparse(400, 44100, 2, 24), true, 70560000},
        {"420s_voc16_22050Hz.voc", bytes([] { return SoundFiles::voc16(420 * 22050, 22050); }), true, 74088000},
        {"715s_midi.mid", bytes([] { return SoundFiles::midi(715 * 192); }), true, 126484480},
        {"755s_pcm16_44100Hz.wav", sparse(755, 44100, 2, 16), true, 133182000},
    };
}

// The process's resident memory now, in MiB: unlike the peak, it shows what
// an open holds even after an earlier test took more.
long residentMiB() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1 << 20);
}

class SoundTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_TRUE(player->init(32, 44100));
    }
    void TearDown() override {
        Mix_HaltChannel(-1);
        player->stop(0);
        player->clear();
        SDL_Quit();
    }

    // Loads each sound as a sample and prints one table row for it.
    void loadAll(const std::vector<ValidSound>& sounds) {
        std::printf("| %-26s | %-6s | %8s | %9s |\n", "sound", "loads", "ms", "decoded");
        for (const ValidSound& sound : sounds) {
            SCOPED_TRACE(sound.name);
            const std::string path = root.file(sound.name);
            ASSERT_TRUE(sound.make(path)) << sf_strerror(nullptr);
            TestSupport::LogCapture log;
            const auto start = std::chrono::steady_clock::now();
            Mix_Chunk* sample = player->loadSample(path);
            const double ms = secondsSince(start) * 1000.0;
            std::printf("| %-26s | %-6s | %8.1f | %9u |\n", sound.name.c_str(), sample ? "yes" : "NO", ms,
                        sample ? sample->alen : 0u);
            EXPECT_EQ(sample != nullptr, sound.loads) << log.text();
            if (sample && sound.decoded != 0) {
                EXPECT_EQ(sample->alen, sound.decoded);
            }
            // No sample holds what the heap held: every load gives the same bytes.
            Mix_Chunk* again = sample ? SoundFiles::loadOnce(path) : nullptr;
            if (sample) {
                ASSERT_NE(again, nullptr) << SDL_GetError();
                EXPECT_TRUE(sameSound(sample, again)) << again->alen << " bytes, first " << sample->alen;
            }
            Mix_FreeChunk(again);
            if (!sound.loads) {
                EXPECT_FALSE(log.contains("decoded")) << log.text();
            }
            std::filesystem::remove(path);
        }
    }

    SoundPlayer* player = Engine::Sound::getInstance();
    TestSupport::TempDir root;
};

} // namespace

TEST_F(SoundTableTest, EveryEncodingAndRateLoads) {
    loadAll(encodings());
}

TEST_F(SoundTableTest, LongSamplesLoad) {
    loadAll(lengths());
}

// One case each, as each takes seconds of conversion: they run side by side.
class SoundUnderTheBoundTest : public SoundTableTest, public ::testing::WithParamInterface<ValidSound> {};

TEST_P(SoundUnderTheBoundTest, LoadsWhole) {
    loadAll({GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Samples, SoundUnderTheBoundTest, ::testing::ValuesIn(underTheBound()), TestSupport::CaseName());

TEST_F(SoundTableTest, MusicOfAnySizeStreams) {
    // Streamed, music costs the same whatever its length: ten minutes of WAV
    // (101 MiB) and 80 MB of FLAC open as fast, in as little memory, as a second.
    const int FLAC24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    const std::vector<ValidSound> sounds = {
        {"1s.wav", bytes([] { return SoundFiles::wav(44100); })},
        {"10min.wav", [](const std::string& path) {
             SoundFiles::sparseWav(path, 600 * 44100);
             return true;
         }},
        {"1s.flac", sndfile(FLAC24, 192000, 8, 1, true)},
        {"80MB.flac", sndfile(FLAC24, 192000, 8, 18, true)},
        {"1s.ogg", sndfile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 1)},
        {"1s.mp3", sndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 1)},
        {"77s.mod", bytes([] { return SoundFiles::mod(10); })},
        {"77s.xm", bytes([] { return SoundFiles::xm(10); })},
        {"61s.mid", bytes([] { return SoundFiles::midi(61 * 192); })},
    };
    std::printf("| %-10s | %-6s | %9s | %8s | %8s | %8s |\n", "music", "plays", "MiB", "ms", "peak+MiB", "held MiB");
    for (const ValidSound& sound : sounds) {
        SCOPED_TRACE(sound.name);
        const std::string path = root.file(sound.name);
        ASSERT_TRUE(sound.make(path));
        const long peakBefore = peakMiB();
        const long residentBefore = residentMiB();
        const auto start = std::chrono::steady_clock::now();
        const TestSupport::IoCount before = TestSupport::threadIo();
        TestSupport::LogCapture log;
        player->music(path, 0, 0);
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        const double seconds = secondsSince(start);
        const bool plays = Mix_PlayingMusic();
        const long held = residentMiB() - residentBefore;
        std::printf("| %-10s | %-6s | %9.1f | %8.1f | %8ld | %8ld |\n", sound.name.c_str(), plays ? "yes" : "NO",
                    static_cast<double>(std::filesystem::file_size(path)) / (1 << 20), seconds * 1000.0,
                    peakMiB() - peakBefore, held);
        EXPECT_TRUE(plays) << log.text();
        // Headers, and of the MIDI its instruments (some 6 MB): read whole, the
        // long ones are 80 and 101 MiB.
        EXPECT_LE(io.bytesRead, 16u << 20) << io;
        EXPECT_LT(peakMiB() - peakBefore, 48);
        EXPECT_LT(held, 48);
        player->stop(0);
    }
}

namespace {

std::function<bool(const std::string&)> tagged(int format, uint32_t rate, int channels) {
    return [=](const std::string& path) {
        return SoundFiles::writeTaggedWithSndfile(path, format, rate, channels, 0.05);
    };
}

// A short Ogg Vorbis file of 8 kHz mono (which the mixer resamples in
// blocks of its own before it copies the comments) with one comment of
// `commentBytes` bytes, its stream behind another's first page where
// `multiplexed`.
std::function<bool(const std::string&)> oneComment(size_t commentBytes, bool multiplexed) {
    return [=](const std::string& path) {
        if (!SoundFiles::writeWithSndfile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 1, 0.05))
            return false;
        std::ifstream in(path, std::ios::binary);
        const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string commented = SoundFiles::withOneComment(plain, commentBytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << (multiplexed ? SoundFiles::behindAnotherStream(commented) : commented);
        return !commented.empty();
    };
}

// A module whose only pattern breaks off after its first row: a tenth of a
// second, where the whole pattern plays for seconds.
std::string shortMod() {
    std::string out = SoundFiles::mod(1);
    const size_t secondChannel = 20 + 31 * 30 + 2 + 128 + 4 + 4;
    out[secondChannel + 2] = '\x0D';
    return out;
}

// Small files of every kind the sample loader reads, with the comments and
// tags the mixer copies.
std::vector<ValidSound> sweptKinds() {
    return {
        {"pcm16.wav", bytes([] { return SoundFiles::wav(2205); })},
        {"pcm16.aiff", sndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 2, 0.05)},
        {"pcm8.voc", sndfile(SF_FORMAT_VOC | SF_FORMAT_PCM_U8, 22050, 1, 0.05)},
        {"commented.ogg", tagged(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2)},
        {"comment5000.ogg", oneComment(5000, false)},
        {"multiplexed.ogg", oneComment(5000, true)},
        {"tagged.opus", tagged(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2)},
        {"commented.flac", tagged(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2)},
        {"tagged.mp3", tagged(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1)},
        {"id3v2.mp3", [](const std::string& path) {
             if (!SoundFiles::writeWithSndfile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0.05))
                 return false;
             const std::string frames = SoundFiles::mpegFrames(path);
             std::ofstream(path, std::ios::binary | std::ios::trunc) << SoundFiles::withId3v2Tag(frames);
             return true;
         }},
        {"short.mod", bytes(shortMod)},
        {"note.mid", bytes([] { return SoundFiles::midi(96); })},
    };
}

// Every allocation up to this one (the opening of the file, its header and
// metadata) is refused in turn; after it, one in a few, as decoding makes
// many of the same, and a MIDI load, which starts a synthesiser, takes a
// tenth of a second.
constexpr uint64_t EVERY_CALL_UP_TO = 32;
constexpr uint64_t LAST_CALL = 20000;

uint64_t nextCall(uint64_t call) {
    return call < EVERY_CALL_UP_TO ? call + 1 : call + call / 2;
}

// Refuses the load's first allocation, then its second, and so on until a
// load passes them all; writes one line a load: "refused", "whole", or what
// went wrong.
void sweep(const std::string& path, const std::function<void(const std::string&)>& write) {
    Mix_Chunk* whole = SoundFiles::loadOnce(path);
    if (!whole) {
        write(std::string("unloadable ") + SDL_GetError() + "\n");
        return;
    }
    for (uint64_t call = 1; call <= LAST_CALL; call = nextCall(call)) {
        Engine::Sound::DecodeBudget::refuseFromCall(call);
        SDL_ClearError();
        Mix_Chunk* sample = SoundFiles::loadOnce(path);
        Engine::Sound::DecodeBudget::refuseFromCall(0);
        const std::string at = " " + std::to_string(call) + "\n";
        if (!sample) {
            write((*SDL_GetError() ? "refused" : "refused without a reason") + at);
            continue;
        }
        const bool same = sameSound(sample, whole);
        Mix_FreeChunk(sample);
        write((same ? "whole" : "cut short") + at);
        if (same)
            break;
    }
    Mix_FreeChunk(whole);
}

class SoundAllocationSweepTest : public ::testing::TestWithParam<ValidSound> {};

} // namespace

TEST_P(SoundAllocationSweepTest, EveryRefusalEndsTheLoadWithAReason) {
    // Each allocation of a load is the one that passes its bound in turn: the
    // load ends refused with a reason or whole, never cut short, never
    // crashed, leaking nothing (the child's leak check under the sanitizers).
    TestSupport::TempDir root;
    const std::string path = root.file(GetParam().name);
    ASSERT_TRUE(GetParam().make(path)) << sf_strerror(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const SoundChild::Run run = SoundChild::run([&path](const std::function<void(const std::string&)>& write) {
        sweep(path, write);
    });
    const size_t refused = TestSupport::occurrences(run.report, "refused ");
    std::printf("| %-16s | %8s | %8s | %6s |\n", "sound", "refused", "loads", "s");
    std::printf("| %-16s | %8zu | %8zu | %6.2f |\n", GetParam().name.c_str(), refused,
                TestSupport::occurrences(run.report, "\n"), secondsSince(start));
    EXPECT_EQ(run.signal, 0) << "crashed after:\n" << run.report;
    EXPECT_EQ(run.status, 0) << "the child found a leak or failed";
    EXPECT_EQ(TestSupport::occurrences(run.report, "whole "), 1u) << run.report;
    EXPECT_GT(refused, 0u) << run.report;
    EXPECT_EQ(run.report.find("without a reason"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("cut short"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("unloadable"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoundAllocationSweepTest, ::testing::ValuesIn(sweptKinds()), TestSupport::CaseName());

namespace {

// An MP3 of frames at a rate (MPEG-1 from 32 kHz, MPEG-2 from 16 kHz, MPEG-2.5
// below), behind a tag as taggers and damage leave it.
struct TaggedMp3 {
    std::string name;
    uint32_t rate;
    std::function<std::string()> tag;
};

void PrintTo(const TaggedMp3& sound, std::ostream* out) {
    *out << sound.name;
}

using SoundFiles::id3Tag;
using SoundFiles::id3TextFrame;

// As `lame --tt` writes a title of 3,000 characters.
const std::string LONG_TEXT(3000, 'x');

std::string longTitle(uint8_t major) {
    return id3TextFrame(major, major == 2 ? "TT2" : "TIT2", SoundFiles::UTF16, LONG_TEXT) +
           id3TextFrame(major, major == 2 ? "TP1" : "TPE1", SoundFiles::LATIN1, "vexmora");
}

// A title whose size field says 16 MiB, in a tag of a few bytes.
std::string oversizedTitle() {
    std::string frame = id3TextFrame(3, "TIT2", SoundFiles::UTF16, "Shot");
    frame.replace(4, 4, SoundFiles::be32(16 << 20));
    return id3Tag(3, 0, frame, 1024);
}

const TaggedMp3 TAGGED_MP3S[] = {
    {"ID3v2.3 title of 3,000 characters in UTF-16", 44100, [] { return id3Tag(3, 0, longTitle(3), 1024); }},
    {"ID3v2.4 title of 3,000 characters in UTF-8", 44100,
     [] { return id3Tag(4, 0, id3TextFrame(4, "TIT2", SoundFiles::UTF8, LONG_TEXT)); }},
    {"ID3v2.2 title of 3,000 characters in UTF-8", 44100,
     [] { return id3Tag(2, 0, id3TextFrame(2, "TT2", SoundFiles::UTF8, LONG_TEXT)); }},
    {"ID3v2.3 long artist after an extended header", 48000,
     [] {
         const std::string extended = SoundFiles::be32(6) + std::string(6, '\0');
         return id3Tag(3, 0x40, extended + id3TextFrame(3, "TPE1", SoundFiles::LATIN1, LONG_TEXT));
     }},
    {"ID3v2.4 long album after an extended header, with a footer", 32000,
     [] {
         const std::string extended = std::string{'\0', '\0', '\0', '\x06', '\x01', '\0'};
         return id3Tag(4, 0x50, extended + id3TextFrame(4, "TALB", SoundFiles::LATIN1, LONG_TEXT));
     }},
    {"ID3v2.3 unsynchronised long copyright in UTF-16", 44100,
     [] { return id3Tag(3, 0x80, id3TextFrame(3, "TCOP", SoundFiles::UTF16, LONG_TEXT)); }},
    {"ID3v2.3 long title followed by an ID3v2.4 one", 44100,
     [] { return id3Tag(3, 0, longTitle(3)) + id3Tag(4, 0, longTitle(4)); }},
    {"MPEG-2 with an ID3v2.3 long title", 22050, [] { return id3Tag(3, 0, longTitle(3)); }},
    {"MPEG-2.5 with an ID3v2.4 long title", 8000, [] { return id3Tag(4, 0, longTitle(4)); }},
    {"ID3v2.3 title whose size says 16 MiB", 44100, oversizedTitle},
};

class SoundTaggedMp3Test : public ::testing::TestWithParam<TaggedMp3> {};

// The bytes of the texts the mixer read from the playing music's tags.
size_t tagTextBytes() {
    return std::strlen(Mix_GetMusicTitleTag(nullptr)) + std::strlen(Mix_GetMusicArtistTag(nullptr)) +
           std::strlen(Mix_GetMusicAlbumTag(nullptr)) + std::strlen(Mix_GetMusicCopyrightTag(nullptr));
}

} // namespace

TEST_P(SoundTaggedMp3Test, DecodesAsItsFramesAlone) {
    // The mixer copies a tag's text frame by the frame's own size out of a
    // 1 KiB buffer on its stack: the 3,000-character title read 6,000 bytes
    // past it, the 16 MiB one past the end of the stack. Whatever its tag, an
    // MP3 loads, with no crash or sanitizer report, into the bytes of its
    // frames without the tag, and plays as music, with no text of its tag
    // reaching the mixer.
    TestSupport::TempDir root;
    const std::string plain = root.file("plain.mp3");
    const std::string tagged = root.file("tagged.mp3");
    ASSERT_TRUE(SoundFiles::writeWithSndfile(plain, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, GetParam().rate, 1, 0.2))
        << sf_strerror(nullptr);
    const std::string frames = SoundFiles::mpegFrames(plain);
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << frames;
    std::ofstream(tagged, std::ios::binary) << GetParam().tag() << frames;
    const SoundChild::Run run = SoundChild::run([&](const std::function<void(const std::string&)>& write) {
        Mix_Chunk* withTag = SoundFiles::loadOnce(tagged);
        Mix_Chunk* without = SoundFiles::loadOnce(plain);
        write(!withTag ? std::string("unloaded: ") + SDL_GetError()
                       : !without ? "the frames alone are unloaded"
                                  : sameSound(withTag, without) ? "same" : "different bytes");
        Mix_FreeChunk(withTag);
        Mix_FreeChunk(without);
        SoundPlayer* player = Engine::Sound::getInstance();
        player->music(tagged, 0, 0);
        write(Mix_PlayingMusic() ? ", plays" : std::string(", does not play: ") + SDL_GetError());
        write(", with " + std::to_string(tagTextBytes()) + " bytes of tag text");
        player->stop(0);
    });
    EXPECT_EQ(run.signal, 0) << "crashed after: " << run.report;
    EXPECT_EQ(run.status, 0) << "the child found a fault or a leak, or failed";
    EXPECT_EQ(run.report, "same, plays, with 0 bytes of tag text");
}

INSTANTIATE_TEST_SUITE_P(Tags, SoundTaggedMp3Test, ::testing::ValuesIn(TAGGED_MP3S), TestSupport::CaseName());
