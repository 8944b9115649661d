#include "game/levelTimeline.h"

#include "engine/math/TVector.h"
#include "engine/math/mathconstants.h"
#include "engine/utils/Random.h"
#include "game/TargetQueue.h"

#include <cmath>

namespace Game {

namespace {

using Engine::Math::Vector;

// Where a target appears: one of the eight anchors, or near the centre.
enum Anchor { A0, A1, A2, A3, A4, A5, A6, A7, CENTRE };

// Offsets of a target's centre from the screen centre (y up).
const Vector ANCHOR_OFFSETS[] = {
    Vector(-320.0f, 25.0f, 0.0f, 0.0f),   Vector(-35.0f, -32.0f, 0.0f, 0.0f),
    Vector(-395.0f, -239.0f, 0.0f, 0.0f), Vector(200.0f, -198.0f, 0.0f, 0.0f),
    Vector(457.0f, -164.0f, 0.0f, 0.0f),  Vector(386.0f, 45.0f, 0.0f, 0.0f),
    Vector(171.0f, 12.0f, 0.0f, 0.0f),    Vector(181.0f, 197.0f, 0.0f, 0.0f),
};

// A direction range in degrees and a speed range in pixels per second; a
// still target takes no draw at all.
struct Motion {
    bool still;
    float a0, a1, s0, s1;
};

constexpr Motion STILL = {true, 0.0f, 0.0f, 0.0f, 0.0f};

constexpr Motion R(float a0, float a1, float s0, float s1) {
    return Motion{false, a0, a1, s0, s1};
}

constexpr TargetQueue::Type E = TargetQueue::ENEMY;
constexpr TargetQueue::Type Cv = TargetQueue::CIVILIAN;

// One line of the timeline: `count` items alike, pushed into `batch` in this
// order. Lines of one batch follow each other.
struct Line {
    int batch;
    int count;
    TargetQueue::Type type;
    Anchor anchor;
    Motion motion;
    float delay;
};

const Line TIMELINE[] = {
    {1, 1, E, A0, STILL, 2.0f},
    {2, 1, E, A0, STILL, 2.0f},
    {3, 1, E, A0, R(0, 360, 10, 30), 2.0f},
    {4, 1, E, A1, STILL, 0.0f},
    {5, 1, E, A0, R(0, 360, 20, 60), 0.5f},
    {6, 1, Cv, A6, STILL, 0.5f},
    {7, 1, E, A0, R(0, 360, 10, 30), 0.5f},
    {7, 1, E, A1, R(0, 360, 10, 30), 0.5f},
    {8, 1, E, A7, R(0, 360, 50, 80), 0.5f},
    {9, 1, E, A1, R(0, 360, 50, 80), 0.5f},
    {10, 1, E, A0, R(0, 360, 50, 80), 0.5f},
    {11, 1, Cv, A2, R(0, 360, 0, 0), 0.5f},
    {12, 1, E, A3, R(0, 360, 50, 70), 0.1f},
    {13, 1, E, A3, R(0, 360, 70, 90), 0.1f},
    {14, 1, E, A3, R(0, 360, 90, 110), 0.1f},
    {15, 1, E, A3, R(0, 360, 110, 130), 0.1f},
    {16, 3, E, A0, R(0, 360, 50, 80), 0.0f},
    {16, 3, E, A1, R(0, 360, 50, 80), 0.0f},
    {17, 1, E, A3, R(0, 360, 50, 80), 0.5f},
    {18, 1, Cv, A2, R(0, 360, 50, 80), 0.5f},
    {19, 1, E, A0, R(0, 360, 50, 80), 0.1f},
    {20, 1, E, A1, R(0, 360, 50, 80), 0.1f},
    {21, 1, E, A5, R(90, 270, 150, 180), 1.0f},
    {22, 1, E, A5, R(90, 270, 150, 180), 0.0f},
    {23, 1, E, A5, R(90, 270, 150, 180), 0.0f},
    {24, 1, E, A5, R(90, 270, 150, 180), 0.0f},
    {25, 1, Cv, A5, STILL, 0.1f},
    {26, 1, E, A0, R(0, 360, 10, 20), 0.5f},
    {27, 1, E, A1, R(0, 360, 10, 20), 0.5f},
    {28, 1, E, A7, R(0, 360, 10, 20), 0.5f},
    {29, 1, E, A6, R(0, 360, 10, 20), 0.5f},
    {30, 1, E, A5, R(0, 360, 10, 20), 0.5f},
    {31, 1, E, A4, R(0, 360, 10, 20), 0.5f},
    {32, 1, E, A3, R(0, 360, 10, 20), 0.5f},
    {33, 1, E, A2, R(0, 360, 10, 20), 0.5f},
    {34, 1, E, A0, R(0, 360, 10, 20), 0.1f},
    {35, 1, E, A1, R(0, 360, 10, 20), 0.1f},
    {36, 1, E, A7, R(0, 360, 10, 20), 0.1f},
    {37, 1, E, A6, R(0, 360, 10, 20), 0.1f},
    {38, 1, E, A5, R(0, 360, 10, 20), 0.1f},
    {39, 1, E, A4, R(0, 360, 10, 20), 0.1f},
    {40, 1, E, A3, R(0, 360, 10, 20), 0.1f},
    {41, 1, E, A2, R(0, 360, 10, 20), 0.1f},
    {42, 1, E, A0, R(0, 360, 10, 20), 0.1f},
    {43, 1, Cv, A1, STILL, 0.2f},
    {44, 2, E, A0, R(0, 360, 50, 80), 0.1f},
    {44, 2, E, A1, R(0, 360, 50, 80), 0.1f},
    {45, 2, E, A6, R(0, 360, 50, 80), 0.1f},
    {45, 2, E, A7, R(0, 360, 50, 80), 0.1f},
    {46, 1, Cv, A0, STILL, 0.2f},
    {47, 5, E, A5, R(0, 360, 50, 80), 0.1f},
    {47, 1, Cv, A5, STILL, 0.1f},
    {48, 1, E, A0, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A1, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A7, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A6, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A5, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A4, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A3, R(0, 360, 10, 20), 0.1f},
    {48, 1, E, A2, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A0, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A1, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A7, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A6, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A5, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A4, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A3, R(0, 360, 10, 20), 0.1f},
    {49, 2, E, A2, R(0, 360, 10, 20), 0.1f},
    {49, 1, Cv, A6, R(0, 360, 10, 20), 0.1f},
    {49, 1, Cv, A0, R(0, 360, 10, 20), 0.1f},
    {50, 1, E, A4, R(0, 360, 80, 120), 0.5f},
    {51, 1, E, A2, R(0, 360, 80, 120), 0.5f},
    {52, 1, E, A2, R(0, 360, 80, 120), 0.5f},
    {53, 1, E, A4, R(0, 360, 80, 120), 0.5f},
    {54, 1, Cv, CENTRE, R(0, 360, 0, 0), 0.2f},
};

// 0 <= u < 1 from the engine's generator (0 to 32767).
float drawUnit() {
    return static_cast<float>(Engine::Utils::Random::next()) / 32768.0f;
}

// Direction first, speed second; a speed range of 0 to 0 still takes both draws.
Vector randomVelocity(float a0, float a1, float s0, float s1) {
    float degrees = (a1 - a0) * drawUnit() + a0;
    float speed = (s1 - s0) * drawUnit() + s0;
    float radians = degrees * Engine::Math::DEG_TO_RAD;
    return Vector(static_cast<float>(speed * std::cos(static_cast<double>(radians))),
                  static_cast<float>(speed * std::sin(static_cast<double>(radians))), 0.0f, 0.0f);
}

// The first draw gives the vertical component, the second the horizontal one.
Vector randomOffset(float size) {
    float vertical = drawUnit();
    float horizontal = drawUnit();
    return Vector((horizontal - 0.5f) * size, (vertical - 0.5f) * size, 0.0f, 0.0f);
}

Vector makeVelocity(const Motion& motion) {
    if (motion.still)
        return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return randomVelocity(motion.a0, motion.a1, motion.s0, motion.s1);
}

// A target is placed by its top-left corner, so an anchor at the target's
// centre moves it by half the 128-pixel box.
Vector makePosition(Anchor anchor, const Vector& centre) {
    if (anchor == CENTRE)
        return centre + randomOffset(20.0f);
    return (centre + Vector(-64.0f, 64.0f, 0.0f, 0.0f)) + ANCHOR_OFFSETS[anchor];
}

} // namespace

void buildLevelTimeline(TargetQueue& queue, float windowWidth, float windowHeight) {
    const Vector centre(windowWidth / 2.0f, windowHeight / 2.0f, 0.0f, 0.0f);
    int openBatch = 0;
    for (const Line& line : TIMELINE) {
        if (line.batch != openBatch) {
            queue.prepareNextItem();
            openBatch = line.batch;
        }
        for (int i = 0; i < line.count; ++i) {
            TargetQueue::Item item;
            item.type = line.type;
            // The velocity is drawn before the position.
            item.velocity = makeVelocity(line.motion);
            item.position = makePosition(line.anchor, centre);
            item.delay = line.delay;
            queue.pushItem(item);
        }
    }
    queue.flushItems();
}

} // namespace Game
