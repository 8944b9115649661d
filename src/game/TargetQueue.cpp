/*
 * Builds and plays the timeline by index. Items are pushed into batches, and flushItems shuffles
 * each batch and flattens them into the playing order. update then waits out the current item's
 * delay and raises the ready flag. The caller reads the item and calls next, which lowers the flag
 * and advances. Items pushed after flushItems are not played until it runs again.
 */
#include "game/TargetQueue.h"

#include "engine/debug/Log.h"
#include "engine/utils/Random.h"

#include <utility>

namespace Game {

TargetQueue::TargetQueue() = default;

void TargetQueue::prepareNextItem() {
    if (!batches.empty() && batches.back().empty()) {
        LOG_WARN("No items at the end of the queue");
        return;
    }
    batches.emplace_back();
}

void TargetQueue::pushItem(const Item& item) {
    if (batches.empty())
        prepareNextItem();
    batches.back().push_back(item);
}

void TargetQueue::flushItems() {
    items.clear();
    size_t total = 0;
    for (const std::vector<Item>& batch : batches)
        total += batch.size();
    items.reserve(total);

    for (std::vector<Item>& batch : batches) {
        // Batches of fewer than two items take no random draws, so they leave the sequence
        // untouched for later batches.
        if (batch.size() >= 2)
            shuffle(batch);
        items.insert(items.end(), batch.begin(), batch.end());
    }
}

// The classic shuffle, one draw per element after the first, so a seed gives
// the same order every time.
void TargetQueue::shuffle(std::vector<Item>& batch) {
    for (size_t i = 1; i < batch.size(); ++i) {
        // j lies in 0 to i, so each element may stay where it is.
        size_t j = static_cast<size_t>(Engine::Utils::Random::next()) % (i + 1);
        if (i != j)
            std::swap(batch[i], batch[j]);
    }
}

void TargetQueue::update(float dt) {
    // While an item waits to be taken, its successor's delay does not start.
    if (nextItemReady || index >= items.size())
        return;

    if (delayTimer > 0.0f) {
        delayTimer -= dt;
        // Overshoot is dropped. A delay of 0.5 with dt 0.2 sets the timer on the first call, runs
        // 0.3 and 0.1, and turns ready on the fourth call at -0.1.
        if (delayTimer <= 0.0f) {
            nextItemReady = true;
            delayTimer = 0.0f;
        }
        return;
    }

    // The countdown starts here; nothing is subtracted in this call.
    const Item& item = items[index];
    if (item.delay > 0.0f)
        delayTimer = item.delay;
    else
        nextItemReady = true;
}

void TargetQueue::next() {
    if (isFinished())
        return;
    nextItemReady = false;
    ++index;
    LOG_DBG("[{:4}] Next", index);
}

bool TargetQueue::isFinished() const {
    // A last item that is ready but not yet taken keeps the queue unfinished.
    return (items.empty() || index >= items.size()) && !nextItemReady;
}

bool TargetQueue::isNextItemReady() const {
    return nextItemReady;
}

const TargetQueue::Item& TargetQueue::getCurrentItem() const {
    // There is no bounds check here; the caller must check isNextItemReady first.
    return items[index];
}

} // namespace Game
