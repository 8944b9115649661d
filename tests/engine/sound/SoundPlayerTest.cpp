#include "SoundChild.h"
#include "SoundFiles.h"
#include "engine/sound/DecodeBudget.h"
#include "engine/sound/SoundPlayer.h"

#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Engine::Sound::SoundPlayer;
using TestSupport::peakMiB;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Blocks freed while a load runs wait in the sanitizer's quarantine and new
// ones take fresh memory, so the peak grows by up to its size.
constexpr long QUARANTINE_MIB = 256;
// The Ogg library grows a packet a page at a time, and the sanitizer's realloc
// copies the whole block each time: a 150 MiB comment takes it many minutes.
// There the comment fits within what a load may hold; the sweep of each
// allocation refuses its copies.
constexpr size_t LARGE_COMMENT_BYTES = 4 << 20;
#else
constexpr long QUARANTINE_MIB = 0;
constexpr size_t LARGE_COMMENT_BYTES = 150 << 20;
#endif

// Opens the player with the dummy driver in "work" of a temporary folder that
// also holds "bin", as the game runs beside its data.
class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("work"));
        std::filesystem::create_directories(root.file("bin"));
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_TRUE(player->init(32, 44100));
        inWork.emplace(root.file("work"));
    }
    void TearDown() override {
        Mix_HaltChannel(-1);
        player->stop(0);
        player->clear();
        SDL_Quit();
        inWork.reset();
    }
    void wav(const std::string& name, uint32_t frames = 4410) { root.write(name, SoundFiles::wav(frames)); }

    // Waits for the mixer's own thread to finish a fade.
    static bool waitForSilence() {
        for (int i = 0; i < 300 && Mix_PlayingMusic(); ++i)
            SDL_Delay(10);
        return !Mix_PlayingMusic();
    }

    SoundPlayer* player = Engine::Sound::getInstance();
    TestSupport::TempDir root;
    std::optional<TestSupport::WorkingDir> inWork;
};

} // namespace

TEST_F(SoundPlayerTest, OneInstance) {
    EXPECT_EQ(SoundPlayer::getInstance(), Engine::Sound::getInstance());
}

TEST_F(SoundPlayerTest, InitReportsTheDriver) {
    player->clear();
    TestSupport::LogCapture log;
    ASSERT_TRUE(player->init(8, 22050));
    EXPECT_TRUE(log.contains("INFO: SoundPlayer.init: Startowanie dzwieku...")) << log.text();
    EXPECT_TRUE(log.contains("DBG : SoundPlayer.init: [channels: 8][sampling: 22050]"));
    EXPECT_TRUE(log.contains("DBG : SoundPlayer.init: Sterowniki:"));
    EXPECT_TRUE(log.contains("DBG : SoundPlayer.init: Wybrany sterownik: dummy"));
    EXPECT_TRUE(log.contains("OK  : SoundPlayer.init: Uruchomiono dzwiek"));
    EXPECT_FALSE(log.contains("WARN"));
    EXPECT_EQ(Mix_AllocateChannels(-1), 8);
}

TEST_F(SoundPlayerTest, SamplesAreReadOnceAndCached) {
    wav("work/cached.wav");
    TestSupport::LogCapture log;
    player->play("cached.wav", 32, 0);
    EXPECT_TRUE(log.contains("DBG : SoundPlayer.play: Odtwarzanie \"cached.wav\", kanal -1, glosnosc 32, petle 0"))
        << log.text();
    EXPECT_EQ(Mix_Volume(0, -1), 32);

    // The file is gone, but the second play uses the cache.
    std::filesystem::remove(root.file("work/cached.wav"));
    player->play("cached.wav", 128, 0);
    EXPECT_FALSE(log.contains("FAIL")) << log.text();
    EXPECT_EQ(Mix_Playing(1), 1);
    EXPECT_EQ(Mix_Volume(1, -1), 128);
    EXPECT_EQ(player->loadSample("cached.wav"), player->loadSample("cached.wav"));
}

TEST_F(SoundPlayerTest, FallsBackToBin) {
    wav("bin/data/sound/only_bin.wav");
    TestSupport::LogCapture log;
    player->play("data/sound/only_bin.wav", 128, 0);
    EXPECT_TRUE(log.contains("FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"data/sound/only_bin.wav\""))
        << log.text();
    EXPECT_FALSE(log.contains("\"../bin/data/sound/only_bin.wav\""));
    EXPECT_TRUE(log.contains("SoundPlayer.play: Odtwarzanie \"data/sound/only_bin.wav\""));
    EXPECT_NE(player->loadSample("../bin/data/sound/only_bin.wav"), nullptr);
}

