/*
 * Tests Game::TargetQueue. pushItem adds an item to the current batch and prepareNextItem opens
 * the next one. flushItems shuffles each batch of several items with Engine::Utils::Random and
 * lays all the batches end to end as the play list. During play, update runs down the current
 * item's delay, isNextItemReady tells when that item may appear, next moves on to the following
 * item, and isFinished holds once play is past the last item. The tests cover the batch rules, the
 * number of random draws, the countdown arithmetic, what happens at the end of the queue, and
 * copying.
 */
#include "game/TargetQueue.h"

#include "engine/utils/Random.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Game::TargetQueue;

namespace {

// An item told apart from the others by its x position.
TargetQueue::Item item(float x, float delay = 0.0f, TargetQueue::Type type = TargetQueue::ENEMY) {
    // Only x tells the items apart; y, z and w of the position stay 0, and the velocity is left as
    // Item sets it.
    TargetQueue::Item it;
    it.type = type;
    it.position = Engine::Math::Vector(x, 0.0f, 0.0f, 0.0f);
    it.delay = delay;
    return it;
}

std::vector<float> itemXs(const TargetQueue& queue) {
    std::vector<float> xs;
    for (const TargetQueue::Item& it : queue.getItems())
        xs.push_back(it.position.x);
    return xs;
}

// How many update calls it takes before the current item is ready.
int callsUntilReady(TargetQueue& queue, float dt, int limit = 10000) {
    // Returns -1 if the item is not ready within the limit, so a test fails on the count rather
    // than hanging.
    for (int calls = 1; calls <= limit; ++calls) {
        queue.update(dt);
        if (queue.isNextItemReady())
            return calls;
    }
    return -1;
}

} // namespace

// With no items, a new queue counts as finished; update readies nothing and next leaves the index
// at 0.
TEST(TargetQueueTest, FreshQueueIsFinishedAndIgnoresUpdates) {
    TargetQueue queue;
    EXPECT_TRUE(queue.isFinished());
    queue.update(1.0f);
    EXPECT_FALSE(queue.isNextItemReady());
    EXPECT_TRUE(queue.isFinished());
    queue.next();
    EXPECT_EQ(queue.getIndex(), 0u);
}

// The first pushItem, with no batch open yet, opens one, and the second joins it.
TEST(TargetQueueTest, PushItemOpensTheFirstBatch) {
    TargetQueue queue;
    queue.pushItem(item(1));
    queue.pushItem(item(2));
    ASSERT_EQ(queue.getBatches().size(), 1u);
    EXPECT_EQ(queue.getBatches()[0].size(), 2u);
    // Nothing is played before the batches are flushed.
    EXPECT_TRUE(queue.isFinished());
}

// The first prepareNextItem opens an empty batch. The second finds that last batch still empty,
// warns, and reuses it instead of adding another, so the next push fills that one batch.
TEST(TargetQueueTest, EmptyLastBatchIsReusedWithAWarning) {
    TestSupport::LogCapture log;
    TargetQueue queue;
    queue.prepareNextItem();
    EXPECT_FALSE(log.contains("No items at the end of the queue"));
    queue.prepareNextItem();
    EXPECT_TRUE(log.contains("WARN: No items at the end of the queue"));
    ASSERT_EQ(queue.getBatches().size(), 1u);

    queue.pushItem(item(7));
    ASSERT_EQ(queue.getBatches().size(), 1u);
    EXPECT_EQ(queue.getBatches()[0].size(), 1u);
}

// P is alone in its batch, so it always plays first. Q and R share a batch and are shuffled, and
// across seeds 1 to 40 both orders must occur.
TEST(TargetQueueTest, SingleItemBatchKeepsItsPlaceAndPairsAreShuffled) {
    bool sawQR = false;
    bool sawRQ = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Engine::Utils::Random::seed(seed);
        TargetQueue queue;
        queue.prepareNextItem();
        queue.pushItem(item(1)); // P
        queue.prepareNextItem();
        queue.pushItem(item(2)); // Q
        queue.pushItem(item(3)); // R
        queue.flushItems();

        std::vector<float> xs = itemXs(queue);
        ASSERT_EQ(xs.size(), 3u);
        EXPECT_EQ(xs[0], 1.0f);
        sawQR = sawQR || (xs[1] == 2.0f && xs[2] == 3.0f);
        sawRQ = sawRQ || (xs[1] == 3.0f && xs[2] == 2.0f);
        // The batches keep the shuffled order that was played.
        EXPECT_EQ(queue.getBatches()[1][0].position.x, xs[1]);
    }
    EXPECT_TRUE(sawQR);
    EXPECT_TRUE(sawRQ);
}

// Shuffling 5 items takes 4 draws and a batch of one takes none, so the generator ends 4 draws
// past seed 99.
TEST(TargetQueueTest, ShuffleTakesOneDrawPerItemAfterTheFirst) {
    Engine::Utils::Random::seed(99);
    TargetQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.pushItem(item(static_cast<float>(i)));
    queue.prepareNextItem();
    queue.pushItem(item(10)); // a batch of one draws nothing
    queue.flushItems();
    int afterFlush = Engine::Utils::Random::next();

    Engine::Utils::Random::seed(99);
    for (int i = 0; i < 4; ++i)
        Engine::Utils::Random::next();
    EXPECT_EQ(afterFlush, Engine::Utils::Random::next());
}

