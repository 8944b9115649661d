#pragma once
// Plays sound samples by file name, volume and loop count, and one piece of
// streamed music with fades, through SDL2_mixer. Owns every sample it has
// loaded (kept for the whole run) and the current music.

#include <SDL2/SDL_mixer.h>

#include <cstdint>
#include <map>
#include <string>

namespace Engine {
namespace Sound {

class SoundPlayer {
public:
    // The one player, created on the first call and never deleted.
    static SoundPlayer* getInstance();

    // Opens the mixer with `channels` mixing channels at `rate` Hz; false with FAIL lines.
    bool init(uint32_t channels, uint32_t rate);
    // Plays the sample on the first free channel; `channel` only shows in the debug line.
    void play(const std::string& name, int32_t volume, int32_t channel, int32_t loops);
    void play(const std::string& name, int32_t volume, int32_t loops);
    // The cached sample of that name, loaded on first use; null (not cached) on failure.
    Mix_Chunk* loadSample(const std::string& name);
    // Starts looping music; while music plays and fadeOut is not 0, the new music waits
    // for the old one to fade out and is started by update().
    void music(const std::string& name, uint32_t fadeIn, uint32_t fadeOut);
    void update();
    void stop(uint32_t fadeOut);
    // Closes the mixer; samples and music stay held.
    void clear();

private:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    void releaseMusic();
    void listAudioDevices() const;

    static SoundPlayer* instance;

    std::map<std::string, Mix_Chunk*> samples;
    Mix_Music* currentMusic = nullptr;
    uint32_t pendingFadeIn = 0;
    std::string pendingMusic;
};

SoundPlayer* getInstance();

} // namespace Sound
} // namespace Engine