TEST_F(SoundPlayerTest, MissingSampleIsTriedAgainAtEveryPlay) {
    TestSupport::LogCapture log;
    player->play("missing.wav", 128, 0);
    player->play("missing.wav", 128, 0);
    std::string text = log.text();
    size_t count = 0;
    for (size_t at = text.find("Nie udalo sie wczytac dzwieku"); at != std::string::npos;
         at = text.find("Nie udalo sie wczytac dzwieku", at + 1))
        ++count;
    // Plain name and "../bin/" name, at each play.
    EXPECT_EQ(count, 4u) << text;
    EXPECT_TRUE(log.contains("\"../bin/missing.wav\""));
    EXPECT_FALSE(log.contains("Odtwarzanie"));
}

TEST_F(SoundPlayerTest, PlaysTheGameSounds) {
    // The game's OGG files, from the folder where the tests start.
    inWork.reset();
    TestSupport::LogCapture log;
    player->play("data/sound/shoot.ogg", 128, 0);
    EXPECT_TRUE(log.contains("SoundPlayer.play: Odtwarzanie \"data/sound/shoot.ogg\", kanal -1, glosnosc 128, petle 0"))
        << log.text();
}

TEST_F(SoundPlayerTest, NoFreeChannel) {
    wav("work/busy.wav");
    for (int i = 0; i < 32; ++i)
        player->play("busy.wav", 16, -1);
    EXPECT_EQ(Mix_Playing(-1), 32);
    TestSupport::LogCapture log;
    player->play("busy.wav", 16, 0);
    EXPECT_TRUE(log.contains("FAIL: SoundPlayer.play: Nie udalo sie uruchomic dzwieku \"busy.wav\"")) << log.text();
    EXPECT_FALSE(log.contains("Odtwarzanie"));
}

TEST_F(SoundPlayerTest, MusicSwitchWaitsForTheFade) {
    wav("work/first.wav", 44100);
    wav("work/second.wav", 44100);
    player->music("first.wav", 0, 0);
    ASSERT_TRUE(Mix_PlayingMusic());

    TestSupport::LogCapture log;
    player->music("second.wav", 0, 200);
    EXPECT_TRUE(log.contains("DBG : SoundPlayer.music: Muzyka gra (fadeout 200ms)")) << log.text();
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
    // While the old music fades, nothing new loads.
    player->update();
    EXPECT_FALSE(log.contains("Resource.getRW"));

    ASSERT_TRUE(waitForSilence());
    player->update();
    EXPECT_TRUE(log.contains("DBG : Resource.getRW: File")) << log.text();
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(Mix_FadingMusic(), MIX_NO_FADING);
}

TEST_F(SoundPlayerTest, StoppedMusicStaysStopped) {
    wav("work/first.wav", 44100);
    wav("work/second.wav", 44100);
    player->music("first.wav", 0, 0);
    player->music("second.wav", 0, 50);
    ASSERT_TRUE(waitForSilence());
    player->update();
    ASSERT_TRUE(Mix_PlayingMusic());

    player->stop(0);
    TestSupport::LogCapture log;
    player->update();
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(log.text(), "");
}

TEST_F(SoundPlayerTest, StopCancelsWaitingMusic) {
    wav("work/first.wav", 44100);
    wav("work/second.wav", 44100);
    player->music("first.wav", 0, 0);
    player->music("second.wav", 0, 5000);
    player->stop(0);
    TestSupport::LogCapture log;
    player->update();
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_EQ(log.text(), "");
}

TEST_F(SoundPlayerTest, MissingWaitingMusicIsTriedOnce) {
    wav("work/first.wav", 44100);
    player->music("first.wav", 0, 0);
    player->music("missing.ogg", 100, 50);
    ASSERT_TRUE(waitForSilence());

    TestSupport::LogCapture log;
    player->update();
    EXPECT_TRUE(log.contains("FAIL: SoundPlayer.music: Nie udalo sie wczytac pliku muzyki \"missing.ogg\""))
        << log.text();
    std::string once = log.text();
    player->update();
    player->update();
    EXPECT_EQ(log.text(), once);
}

TEST_F(SoundPlayerTest, MusicWithoutFadeOutReplacesAtOnce) {
    wav("work/first.wav", 44100);
    wav("work/second.wav", 44100);
    player->music("first.wav", 0, 0);
    TestSupport::LogCapture log;
    player->music("second.wav", 300, 0);
    EXPECT_TRUE(log.contains("INFO: SoundPlayer.music: Odtwarzanie muzyki \"second.wav\""));
    EXPECT_TRUE(log.contains("DBG : SoundPlayer.music: Muzyka gra, zatrzymywanie")) << log.text();
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_IN);
}

