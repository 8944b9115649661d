#pragma once
// One facing of a sprite animation: its frames in play order, the rate they
// play at and the frame that play returns to after the last one.

#include "engine/graphics/SpriteFrame.h"

#include <cstdint>
#include <vector>

namespace Engine {
namespace Graphics {

class Sprite::Direction {
public:
    Direction();
    ~Direction();

    void addFrame(const Frame& frame);
    // An index at or past the end gives the last frame; the direction must have one.
    const Frame& getFrame(uint32_t index) const;
    Frame& getFrame(uint32_t index);
    uint32_t getFrameCount() const { return static_cast<uint32_t>(frames.size()); }

    // Seconds for one pass over the frames; infinite at 0 frames per second.
    float getAnimationTime() const;
    float getFramesPerSecond() const { return framesPerSecond; }
    void setFramesPerSecond(float fps) { framesPerSecond = fps; }

    uint32_t getLoopFrameIndex() const { return static_cast<uint32_t>(loopFrameIndex); }
    // Below 0 or past the last frame means the last frame, so call it after adding the frames.
    void setLoopFrameIndex(int index);

private:
    std::vector<Frame> frames;
    float framesPerSecond = 0.0f;
    int32_t loopFrameIndex = 0;
};

} // namespace Graphics
} // namespace Engine
