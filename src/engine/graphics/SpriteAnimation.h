#pragma once
// One named animation of a sprite: exactly eight directions, indexed by
// Sprite::DirectionName. Including this header completes every part of a sprite.

#include "engine/graphics/SpriteDirection.h"

namespace Engine {
namespace Graphics {

class Sprite::Animation {
public:
    static constexpr int DIRECTION_COUNT = 8;

    Animation();
    ~Animation();

    // Any value is taken modulo 8 with a non-negative result (9 gives direction 1).
    const Direction& getDirection(DirectionName direction) const;
    Direction& getDirection(DirectionName direction);
    Direction& operator[](DirectionName direction);

    // The direction itself when it has frames, else the nearest that has, turning
    // counter-clockwise first; the direction itself when none has frames.
    DirectionName getDirectionClosestExisting(DirectionName direction) const;

private:
    static int reduce(int direction);

    Direction directions[DIRECTION_COUNT];
};

} // namespace Graphics
} // namespace Engine
