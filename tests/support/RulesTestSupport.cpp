/*
 * Supplies the rule tests' scaffolding: a WAV of silence built byte by byte for writeSound, the
 * dummy audio driver opened once per process, and enemies and civilians placed straight into a
 * LevelProbe's targets.
 */
#include "support/RulesTestSupport.h"

#include "engine/sound/SoundPlayer.h"
#include "game/Target.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace RulesTestSupport {

namespace {

void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 16-bit stereo PCM at 44100 Hz, 441 frames (10 ms) of silence.
std::string silentWav() {
    const uint32_t frames = 441;
    // Four bytes a frame (two channels of 16 bits), so 441 frames take 1764 bytes.
    const uint32_t dataSize = frames * 4;
    std::string wav = "RIFF";
    // The RIFF size counts everything after its own field: 36 bytes of header plus the data.
    putLittleEndian(wav, 36 + dataSize, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, 1, 2);
    putLittleEndian(wav, 2, 2);
    putLittleEndian(wav, 44100, 4);
    putLittleEndian(wav, 44100 * 4, 4);
    putLittleEndian(wav, 4, 2);
    putLittleEndian(wav, 16, 2);
    wav += "data";
    putLittleEndian(wav, dataSize, 4);
    wav.append(dataSize, '\0');
    return wav;
}

} // namespace

DataFreeWorkingDir::DataFreeWorkingDir() : inTemp(temp.path()) {}

void DataFreeWorkingDir::writeSound(const std::string& name) const {
    temp.write(name, silentWav());
}

bool openDummyAudio() {
    // A static initialised once, so a failed init is not retried.
    static const bool opened = [] {
        // Set before init so that SDL's audio picks the dummy driver.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return Engine::Sound::getInstance()->init(32, 44100);
    }();
    return opened;
}

void LevelProbe::addEnemy(float x, float y) {
    auto target = std::make_shared<Game::Target>();
    target->initEnemy(Engine::Math::Vector(x, y, 0.0f, 0.0f), Engine::Math::Vector());
    targets.push_back(target);
}

void LevelProbe::addCivilian(float x, float y) {
    auto target = std::make_shared<Game::Target>();
    target->initCivilian(Engine::Math::Vector(x, y, 0.0f, 0.0f), Engine::Math::Vector());
    targets.push_back(target);
}

} // namespace RulesTestSupport
