#include "engine/graphics/SpriteAnimation.h"

namespace Engine {
namespace Graphics {

Sprite::Animation::Animation() {}

Sprite::Animation::~Animation() {}

int Sprite::Animation::reduce(int direction) {
    return ((direction % DIRECTION_COUNT) + DIRECTION_COUNT) % DIRECTION_COUNT;
}

const Sprite::Direction& Sprite::Animation::getDirection(DirectionName direction) const {
    return directions[reduce(direction)];
}

Sprite::Direction& Sprite::Animation::getDirection(DirectionName direction) {
    return directions[reduce(direction)];
}

Sprite::Direction& Sprite::Animation::operator[](DirectionName direction) {
    return getDirection(direction);
}

Sprite::DirectionName Sprite::Animation::getDirectionClosestExisting(DirectionName direction) const {
    const int reduced = reduce(direction);
    if (directions[reduced].getFrameCount() > 0)
        return direction;
    // Probes d + 1, d - 1, d + 2, d - 2, ...: the counter-clockwise neighbour wins a tie.
    // Reduced first, so that the sum is defined for every int (INT_MAX + 1 is not).
    for (int step = 1; step <= DIRECTION_COUNT / 2; ++step) {
        for (int sign : {1, -1}) {
            int probe = reduce(reduced + sign * step);
            if (directions[probe].getFrameCount() > 0)
                return static_cast<DirectionName>(probe);
        }
    }
    return direction;
}

} // namespace Graphics
} // namespace Engine
