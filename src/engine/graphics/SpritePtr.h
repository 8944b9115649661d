#pragma once
// A handle on a shared sprite holding one reference to it, with one user's
// playback state: animation, direction, current frame, rate, time and looping.

#include "engine/core/ResourceHandle.h"
#include "engine/graphics/SpriteAnimation.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/render/ShaderPtr.h"

#include <cstdint>
#include <string>

namespace Engine {
namespace Graphics {

class SpritePtr : public Engine::Core::ResourceHandle<const Sprite, SpriteManager> {
public:
    SpritePtr();
    // Holds the same sprite; its playback starts afresh.
    SpritePtr(const SpritePtr& other);
    explicit SpritePtr(const Sprite* sprite);
    // The sprite manager's handle for the path; empty when loading failed.
    explicit SpritePtr(const std::string& path);
    ~SpritePtr();

    // Holds the sprite (releasing the one held before) and starts playback afresh.
    void assign(const Sprite* sprite);
    SpritePtr& operator=(const SpritePtr& other);
    // Exchanges the sprites and takes over the other's playback, keeping this
    // handle's time and looped flag.
    SpritePtr& operator=(SpritePtr&& other);

    // Advances play by seconds; the handle must hold a sprite.
    void update(float seconds);
    // A name the sprite lacks gives its default animation.
    void setAnimation(const std::string& name);
    // An index past the end gives the last animation.
    void setAnimation(uint32_t index);
    // The closest direction that has frames plays; the frame changes at the next update.
    void setDirection(Sprite::DirectionName direction);
    // Moves the time to the frame; the frame changes at the next update.
    void setFrame(uint32_t frame);

    // The frame for the current time; 0 while the rate is not above 0.
    uint32_t getFrameNumber() const;
    const Sprite::Frame* getCurrentFrame() const { return currentFrame; }
    const Engine::Render::ShaderPtr& getShader() const { return shader; }
    bool hasLooped() const { return looped; }

private:
    void resetPlayback();
    void startAnimation(const Sprite::Animation* next);

    Engine::Render::ShaderPtr shader;
    const Sprite::Animation* animation = nullptr;
    const Sprite::Direction* direction = nullptr;
    const Sprite::Frame* currentFrame = nullptr;
    Sprite::DirectionName directionName = Sprite::DOWN;
    float framesPerSecond = 0.0f;
    float time = 0.0f;
    bool looped = false;
};

} // namespace Graphics
} // namespace Engine
