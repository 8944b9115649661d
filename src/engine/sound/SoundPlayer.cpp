/*
 * Keeps one player, made on first request, that caches decoded samples by name, plays each on a
 * free mixer channel and holds one piece of looping music. A music change starts at once. If music
 * is playing and a fade-out is asked for, the change instead waits as a pending name, which
 * update() starts once the mixer reports that no music is playing.
 */
#include "engine/sound/SoundPlayer.h"

#include "engine/debug/Log.h"
#include "engine/io/Resource.h"
#include "engine/io/fallbackPath.h"
#include "engine/io/filesystem.h"
#include "engine/sound/sampleCost.h"

#include <SDL2/SDL.h>

namespace Engine {
namespace Sound {

namespace {

constexpr int CHUNK_FRAMES = 2048;
// The device is always opened as stereo, whatever init() gets; its channels argument counts mixing
// channels.
constexpr int OUTPUT_CHANNELS = 2;

} // namespace

SoundPlayer* SoundPlayer::instance = nullptr;

SoundPlayer* SoundPlayer::getInstance() {
    if (!instance)
        instance = new SoundPlayer();
    return instance;
}

SoundPlayer* getInstance() {
    return SoundPlayer::getInstance();
}

SoundPlayer::SoundPlayer() {}

SoundPlayer::~SoundPlayer() {
    // Every cached chunk is freed before the music, and the waiting name is cleared.
    for (auto& sample : samples)
        Mix_FreeChunk(sample.second);
    samples.clear();
    releaseMusic();
    pendingMusic.clear();
}

void SoundPlayer::listAudioDevices() const {
    LOG_DBG("SoundPlayer.init: Sterowniki:");
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        LOG_DBG("SoundPlayer.init:     [{:2d}]: {}", i, SDL_GetAudioDriver(i));
    LOG_DBG("SoundPlayer.init: Urzadzenia:");
    for (int j = 0; j < SDL_GetNumAudioDevices(0); ++j)
        LOG_DBG("SoundPlayer.init:     [{:2d}]: {}", j, SDL_GetAudioDeviceName(j, 0));
}

// Order matters: OGG support first, then the device, then the channels. If any step fails, SDL's
// error is logged and false is returned.
bool SoundPlayer::init(uint32_t channels, uint32_t rate) {
    LOG_INFO("SoundPlayer.init: Startowanie dzwieku...");
    LOG_DBG("SoundPlayer.init: [channels: {}][sampling: {}]", channels, rate);
    if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0) {
        LOG_FAIL("SoundPlayer.init: Nie udalo sie uruchomic SDL_Mixera");
        LOG_FAIL("SoundPlayer.init: {}", SDL_GetError());
        return false;
    }
    listAudioDevices();
    if (Mix_OpenAudio(static_cast<int>(rate), AUDIO_S16LSB, OUTPUT_CHANNELS, CHUNK_FRAMES) != 0) {
        LOG_FAIL("SoundPlayer.init: Nie udalo sie uruchomic dzwieku");
        LOG_FAIL("SoundPlayer.init: {}", SDL_GetError());
        return false;
    }
    LOG_DBG("SoundPlayer.init: Wybrany sterownik: {}", SDL_GetCurrentAudioDriver());
    // The result is how many channels now exist, so channels 0 fails here; any other positive
    // count that differs only warns.
    int granted = Mix_AllocateChannels(static_cast<int>(channels));
    if (granted <= 0) {
        LOG_FAIL("SoundPlayer.init: Nie udalo sie zaalokowac zadanej liczby kanalow ({})", channels);
        LOG_FAIL("SoundPlayer.init: {}", SDL_GetError());
        return false;
    }
    if (static_cast<uint32_t>(granted) != channels)
        LOG_WARN("SoundPlayer.init: Zadano {} kanalow, otrzymano {}", channels, granted);
    LOG_OK("SoundPlayer.init: Uruchomiono dzwiek");
    return true;
}

void SoundPlayer::play(const std::string& name, int32_t volume, int32_t channel, int32_t loops) {
    // loadSample is the loader the fallback lookup calls, so a cached chunk is returned without
    // decoding again.
    Mix_Chunk* sample = IO::loadWithFallback(name, [this](const std::string& path) { return loadSample(path); });
    if (!sample)
        return;
    // -1 takes the first free channel, so `channel` is never used for playback; a negative result
    // means no channel was free or playback failed.
    int playing = Mix_PlayChannelTimed(-1, sample, loops, -1);
    if (playing < 0) {
        LOG_FAIL("SoundPlayer.play: Nie udalo sie uruchomic dzwieku \"{}\"", name);
        return;
    }
    LOG_DBG("SoundPlayer.play: Odtwarzanie \"{}\", kanal {}, glosnosc {}, petle {}", name, channel, volume, loops);
    // The volume is set on the channel that got the sample, after the sample has started.
    Mix_Volume(playing, volume);
}

void SoundPlayer::play(const std::string& name, int32_t volume, int32_t loops) {
    play(name, volume, -1, loops);
}

Mix_Chunk* SoundPlayer::loadSample(const std::string& name) {
    auto cached = samples.find(name);
    if (cached != samples.end())
        return cached->second;
    Mix_Chunk* sample = nullptr;
    // A FIFO would block the open and a device never ends: neither reaches the decoder.
    if (SDL_RWops* stream = IO::openRegularFileStream(name, UINT64_MAX)) {
        sample = decodeWithinBound(stream, name);
        SDL_RWclose(stream);
    }
    // A failure is not cached, so each later play of that name tries to load it again.
    if (!sample) {
        LOG_FAIL("SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"{}\"", name);
        LOG_FAIL("SoundPlayer.loadSample: {}", SDL_GetError());
        return nullptr;
    }
    samples[name] = sample;
    return sample;
}

// Nulling the pointer makes a second call do nothing.
void SoundPlayer::releaseMusic() {
    if (currentMusic) {
        Mix_FreeMusic(currentMusic);
        currentMusic = nullptr;
    }
}

void SoundPlayer::music(const std::string& name, uint32_t fadeIn, uint32_t fadeOut) {
    LOG_INFO("SoundPlayer.music: Odtwarzanie muzyki \"{}\"", name);
    // The old music keeps its handle while it fades. update() later calls back with fadeOut 0,
    // which frees that handle and loads the waiting name.
    if (Mix_PlayingMusic() && fadeOut != 0) {
        LOG_DBG("SoundPlayer.music: Muzyka gra (fadeout {}ms)", fadeOut);
        pendingFadeIn = fadeIn;
        pendingMusic = name;
        Mix_FadeOutMusic(static_cast<int>(fadeOut));
        return;
    }
    if (Mix_PlayingMusic()) {
        LOG_DBG("SoundPlayer.music: Muzyka gra, zatrzymywanie");
        Mix_HaltMusic();
    }
    releaseMusic();
    // This request supersedes any waiting one, so update() neither restarts it after
    // a stop nor retries a missing track every frame.
    pendingMusic.clear();
    // A FIFO or device never reaches the mixer (the resource access refuses it);
    // the reason is logged before a later call can overwrite it.
    SDL_RWops* stream = IO::Resource::getRW(name);
    // A stream the whole-read check refuses is closed here, since the mixer never takes it.
    if (stream && !fitsWholeRead(stream, name)) {
        SDL_RWclose(stream);
        stream = nullptr;
    }
    if (stream)
        stream = openMusicView(stream);
    // The 1 hands the stream to the mixer, which closes it when the music is freed.
    currentMusic = stream ? Mix_LoadMUS_RW(stream, 1) : nullptr;
    if (!currentMusic) {
        LOG_FAIL("SoundPlayer.music: Nie udalo sie wczytac pliku muzyki \"{}\"", name);
        LOG_FAIL("SoundPlayer.music: {}", SDL_GetError());
        return;
    }
    if (fadeIn != 0)
        Mix_FadeInMusic(currentMusic, -1, static_cast<int>(fadeIn));
    else
        Mix_PlayMusic(currentMusic, -1);
}

void SoundPlayer::update() {
    // Polled each frame; it acts only once a name is waiting and the fade-out has ended.
    if (pendingMusic.empty() || Mix_PlayingMusic())
        return;
    // music() clears the waiting name, so it is passed as a copy.
    std::string name = pendingMusic;
    // Nothing is playing now, so fadeOut 0 sends music() down its direct path.
    music(name, pendingFadeIn, 0);
}

void SoundPlayer::stop(uint32_t fadeOut) {
    // A stop also cancels music that waits for the current one to fade out.
    pendingMusic.clear();
    if (fadeOut != 0)
        Mix_FadeOutMusic(static_cast<int>(fadeOut));
    else
        Mix_HaltMusic();
}

void SoundPlayer::clear() {
    // The device is closed before the decoder libraries are unloaded.
    Mix_CloseAudio();
    Mix_Quit();
}

} // namespace Sound
} // namespace Engine
