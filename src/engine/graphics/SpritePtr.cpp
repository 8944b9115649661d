/*
 * Keeps one reference to a shared sprite and one user's playback on it. Copying and assigning go
 * through assign, which clears playback and starts the sprite's default animation with the
 * sprite's shader. update advances time and picks the frame from the current direction. The
 * setters only switch animation or direction or move time, so the shown frame follows at the next
 * update. Move assignment instead carries the other handle's playback over.
 */
#include "engine/graphics/SpritePtr.h"

#include <utility>

namespace Engine {
namespace Graphics {

SpritePtr::SpritePtr() {}

// The base is default-built so that the sprite is taken through assign, which restarts playback
// rather than copying it.
SpritePtr::SpritePtr(const SpritePtr& other) : ResourceHandle() {
    assign(other.get());
}

SpritePtr::SpritePtr(const Sprite* sprite) {
    assign(sprite);
}

SpritePtr::SpritePtr(const std::string& path) {
    *this = SpriteManager::getInstance().get(path);
}

SpritePtr::~SpritePtr() {
    // Only the base gives up the sprite here, so the dying handle's playback is not reset.
    ResourceHandle::assign(nullptr);
}

void SpritePtr::assign(const Sprite* sprite) {
    ResourceHandle::assign(sprite);
    // Playback is cleared before the null check, so an empty handle keeps no animation, direction
    // or frame from an earlier sprite.
    resetPlayback();
    if (!sprite)
        return;
    shader = sprite->getShader();
    startAnimation(sprite->getDefaultAnimation());
}

SpritePtr& SpritePtr::operator=(const SpritePtr& other) {
    assign(other.get());
    return *this;
}

SpritePtr& SpritePtr::operator=(SpritePtr&& other) {
    ResourceHandle::operator=(std::move(other));
    shader = other.shader;
    animation = other.animation;
    direction = other.direction;
    currentFrame = other.currentFrame;
    directionName = other.directionName;
    framesPerSecond = other.framesPerSecond;
    return *this;
}

void SpritePtr::resetPlayback() {
    shader = Engine::Render::ShaderPtr();
    animation = nullptr;
    direction = nullptr;
    currentFrame = nullptr;
    directionName = Sprite::DOWN;
    framesPerSecond = 0.0f;
    time = 0.0f;
    looped = false;
}

void SpritePtr::startAnimation(const Sprite::Animation* next) {
    animation = next;
    // The earlier direction carries over, replaced by the closest one this animation has.
    directionName = animation->getDirectionClosestExisting(directionName);
    direction = &animation->getDirection(directionName);
    currentFrame = &direction->getFrame(0);
    framesPerSecond = direction->getFramesPerSecond();
    time = 0.0f;
    looped = false;
}

void SpritePtr::update(float seconds) {
    time += seconds;
    // A rate not above 0 never wraps: the first frame shows for ever.
    if (framesPerSecond > 0.0f) {
        float length = static_cast<float>(direction->getFrameCount()) / framesPerSecond;
        if (time >= length) {
            // For example, 10 frames at 5 fps last 2 s with loop frame 4: a time of 2.3 becomes
            // 0.3 + 0.8 = 1.1, which is frame 5.
            time = (time - length) + static_cast<float>(direction->getLoopFrameIndex()) / framesPerSecond;
            looped = true;
        }
    }
    currentFrame = &direction->getFrame(getFrameNumber());
}

void SpritePtr::setAnimation(const std::string& name) {
    const Sprite::Animation* next = get()->getAnimation(name);
    if (next != animation)
        startAnimation(next);
}

void SpritePtr::setAnimation(uint32_t index) {
    const Sprite::Animation* next = get()->getAnimation(index);
    if (next != animation)
        startAnimation(next);
}

void SpritePtr::setDirection(Sprite::DirectionName next) {
    if (next == directionName)
        return;
    directionName = next;
    // Unlike startAnimation, the requested name is kept, so a later animation switch looks for
    // that direction again.
    direction = &animation->getDirection(animation->getDirectionClosestExisting(next));
    framesPerSecond = direction->getFramesPerSecond();
    time = 0.0f;
    looped = false;
}

void SpritePtr::setFrame(uint32_t frame) {
    uint32_t count = direction->getFrameCount();
    if (frame >= count)
        frame = count - 1;
    // This is the frame's start: with 2 s over 10 frames, frame 3 gives 0.6 s, and frame 12 is
    // clamped to 9, giving 1.8 s.
    time = (direction->getAnimationTime() * static_cast<float>(frame)) / static_cast<float>(count);
    looped = false;
}

uint32_t SpritePtr::getFrameNumber() const {
    if (!(framesPerSecond > 0.0f))
        return 0;
    float frames = framesPerSecond * time;
    // Negative, NaN and out-of-range values have no unsigned conversion.
    if (!(frames > 0.0f))
        return 0;
    // 2^32 is the first float past the uint32_t range, and UINT32_MAX itself has no exact float.
    if (frames >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(frames);
}

} // namespace Graphics
} // namespace Engine