TEST_F(SoundPlayerTest, OnlyRegularSampleFilesOfBoundedSizeAreDecoded) {
    // A FIFO froze the game at its first play, a link to /dev/urandom was decoded
    // without end: every such sample fails with the player's own lines, for the
    // plain and the "../bin/" name, and the game goes on.
    std::vector<TestSupport::HostileFile> kinds = TestSupport::hostileFiles();
    kinds.push_back({"unknown data one byte over the bound of what is read whole", [](const std::string& path) {
                         std::ofstream{path};
                         std::filesystem::resize_file(path, (64 << 20) + 1);
                     }});
    int index = 0;
    for (const TestSupport::HostileFile& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string name = "data/sound/s" + std::to_string(index++) + ".ogg";
        std::filesystem::create_directories(root.file("work/data/sound"));
        std::filesystem::create_directories(root.file("bin/data/sound"));
        kind.make(root.file("work/" + name));
        kind.make(root.file("bin/" + name));
        const long peakBefore = peakMiB();
        const TestSupport::IoCount before = TestSupport::threadIo();
        TestSupport::LogCapture log;
        player->play(name, 128, 0);
        // Refused before the decode reads on: a FIFO's open would hang here.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 64);
        const std::string text = log.text();
        EXPECT_NE(text.find("FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"" + name + "\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"../bin/" + name + "\""),
                  std::string::npos);
        EXPECT_EQ(TestSupport::occurrences(text, "FAIL: SoundPlayer.loadSample: "), 4u);
        EXPECT_EQ(text.find("Odtwarzanie"), std::string::npos);
        EXPECT_EQ(player->loadSample(name), nullptr);
    }
    // The player still plays what it can.
    wav("work/after.wav");
    TestSupport::LogCapture log;
    player->play("after.wav", 128, 0);
    EXPECT_TRUE(log.contains("SoundPlayer.play: Odtwarzanie \"after.wav\"")) << log.text();
}

TEST_F(SoundPlayerTest, SamplesDecodeToABoundedSize) {
    // A sample is decoded whole into the mixer's format and kept: a few bytes
    // that decode into gigabytes are stopped while they decode, within what a
    // load may hold (144 MiB for what the music decoders read, up to 1 GiB for
    // a conversion of a large file), with the reason in the log. Every sound
    // here is small on disk.
    const std::string wavHole = SoundFiles::wav(0).substr(0, 40) + SoundFiles::le32(0xFFFFFFF0);
    // A few bytes of sound, then 100 blocks of 65536 frames of silence, at 4000 Hz.
    std::string silentVoc = std::string("Creative Voice File\x1A") + SoundFiles::le16(26) + SoundFiles::le16(0x010A) +
                            SoundFiles::le16(0x1129) + std::string{'\x01', '\x05', '\0', '\0', '\x06', '\0'} +
                            std::string(3, '\x80');
    for (int i = 0; i < 100; ++i)
        silentVoc += std::string{'\x03', '\x03', '\0', '\0', '\xFF', '\xFF', '\x06'};
    silentVoc += '\0';
    // A million frames of 8-bit mono at 1000 Hz.
    const uint32_t frames = 1000000;
    const std::string thousandHertz = "FORM" + SoundFiles::be32(4 + 26 + 16 + frames) + "AIFF" + "COMM" +
                                      SoundFiles::be32(18) + SoundFiles::be16(1) + SoundFiles::be32(frames) +
                                      SoundFiles::be16(8) + std::string{'\x40', '\x08', '\xFA'} + std::string(7, '\0') +
                                      "SSND" + SoundFiles::be32(8 + frames) + std::string(8, '\0') +
                                      std::string(frames, '\x10');
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    } cases[] = {
        {"25 minutes of 8 kHz 8-bit mono WAV (12 MB, 265 MB decoded)",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary) << SoundFiles::wav(25 * 60 * 8000, 8000, 1, 8);
         }},
        {"WAV header over a 64 GB hole",
         [&wavHole](const std::string& path) {
             std::ofstream(path, std::ios::binary) << wavHole;
             std::filesystem::resize_file(path, 64ull << 30);
         }},
        {"VOC of silence blocks (700 bytes, 289 MB decoded)",
         [&silentVoc](const std::string& path) { std::ofstream(path, std::ios::binary) << silentVoc; }},
        {"AIFF at 1000 Hz (1 MB, 176 MB decoded)",
         [&thousandHertz](const std::string& path) { std::ofstream(path, std::ios::binary) << thousandHertz; }},
        {"MP3 whose header says 1 s, over 13 minutes of frames at 8 kbit/s (780 KB, 138 MB decoded)",
         [this](const std::string& path) {
             // The first second at the highest bit rate with its Info header,
             // then the low-rate frames of another stream, without any.
             ASSERT_TRUE(SoundFiles::writeConstantMp3(root.file("high.mp3"), 8000, 1, 0.0));
             ASSERT_TRUE(SoundFiles::writeConstantMp3(root.file("low.mp3"), 8000, 780, 1.0));
             SoundFiles::stripXingFrame(root.file("low.mp3"));
             std::ifstream high(root.file("high.mp3"), std::ios::binary);
             std::ofstream(path, std::ios::binary) << high.rdbuf() << SoundFiles::mpegFrames(root.file("low.mp3"));
         }},
        {"MIDI of one note held for 16 days (29 bytes)",
         [](const std::string& path) { std::ofstream(path, std::ios::binary) << SoundFiles::midi(0x0FFFFFFF); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "large" + std::to_string(index++);
        c.make(root.file("work/" + name));
        const long peakBefore = peakMiB();
        TestSupport::LogCapture log;
        EXPECT_EQ(player->loadSample(name), nullptr);
        EXPECT_LT(peakMiB() - peakBefore, 160 + QUARANTINE_MIB);
        EXPECT_TRUE(log.contains("FAIL: SoundPlayer.loadSample: " + name + " takes more than ")) << log.text();
        EXPECT_TRUE(log.contains(" bytes while it is decoded")) << log.text();
    }
}

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes the mixer alone decodes the sound into; empty when it cannot.
std::string decodedByTheMixer(const std::string& path, const std::string& sound) {
    std::ofstream(path, std::ios::binary) << sound;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
    const std::string bytes = chunk ? std::string(reinterpret_cast<const char*>(chunk->abuf), chunk->alen) : "";
    Mix_FreeChunk(chunk);
    return bytes;
}

} // namespace

