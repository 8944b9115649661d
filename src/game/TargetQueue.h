#pragma once
// The level's timeline: targets to spawn, grouped in batches whose order is
// shuffled once, then played one item at a time, each after its own delay.

#include "engine/math/TVector.h"

#include <cstdint>
#include <vector>

namespace Game {

class TargetQueue {
public:
    enum Type : int32_t {
        ENEMY = 0,
        CIVILIAN = 1,
    };

    struct Item {
        Type type = ENEMY;
        // Top-left corner of the target to spawn, in screen pixels (y up).
        Engine::Math::Vector position;
        // Pixels per second.
        Engine::Math::Vector velocity;
        // Seconds to wait, once this item is current, before it may spawn.
        float delay = 0.0f;
    };

    TargetQueue();

    // Opens a new batch; an empty last batch is kept and reused instead.
    void prepareNextItem();
    // Appends a copy to the last batch, opening the first batch when needed.
    void pushItem(const Item& item);
    // Shuffles every batch of two items or more and flattens the batches
    // into the playing order.
    void flushItems();

    // Runs the current item's delay; called only while no target is alive.
    void update(float dt);
    // Moves on once the current item has been spawned.
    void next();

    bool isFinished() const;
    bool isNextItemReady() const;
    // Valid only while an item is ready (the index is below the item count).
    const Item& getCurrentItem() const;

    // The timeline as built and as played, for the level and its checks.
    const std::vector<std::vector<Item>>& getBatches() const { return batches; }
    const std::vector<Item>& getItems() const { return items; }
    uint64_t getIndex() const { return index; }

private:
    static void shuffle(std::vector<Item>& batch);

    std::vector<std::vector<Item>> batches;
    std::vector<Item> items;
    uint64_t index = 0;
    float delayTimer = 0.0f;
    bool nextItemReady = false;
};

} // namespace Game
