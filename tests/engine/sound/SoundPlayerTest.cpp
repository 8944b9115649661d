#include "SoundFiles.h"
#include "engine/sound/SoundPlayer.h"

#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using Engine::Sound::SoundPlayer;
using TestSupport::peakMiB;
using TestSupport::secondsSince;

namespace {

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
        const auto start = std::chrono::steady_clock::now();
        TestSupport::LogCapture log;
        player->play(name, 128, 0);
        EXPECT_LT(secondsSince(start), 5.0);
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
        EXPECT_LT(peakMiB() - peakBefore, 160);
        EXPECT_TRUE(log.contains("FAIL: SoundPlayer.loadSample: " + name + " takes more than ")) << log.text();
        EXPECT_TRUE(log.contains(" bytes while it is decoded")) << log.text();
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
        const auto start = std::chrono::steady_clock::now();
        TestSupport::LogCapture log;
        player->music(name, 0, 0);
        EXPECT_LT(secondsSince(start), 5.0);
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