TEST_F(SoundPlayerTest, SamplesEndWithinSecondsWhateverTheirApparentSize) {
    // Nothing on disk but a few kilobytes, yet walking the WAV's empty chunks
    // 8 bytes at a time took a minute, the Ogg decoder looked for the end of
    // its stream through 100 GiB of zeros for more than eleven minutes, and
    // the scan for an Ogg's last page read again at each capture pattern it
    // met (four minutes for 512 MiB of them). A page header forged inside the
    // last page cut the sample to nothing: a page counts where its checksum
    // holds and where a reader walking the pages from the front meets it. A
    // cut VOC loaded past its end whatever the heap held there, and a file of
    // no sample frames loaded as a sample that no play could play. An Ogg that
    // ended in its headers, or held FLAC, was refused for a comment header not
    // found within 100000 pages. Each is refused with its reason, or loads
    // whole, twice alike: into the bytes the mixer alone decodes the sound into.
    inWork.reset();
    const std::string shoot = fileBytes("data/sound/shoot.ogg");
    const std::string reload = fileBytes("data/sound/reload.ogg");
    ASSERT_FALSE(shoot.empty());
    ASSERT_FALSE(reload.empty());
    std::string riffWithFormat = SoundFiles::wav(0).substr(0, 36);
    riffWithFormat.replace(4, 4, SoundFiles::le32((256u << 20) - 8));
    // A second of 16-bit mono at 22.05 kHz as a VOC and as a WAV, both cut
    // 100 bytes into their samples' end: the VOC loads as the WAV does.
    const std::string wholeWav = SoundFiles::wav(22050, 22050, 1, 16);
    const std::string cutVoc = SoundFiles::vocOf(wholeWav.substr(44), 22050);
    const std::string cutWav = wholeWav.substr(0, wholeWav.size() - 100);
    const std::string forgedShoot = SoundFiles::withForgedLastPage(shoot);
    const std::string pageInShoot = SoundFiles::withPageInLastPacket(shoot);
    ASSERT_FALSE(pageInShoot.empty());
    const std::string forgedReload = SoundFiles::withForgedLastPage(reload);
    ASSERT_FALSE(forgedShoot.empty());
    ASSERT_FALSE(forgedReload.empty());
    // The head, up to the size the file is cut or stretched to (with a hole).
    auto sparse = [](const std::string& head, uint64_t size) {
        return [head, size](const std::string& path) {
            std::ofstream(path, std::ios::binary) << head;
            std::filesystem::resize_file(path, size);
        };
    };
    // Written through libsndfile, then cut to `keep` bytes of its data; all of it for npos.
    auto written = [](int format, double seconds, size_t keep) {
        return [format, seconds, keep](const std::string& path) {
            ASSERT_TRUE(SoundFiles::writeWithSndfile(path, format, 44100, 2, seconds)) << sf_strerror(nullptr);
            const std::string bytes = fileBytes(path);
            const size_t data = bytes.find("data");
            if (keep != std::string::npos && data != std::string::npos)
                std::filesystem::resize_file(path, data + 8 + keep);
        };
    };
    // A header of a format chunk of 18 bytes, as some writers make for PCM too.
    std::string wav46 = SoundFiles::wav(4410).substr(0, 44);
    wav46.replace(16, 4, SoundFiles::le32(18));
    wav46.insert(36, SoundFiles::le16(0));
    // An Opus file cut 20 bytes into the page after its first.
    auto opusCut = [](const std::string& path) {
        ASSERT_TRUE(SoundFiles::writeWithSndfile(path, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 0.5));
        const std::string bytes = fileBytes(path);
        std::filesystem::resize_file(path, bytes.find("OggS", 4) + 20);
    };
    auto captures = [&shoot](const std::string& path) {
        std::ofstream out(path, std::ios::binary);
        out << shoot;
        std::string block;
        for (int i = 0; i < (1 << 20) / 4; ++i)
            block += "OggS";
        for (int i = 0; i < 256; ++i)
            out << block;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;     // null where it loads
        const std::string* as; // the sound it loads as
    } cases[] = {
        {"WAV of 256 MiB of empty chunks after its format", sparse(riffWithFormat, 256ull << 20),
         "Chunk count in WAVE file exceeds limit of 10000", nullptr},
        {"the shot sound followed by zeros up to 100 GiB", sparse(shoot, 100ull << 30),
         " is larger than the 536870912 bytes a sample may read", nullptr},
        {"the shot sound followed by 256 MiB of capture patterns", captures, nullptr, &shoot},
        {"the shot sound with a page header forged in its last page", sparse(forgedShoot, forgedShoot.size()), nullptr,
         &forgedShoot},
        {"the reload sound with a page header forged in its last page", sparse(forgedReload, forgedReload.size()),
         nullptr, &forgedReload},
        {"the shot sound with a checksummed page inside its last page", sparse(pageInShoot, pageInShoot.size()),
         nullptr, &shoot},
        {"a WAV cut 100 bytes short of its data's length", sparse(cutWav, cutWav.size()), nullptr, &cutWav},
        {"a VOC cut 100 bytes short of its block's length", sparse(cutVoc, cutVoc.size() - 101), nullptr, &cutWav},
        // Each once held a sample of no frames, reported as loaded; every play then failed.
        {"an empty WAV", sparse(SoundFiles::wav(0), 44), " holds no sound", nullptr},
        {"a WAV cut right after its header of 44 bytes", sparse(SoundFiles::wav(4410), 44), " holds no sound", nullptr},
        {"a WAV cut right after its header of 46 bytes", sparse(wav46, 46), " holds no sound", nullptr},
        {"an IMA ADPCM WAV cut before its first whole block", written(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0.5, 100),
         " holds no sound", nullptr},
        {"an MS ADPCM WAV cut before its first whole block", written(SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 0.5, 100),
         " holds no sound", nullptr},
        {"a VOC of no frames", written(SF_FORMAT_VOC | SF_FORMAT_PCM_16, 0.0, std::string::npos), " holds no sound",
         nullptr},
        {"an Ogg Vorbis of no frames", written(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.0, std::string::npos),
         " holds no sound", nullptr},
        // The reason names what the file lacks.
        {"an Ogg of 20 bytes", sparse(shoot, 20), " ends before its first whole Ogg page", nullptr},
        {"an Ogg cut in its comment header", sparse(shoot, 200), " ends before the end of its Vorbis comment header",
         nullptr},
        {"an Opus cut in its comment header", opusCut, " ends before the end of its Opus comment header", nullptr},
        {"a FLAC in Ogg", [](const std::string& path) { ASSERT_TRUE(SoundFiles::writeOggFlac(path, 44100, 2, 0.5)); },
         " holds no Vorbis or Opus stream that the mixer decodes: its first stream is FLAC", nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.file("apparent" + std::to_string(index++));
        c.make(path);
        TestSupport::LogCapture log;
        Mix_Chunk* sample = nullptr;
        const TestSupport::IoCount io = TestSupport::ioOf([&] { sample = player->loadSample(path); });
        std::printf("| %-60s | %10.3f MiB read |\n", c.name, static_cast<double>(io.bytesRead) / (1 << 20));
        // A sample reads at most 512 MiB, past which it is refused, in large
        // blocks: the WAV's empty chunks, read 8 bytes at a time, took seconds.
        EXPECT_LE(io.bytesRead, 576u << 20) << io;
        EXPECT_LE(io.readCalls, 4096u) << io;
        if (c.reason) {
            EXPECT_EQ(sample, nullptr);
            EXPECT_TRUE(log.contains("FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"" + path + "\""))
                << log.text();
            EXPECT_TRUE(log.contains(c.reason)) << log.text();
            // Not cached: tried, and reported, again.
            EXPECT_EQ(player->loadSample(path), nullptr);
            EXPECT_EQ(TestSupport::occurrences(log.text(), "FAIL: SoundPlayer.loadSample: "), 4u) << log.text();
            continue;
        }
        const std::string expected = decodedByTheMixer(path + ".alone", *c.as);
        ASSERT_NE(sample, nullptr) << log.text();
        EXPECT_FALSE(expected.empty());
        const std::string bytes(reinterpret_cast<const char*>(sample->abuf), sample->alen);
        EXPECT_TRUE(bytes == expected) << sample->alen << " bytes, the mixer alone " << expected.size();
        // Loaded again under another name, it gives the same bytes.
        std::filesystem::create_hard_link(path, path + ".again");
        Mix_Chunk* again = player->loadSample(path + ".again");
        ASSERT_NE(again, nullptr) << log.text();
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(again->abuf), again->alen) == bytes);
        std::filesystem::remove(path);
    }
}

