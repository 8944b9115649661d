/*
 * Keeps one direction's frames in play order with its rate and loop frame; the index getters turn
 * an index past the end into the last frame.
 */
#include "engine/graphics/SpriteDirection.h"

namespace Engine {
namespace Graphics {

Sprite::Direction::Direction() {}

Sprite::Direction::~Direction() {}

void Sprite::Direction::addFrame(const Frame& frame) {
    frames.push_back(frame);
}

const Sprite::Frame& Sprite::Direction::getFrame(uint32_t index) const {
    if (index >= frames.size())
        return frames.back();
    return frames[index];
}

Sprite::Frame& Sprite::Direction::getFrame(uint32_t index) {
    if (index >= frames.size())
        return frames.back();
    return frames[index];
}

float Sprite::Direction::getAnimationTime() const {
    // Four frames at 8 frames per second take 0.5 seconds.
    return static_cast<float>(frames.size()) / framesPerSecond;
}

void Sprite::Direction::setLoopFrameIndex(int index) {
    int count = static_cast<int>(frames.size());
    // With four frames, 7 and -1 both give 3.
    if (index < 0 || index >= count)
        index = count - 1;
    loopFrameIndex = index;
}

} // namespace Graphics
} // namespace Engine