// 18 items in one batch: the same seed repeats the order, and another seed changes it.
TEST(TargetQueueTest, SameSeedGivesTheSameOrder) {
    auto build = [](uint32_t seed) {
        Engine::Utils::Random::seed(seed);
        TargetQueue queue;
        for (int i = 0; i < 18; ++i)
            queue.pushItem(item(static_cast<float>(i)));
        queue.flushItems();
        return itemXs(queue);
    };
    EXPECT_EQ(build(1234), build(1234));
    EXPECT_NE(build(1234), build(4321));
}

// Flushing again reshuffles each batch from the order stored by the first flush, rebuilds the
// 7-item play list and rewinds play to index 0. The batch of one still plays first.
TEST(TargetQueueTest, SecondFlushReshufflesTheShuffledBatches) {
    Engine::Utils::Random::seed(5);
    TargetQueue queue;
    queue.pushItem(item(1));
    queue.prepareNextItem();
    for (int i = 0; i < 6; ++i)
        queue.pushItem(item(static_cast<float>(10 + i)));
    queue.flushItems();
    std::vector<float> first = itemXs(queue);

    queue.flushItems();
    std::vector<float> second = itemXs(queue);
    ASSERT_EQ(second.size(), 7u);
    EXPECT_EQ(second[0], 1.0f);
    EXPECT_EQ(queue.getIndex(), 0u);

    // The second flush starts from the batch as the first one left it.
    std::vector<float> batch;
    for (const TargetQueue::Item& it : queue.getBatches()[1])
        batch.push_back(it.position.x);
    EXPECT_EQ(std::vector<float>(second.begin() + 1, second.end()), batch);
    EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), second.begin()));
}

// Delays divided by steps: 0.5 / 0.016 = 31.25, which rounds up to 32 subtractions plus the
// loading call, 33 calls. 0.1 / 0.016 = 6.25 gives 7 + 1 = 8. 1.0 / 0.25 is exactly 4, and the
// remainder of 0 counts as elapsed, so 4 + 1 = 5. A 1 s step passes 0.1 s in one subtraction, so
// 2. A zero delay is ready on the loading call itself.
TEST(TargetQueueTest, DelayIsCountedInSteps) {
    struct Case {
        const char* name;
        float delay;
        float dt;
        int expectedCalls;
    };
    // The first call only loads the delay; later calls subtract until the
    // remainder reaches 0 or below.
    const Case cases[] = {
        {"no delay, ready at once", 0.0f, 0.016f, 1},
        {"0.5 s at 16 ms: 32 subtractions", 0.5f, 0.016f, 33},
        {"0.1 s at 16 ms: 7 subtractions", 0.1f, 0.016f, 8},
        {"exactly 0 counts as elapsed", 1.0f, 0.25f, 5},
        {"a step longer than the delay", 0.1f, 1.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetQueue queue;
        queue.pushItem(item(1, c.delay));
        queue.flushItems();
        EXPECT_EQ(callsUntilReady(queue, c.dt), c.expectedCalls);
        // A ready item stays ready until it is taken.
        queue.update(c.dt);
        EXPECT_TRUE(queue.isNextItemReady());
        EXPECT_FALSE(queue.isFinished());
        EXPECT_EQ(queue.getCurrentItem().position.x, 1.0f);
    }
}

// next clears readiness, and the next item's 0.5 s countdown starts over with its own loading
// call: 1 + 32 = 33.
TEST(TargetQueueTest, EachItemRunsItsOwnDelayAfterNext) {
    TargetQueue queue;
    queue.pushItem(item(1, 0.0f));
    queue.prepareNextItem();
    queue.pushItem(item(2, 0.5f));
    queue.flushItems();

    EXPECT_EQ(callsUntilReady(queue, 0.016f), 1);
    queue.next();
    EXPECT_FALSE(queue.isNextItemReady());
    EXPECT_EQ(callsUntilReady(queue, 0.016f), 33);
    EXPECT_EQ(queue.getCurrentItem().position.x, 2.0f);
}

// Two items with no delay are each ready after 1 call. After the second next the index is 2, the
// item count, and the queue is finished.
TEST(TargetQueueTest, NextAfterTheLastItemFinishesAndThenDoesNothing) {
    TestSupport::LogCapture log;
    TargetQueue queue;
    queue.pushItem(item(1));
    queue.prepareNextItem();
    queue.pushItem(item(2));
    queue.flushItems();

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(callsUntilReady(queue, 0.016f), 1);
        queue.next();
    }
    EXPECT_EQ(queue.getIndex(), 2u);
    EXPECT_FALSE(queue.isNextItemReady());
    EXPECT_TRUE(queue.isFinished());
    EXPECT_TRUE(log.contains("DBG : [   1] Next"));
    EXPECT_TRUE(log.contains("DBG : [   2] Next"));

    // Once finished, next and update change neither the index nor the log.
    std::string before = log.text();
    queue.next();
    queue.update(0.016f);
    EXPECT_EQ(queue.getIndex(), 2u);
    EXPECT_FALSE(queue.isNextItemReady());
    EXPECT_EQ(log.text(), before);
}

// The copy takes over a countdown that has already loaded its 0.5 s, so only the 32 subtractions
// remain.
TEST(TargetQueueTest, CopyAssignmentCopiesThePlayState) {
    TargetQueue queue;
    queue.pushItem(item(1, 0.5f));
    queue.pushItem(item(2, 0.5f));
    queue.flushItems();
    queue.update(0.016f); // the countdown starts

    TargetQueue copy;
    copy = queue;
    EXPECT_EQ(copy.getItems().size(), 2u);
    EXPECT_EQ(callsUntilReady(copy, 0.016f), 32);

    // Replacing a played queue by a new one forgets everything.
    copy = TargetQueue();
    EXPECT_TRUE(copy.isFinished());
    EXPECT_TRUE(copy.getBatches().empty());
}