TEST_F(SoundPlayerTest, OrdinarySamplesLoadAsFastAsTheMixerAlone) {
    // The decoded size is told from the headers (or the decoder's own length),
    // which costs little beside the decoding. The game's own sounds, each under
    // many names, through the player and through the mixer alone.
    inWork.reset();
    std::vector<std::string> sounds;
    for (const auto& entry : std::filesystem::directory_iterator("data/sound"))
        sounds.push_back(entry.path().string());
    ASSERT_FALSE(sounds.empty());
    const int copies = 10;
    for (int i = 0; i < copies; ++i)
        for (size_t s = 0; s < sounds.size(); ++s)
            std::filesystem::copy_file(sounds[s], root.file("copy" + std::to_string(i) + "_" + std::to_string(s)));
    double alone = 0.0;
    double throughPlayer = 0.0;
    for (int i = 0; i < copies; ++i)
        for (size_t s = 0; s < sounds.size(); ++s) {
            const std::string path = root.file("copy" + std::to_string(i) + "_" + std::to_string(s));
            alone += TestSupport::secondsOf([&path] {
                Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
                ASSERT_NE(chunk, nullptr);
                Mix_FreeChunk(chunk);
            });
            throughPlayer += TestSupport::secondsOf([this, &path] { ASSERT_NE(player->loadSample(path), nullptr); });
        }
    EXPECT_LT(throughPlayer, 2.0 * alone + 0.05) << throughPlayer << " s through the player, " << alone << " s alone";
}

