#pragma once
// Holds a sample's decode to a number of bytes: while it lives, what SDL's
// allocator hands the thread that made it is counted, and an allocation that
// would take that thread past the limit is refused, as is every one after it.
// The mixer's loaders grow their buffers through SDL's allocator and give up
// when one is refused. Other threads allocate as before, uncounted.
// Once, one block of at most `onceMore` bytes may pass the limit by its size:
// the music loader copies the pieces it decoded into one block at the end.

#include <cstdint>

namespace Engine {
namespace Sound {

class DecodeBudget {
public:
    // Wraps SDL's allocator until the destructor restores it. One at a time.
    DecodeBudget(uint64_t limit, uint64_t onceMore);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // True once an allocation was refused: whatever the loader made after
    // that is cut short.
    bool exceeded() const;
    // The most bytes the thread held at once from SDL's allocator.
    uint64_t peak() const;

private:
    bool installed = false;
};

} // namespace Sound
} // namespace Engine
