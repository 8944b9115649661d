/*
 * Tests Game::buildLevelTimeline, which fills a TargetQueue with the level's batches for a 1280 ×
 * 1024 window and draws its random values from the shared Engine::Utils::Random. Each test seeds
 * that generator, builds a queue, and reads getItems for the play order after shuffling, or
 * getBatches for the batches (numbered here from 1). The checks cover the counts and batch sizes,
 * the anchors each item starts at, which items are still, the ranges of speed and direction, the
 * exact order of random draws, and that one seed always gives one timeline.
 */
#include "game/levelTimeline.h"

#include "engine/math/TVector.h"
#include "engine/utils/Random.h"
#include "game/TargetQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using Engine::Math::Vector;
using Game::TargetQueue;

namespace {

// Positions depend on the window size: the anchors are offsets from its centre (640, 512), and the
// last item lies near that centre.
constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 1024.0f;

// Top-left corners of the targets at the eight anchors in a 1280 x 1024
// window: the centre (640, 512), half a box up-left, then the anchor's offset.
const Vector ANCHORS[] = {
    Vector(256, 601, 0, 0), Vector(541, 544, 0, 0), Vector(181, 337, 0, 0), Vector(776, 378, 0, 0),
    Vector(1033, 412, 0, 0), Vector(962, 621, 0, 0), Vector(747, 588, 0, 0), Vector(757, 773, 0, 0),
};

// Seeding before each build makes the timeline depend only on the seed, even after earlier tests
// have used the generator.
TargetQueue build(uint32_t seed) {
    Engine::Utils::Random::seed(seed);
    TargetQueue queue;
    Game::buildLevelTimeline(queue, WIDTH, HEIGHT);
    return queue;
}

float speed(const Vector& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Compares all four components exactly; anchorOf relies on this to tell an anchor corner from any
// other position.
bool same(const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Returns the anchor's index from 0 to 7, or -1 for a position at no anchor, such as the last
// item's near the centre.
int anchorOf(const Vector& position) {
    for (int i = 0; i < 8; ++i) {
        if (same(position, ANCHORS[i]))
            return i;
    }
    return -1;
}

// Batch numbers start at 1; at() throws std::out_of_range for a number outside 1 to 54.
const std::vector<TargetQueue::Item>& batch(const TargetQueue& queue, int number) {
    return queue.getBatches().at(static_cast<size_t>(number - 1));
}

} // namespace

// Before the first update, a built queue sits at index 0 with nothing ready and is not finished.
// Its 85 enemies and 10 civilians make up the 95 items.
TEST(LevelTimelineTest, HoldsTheWholeTimeline) {
    TargetQueue queue = build(1);
    ASSERT_EQ(queue.getBatches().size(), 54u);
    ASSERT_EQ(queue.getItems().size(), 95u);
    EXPECT_EQ(queue.getIndex(), 0u);
    EXPECT_FALSE(queue.isNextItemReady());
    EXPECT_FALSE(queue.isFinished());

    int enemies = 0;
    int civilians = 0;
    for (const TargetQueue::Item& item : queue.getItems()) {
        enemies += item.type == TargetQueue::ENEMY;
        civilians += item.type == TargetQueue::CIVILIAN;
    }
    EXPECT_EQ(enemies, 85);
    EXPECT_EQ(civilians, 10);

    // Item counts of batches 1 to 54 in order; they add up to 95.
    const size_t sizes[54] = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4, 1, 6, 8, 18, 1, 1, 1, 1, 1};
    for (int b = 1; b <= 54; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(batch(queue, b).size(), sizes[b - 1]);
    }
}

// Batch 1 has one item and keeps its place, so the first item played is A0's corner (256, 601),
// standing still, after 2 s.
TEST(LevelTimelineTest, FirstItemIsTheStillEnemyAtA0AfterTwoSeconds) {
    TargetQueue queue = build(7);
    const TargetQueue::Item& first = queue.getItems().front();
    EXPECT_EQ(first.type, TargetQueue::ENEMY);
    EXPECT_TRUE(same(first.position, Vector(256, 601, 0, 0)));
    EXPECT_TRUE(same(first.velocity, Vector(0, 0, 0, 0)));
    EXPECT_EQ(first.delay, 2.0f);
}

// A batch of one is never shuffled, so its item keeps a fixed play index. That index is the number
// of items in all earlier batches. For example, batch 11 plays at 11 because batches 1 to 10 hold
// 11 items, batch 7 holding two.
TEST(LevelTimelineTest, BatchesOfOneKeepTheirPlace) {
    TargetQueue queue = build(3);
    // Civilians standing alone in their batches, in the playing order.
    struct Case {
        int batch;
        size_t playIndex;
        int anchor;
        float delay;
    };
    const Case cases[] = {{6, 5, 6, 0.5f}, {11, 11, 2, 0.5f}, {25, 30, 5, 0.1f}, {43, 48, 1, 0.2f}, {46, 57, 0, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        const TargetQueue::Item& item = queue.getItems().at(c.playIndex);
        EXPECT_EQ(item.type, TargetQueue::CIVILIAN);
        EXPECT_EQ(anchorOf(item.position), c.anchor);
        EXPECT_EQ(item.delay, c.delay);
    }
}

// Only the civilians of batch 47 stand still; its other items move. Every velocity keeps z and w
// at 0.
TEST(LevelTimelineTest, StillAndMovingItems) {
    TargetQueue queue = build(11);
    // Still by definition, or with a speed range of 0 to 0.
    const int stillBatches[] = {1, 2, 4, 6, 11, 25, 43, 46, 54};
    for (int b = 1; b <= 54; ++b) {
        bool still = std::find(std::begin(stillBatches), std::end(stillBatches), b) != std::end(stillBatches);
        for (const TargetQueue::Item& item : batch(queue, b)) {
            SCOPED_TRACE(b);
            bool stillCivilianOf47 = b == 47 && item.type == TargetQueue::CIVILIAN;
            if (still || stillCivilianOf47) {
                EXPECT_EQ(speed(item.velocity), 0.0f);
            } else {
                EXPECT_GT(speed(item.velocity), 0.0f);
            }
            EXPECT_EQ(item.velocity.z, 0.0f);
            EXPECT_EQ(item.velocity.w, 0.0f);
        }
    }
}

// Each item's speed must lie in its batch's range under four seeds; the 0.01 slack covers float
// rounding in cos and sin.
TEST(LevelTimelineTest, SpeedsAndDirectionsStayInTheirRanges) {
    for (uint32_t seed : {1u, 2u, 3u, 1000u}) {
        SCOPED_TRACE(seed);
        TargetQueue queue = build(seed);
        struct Case {
            int batch;
            float s0;
            float s1;
            bool leftward;
        };
        const Case cases[] = {{3, 10, 30, false}, {5, 20, 60, false},  {15, 110, 130, false}, {21, 150, 180, true},
                              {24, 150, 180, true}, {26, 10, 20, false}, {50, 80, 120, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.batch);
            const TargetQueue::Item& item = batch(queue, c.batch).front();
            EXPECT_GE(speed(item.velocity), c.s0 - 0.01f);
            EXPECT_LE(speed(item.velocity), c.s1 + 0.01f);
            // Directions from 90 to 270 degrees point left.
            if (c.leftward) {
                // A direction from 90 to 270 degrees has a cosine of 0 or less, so x must not be
                // positive beyond rounding.
                EXPECT_LE(item.velocity.x, 0.001f);
            }
        }
    }
}

// Every item before the last starts at an anchor. The last is a civilian whose offset (u − 0.5) ×
// 20, with u from 0 up to 1, puts it from 10 px below to under 10 px above the centre on each
// axis.
TEST(LevelTimelineTest, ItemsSpawnAtTheAnchorsAndTheLastNearTheCentre) {
    TargetQueue queue = build(21);
    const std::vector<TargetQueue::Item>& items = queue.getItems();
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(anchorOf(items[i].position), 0);
    }
    const Vector& last = items.back().position;
    EXPECT_EQ(items.back().type, TargetQueue::CIVILIAN);
    EXPECT_GE(last.x, 630.0f);
    EXPECT_LT(last.x, 650.0f);
    EXPECT_GE(last.y, 502.0f);
    EXPECT_LT(last.y, 522.0f);

    // Batch 16: three at A0 and three at A1, with no delay.
    int atA0 = 0;
    int atA1 = 0;
    for (const TargetQueue::Item& item : batch(queue, 16)) {
        atA0 += anchorOf(item.position) == 0;
        atA1 += anchorOf(item.position) == 1;
        EXPECT_EQ(item.delay, 0.0f);
    }
    EXPECT_EQ(atA0, 3);
    EXPECT_EQ(atA1, 3);
}

TEST(LevelTimelineTest, RandomDrawsComeInTheirFixedOrder) {
    const uint32_t seed = 2024;
    TargetQueue queue = build(seed);
    // The next value after the build shows how many draws the build used.
    int afterBuild = Engine::Utils::Random::next();

    // 176 draws while the items are made, 41 for the shuffles.
    Engine::Utils::Random::seed(seed);
    std::vector<float> u;
    // 176 + 41 = 217 draws are replayed, each divided by 32768 in the form the formulas below use.
    for (int i = 0; i < 217; ++i)
        u.push_back(static_cast<float>(Engine::Utils::Random::next()) / 32768.0f);
    // Matching the next value proves that the build took exactly 217 draws.
    EXPECT_EQ(afterBuild, Engine::Utils::Random::next());

    // Batch 3 makes the first velocity: direction first, then speed.
    float degrees = 360.0f * u[0];
    float s = 20.0f * u[1] + 10.0f;
    float radians = degrees * Engine::Math::DEG_TO_RAD;
    const Vector& v3 = batch(queue, 3).front().velocity;
    // Computing the cosine in double and then narrowing it reproduces the build's bits, so the
    // exact comparison holds.
    EXPECT_EQ(v3.x, static_cast<float>(s * std::cos(static_cast<double>(radians))));
    EXPECT_EQ(v3.y, static_cast<float>(s * std::sin(static_cast<double>(radians))));

    // Batch 54: two draws for its still velocity, then the offset, vertical first.
    const Vector& p54 = batch(queue, 54).front().position;
    // u[172] and u[173] go to the still velocity, then u[174] to y and u[175] to x. For example,
    // u[175] = 0.75 puts x at 640 + 5 = 645.
    EXPECT_EQ(p54.x, 640.0f + (u[175] - 0.5f) * 20.0f);
    EXPECT_EQ(p54.y, 512.0f + (u[174] - 0.5f) * 20.0f);
}

// Two builds with seed 555 must match in every field. Seed 556 must change at least one velocity.
TEST(LevelTimelineTest, SameSeedSameTimeline) {
    TargetQueue a = build(555);
    TargetQueue b = build(555);
    TargetQueue c = build(556);
    ASSERT_EQ(a.getItems().size(), b.getItems().size());
    bool differs = false;
    for (size_t i = 0; i < a.getItems().size(); ++i) {
        SCOPED_TRACE(i);
        const TargetQueue::Item& x = a.getItems()[i];
        const TargetQueue::Item& y = b.getItems()[i];
        EXPECT_EQ(x.type, y.type);
        EXPECT_TRUE(same(x.position, y.position));
        EXPECT_TRUE(same(x.velocity, y.velocity));
        EXPECT_EQ(x.delay, y.delay);
        differs = differs || !same(x.velocity, c.getItems()[i].velocity);
    }
    EXPECT_TRUE(differs);
}