TEST_F(SoundPlayerTest, MusicStreamsOnlyRegularFilesAndReadsWholeOnlyWhatIsBounded) {
    // The music streams, but a FIFO blocked its open, and the module decoders,
    // which get whatever the mixer does not recognise, read a whole stream
    // first: a 64 GB file crashed one. The reason stays in the log.
    std::vector<TestSupport::HostileFile> kinds = TestSupport::hostileFiles();
    kinds.push_back({"unknown data one byte over the bound of what is read whole", [](const std::string& path) {
                         std::ofstream{path};
                         std::filesystem::resize_file(path, (64 << 20) + 1);
                     }});
    int index = 0;
    for (const TestSupport::HostileFile& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string name = "m" + std::to_string(index++) + ".ogg";
        kind.make(root.file("work/" + name));
        const long peakBefore = peakMiB();
        const TestSupport::IoCount before = TestSupport::threadIo();
        TestSupport::LogCapture log;
        player->music(name, 0, 0);
        // Refused before the decoders read on: a FIFO's open would hang here.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 64);
        EXPECT_TRUE(log.contains("FAIL: SoundPlayer.music: Nie udalo sie wczytac pliku muzyki \"" + name + "\""))
            << log.text();
        EXPECT_TRUE(log.contains("FAIL: SoundPlayer.music: " + name + " ") ||
                    log.contains("FAIL: SoundPlayer.music: Couldn't open " + name + ": no regular file"))
            << log.text();
        EXPECT_FALSE(Mix_PlayingMusic());
    }
    wav("work/after.wav", 44100);
    player->music("after.wav", 0, 0);
    EXPECT_TRUE(Mix_PlayingMusic());
}

namespace {

// Processor seconds the process has taken: unlike the time on the clock, it
// stays the same on a busy machine.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusKiB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// What loading one sample took in a process of its own.
struct ChildLoad {
    bool loaded = true;
    double seconds = 0.0; // of the processor
    uint64_t bytesRead = 0; // by the load
    long peakMiB = 0;
    uint64_t budgetPeak = 0; // what the decode held at most from SDL's allocator
    int status = -1; // the child's exit status: not 0 when the sanitizers found a leak
    int signal = 0;
    std::string log;
};

// Loads the sample in a forked process, so that its peak memory is its own
// and, under the sanitizers, its leak check runs when it exits.
ChildLoad loadInChild(const std::string& path) {
    const SoundChild::Run run = SoundChild::run([&path](const std::function<void(const std::string&)>& write) {
        TestSupport::LogCapture log;
        // A budget that holds nothing first: a load refused before its decode
        // then reads as holding nothing, not as what the parent held last.
        { Engine::Sound::DecodeBudget none(UINT64_MAX, 0); }
        const long before = statusKiB("VmRSS:");
        const double start = processorSeconds();
        const TestSupport::IoCount reads = TestSupport::threadIo();
        const bool loaded = Engine::Sound::getInstance()->loadSample(path) != nullptr;
        const uint64_t bytesRead = TestSupport::ioSince(reads).bytesRead;
        const double seconds = processorSeconds() - start;
        const long peak = (statusKiB("VmHWM:") - before) / 1024;
        write(std::to_string(loaded) + " " + std::to_string(seconds) + " " + std::to_string(peak) + " " +
              std::to_string(Engine::Sound::DecodeBudget::lastPeak()) + " " + std::to_string(bytesRead) + "\n" +
              log.text());
    });
    ChildLoad result;
    result.status = run.status;
    result.signal = run.signal;
    std::istringstream(run.report) >> result.loaded >> result.seconds >> result.peakMiB >> result.budgetPeak >>
        result.bytesRead;
    result.log = run.report.substr(std::min(run.report.size(), run.report.find('\n') + 1));
    return result;
}

} // namespace

namespace {

// Sounds that decode until their decoder stops, which their headers do not
// tell: a module that jumps back to its start never ends (one took 21.5 GB),
// a FLAC written through a pipe has no length, and an Ogg whose last page
// says one second goes on for fifteen minutes.
struct EndlessSound {
    std::string name; // also the file name
    std::function<bool(const std::string& path)> make;
    // What the refusal says after the file's name.
    std::string reason = " takes more than 150994944 bytes while it is decoded";
    // What the load may read: headers and the decode up to its bound.
    uint64_t maxBytesRead = 16u << 20;
};

void PrintTo(const EndlessSound& sound, std::ostream* out) {
    *out << sound.name;
}

const int FLAC = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
const int VORBIS = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
const int OPUS = SF_FORMAT_OGG | SF_FORMAT_OPUS;

const EndlessSound ENDLESS_SOUNDS[] = {
    {"looping.mod",
     [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << SoundFiles::loopingMod();
         return true;
     }},
    {"piped.flac",
     [](const std::string& path) {
         return SoundFiles::writeSilenceWithSndfile(path, FLAC, 8000, 1, 900) && SoundFiles::clearFlacLength(path);
     }},
    {"understated.ogg",
     [](const std::string& path) {
         return SoundFiles::writeSilenceWithSndfile(path, VORBIS, 8000, 1, 900) &&
                SoundFiles::setLastOggGranule(path, 8000);
     }},
    {"understated.opus",
     [](const std::string& path) {
         // Opus counts its granules at 48 kHz whatever the rate it was made at.
         return SoundFiles::writeSilenceWithSndfile(path, OPUS, 8000, 1, 900) &&
                SoundFiles::setLastOggGranule(path, 48000);
     }},
    // Damaged files whose comments' end a naive scan does not find: the
    // decoder skips the zeros, and libFLAC reads every padding block.
    // The check of each chained link's Vorbis setup reads on through the
    // zeros to the pages after them, as far as the read bound lets it; the
    // decode itself still stops at its bound.
    {"zeros_after_first_page.ogg",
     [](const std::string& path) {
         return SoundFiles::writeSilenceWithSndfile(path, VORBIS, 8000, 1, 900) &&
                SoundFiles::damageOgg(path, 1000, 400ull << 20);
     },
     " takes more than 150994944 bytes while it is decoded", (512ull << 20) + (16u << 20)},
    {"padded.flac",
     [](const std::string& path) {
         return SoundFiles::writeSilenceWithSndfile(path, FLAC, 8000, 1, 900) &&
                SoundFiles::padFlac(path, 100001, 400ull << 20);
     },
     " has more than 100000 metadata blocks"},
};

// One case each, as each takes seconds to make and decode: they run side by side.
class SoundDecodeBoundTest : public ::testing::TestWithParam<EndlessSound> {};

} // namespace

TEST_P(SoundDecodeBoundTest, StopsAtTheBound) {
    // Stopped at what a music decoder's load may hold (144 MiB), or before
    // the decode with a reason, reading no further than that needs, leaking nothing: what passes
    // past the limit is the copies of the files' own tags and, of a module,
    // of the whole file at most.
    TestSupport::TempDir root;
    const std::string path = root.file(GetParam().name);
    ASSERT_TRUE(GetParam().make(path));
    const ChildLoad load = loadInChild(path);
    std::printf("| %-26s | %8s | %-6s | %8s | %8s | %10s |\n", "sound", "KB", "loads", "cpu s", "peak MiB",
                "held MiB");
    std::printf("| %-26s | %8.0f | %-6s | %8.2f | %8ld | %10.2f |\n", GetParam().name.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / 1000, load.loaded ? "yes" : "NO",
                load.seconds, load.peakMiB, static_cast<double>(load.budgetPeak) / (1 << 20));
    EXPECT_FALSE(load.loaded);
    EXPECT_NE(load.log.find("FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"" + path + "\""),
              std::string::npos)
        << load.log;
    EXPECT_NE(load.log.find("FAIL: SoundPlayer.loadSample: " + path + GetParam().reason), std::string::npos)
        << load.log;
    // The decode stops at what it may hold, not at the file's end: the zeros and
    // the padding blocks of 400 MiB were read through.
    EXPECT_LE(load.bytesRead, GetParam().maxBytesRead) << "bytes read";
    EXPECT_LE(load.budgetPeak, 150994944u + std::filesystem::file_size(path) + 4096u);
    EXPECT_LT(load.peakMiB, 144 + 32 + QUARANTINE_MIB);
    EXPECT_EQ(load.status, 0) << "the child found a leak or failed";
}

INSTANTIATE_TEST_SUITE_P(Endless, SoundDecodeBoundTest, ::testing::ValuesIn(ENDLESS_SOUNDS), TestSupport::CaseName());

TEST(SoundCommentTest, ACommentLargerThanALoadMayHoldNeverCrashesIt) {
    // The game's shot sound with one comment of 150 MiB, more than a load may
    // hold: the mixer copies it without checking the copy, and refusing the
    // copy crashed it, also where the comment belongs to a stream behind
    // another's first page; an empty FLAC comment crashed it too. Each loads
    // whole or is refused with a reason, leaking nothing, and the load holds
    // no more than it may and the comment's copy.
    std::ifstream in("data/sound/shoot.ogg", std::ios::binary);
    const std::string shoot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TestSupport::TempDir root;
    ASSERT_TRUE(SoundFiles::writeWithSndfile(root.file("plain.opus"), OPUS, 48000, 2, 0.5));
    std::ifstream opusIn(root.file("plain.opus"), std::ios::binary);
    const std::string opus((std::istreambuf_iterator<char>(opusIn)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(SoundFiles::writeTaggedWithSndfile(root.file("tagged.flac"), FLAC, 44100, 2, 0.5));
    std::ifstream flacIn(root.file("tagged.flac"), std::ios::binary);
    const std::string flac((std::istreambuf_iterator<char>(flacIn)), std::istreambuf_iterator<char>());
    // Each made when its case runs: four files of 158 MB would be held at once.
    // The mixer takes an Ogg for Opus only where its first page is Opus's, so
    // the Opus behind another stream is refused before any comment is read,
    // whatever its comment holds.
    const std::string commented = SoundFiles::withOneComment(shoot, LARGE_COMMENT_BYTES);
    struct Case {
        const char* name;
        std::function<std::string()> make;
    } cases[] = {
        {"commented.ogg", [&commented] { return commented; }},
        {"multiplexed.ogg", [&commented] { return SoundFiles::behindAnotherStream(commented); }},
        {"commented.opus", [&opus] { return SoundFiles::withOneComment(opus, LARGE_COMMENT_BYTES); }},
        {"multiplexed.opus",
         [&opus] { return SoundFiles::behindAnotherStream(SoundFiles::withOneComment(opus, 5000)); }},
        // libFLAC hands the mixer a comment of no bytes as no text, which it copies.
        {"empty_comment.flac", [&flac] { return SoundFiles::withEmptyFlacComment(flac); }},
    };
    // The comment's copy: the text and its end.
    const uint64_t mayHold = 150994944 + LARGE_COMMENT_BYTES + 1;
    std::printf("| %-18s | %8s | %-6s | %8s | %8s | %10s |\n", "sound", "MB", "loads", "cpu s", "peak MiB", "held MiB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = root.file(c.name);
        {
            const std::string bytes = c.make();
            ASSERT_FALSE(bytes.empty());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
        const ChildLoad load = loadInChild(path);
        std::filesystem::remove(path);
        std::printf("| %-18s | %8.1f | %-6s | %8.2f | %8ld | %10.1f |\n", c.name, megabytes,
                    load.loaded ? "yes" : "NO", load.seconds, load.peakMiB,
                    static_cast<double>(load.budgetPeak) / (1 << 20));
        EXPECT_EQ(load.signal, 0) << "the child crashed";
        EXPECT_EQ(load.status, 0) << "the child crashed, found a leak or failed";
        EXPECT_TRUE(load.loaded || load.log.find("FAIL: SoundPlayer.loadSample: " + path + " ") != std::string::npos)
            << load.log;
        EXPECT_LE(load.budgetPeak, mayHold);
    }
}
