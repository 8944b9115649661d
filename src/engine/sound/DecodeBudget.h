#pragma once
// Holds a sample's decode to a number of bytes: while it lives, what SDL's
// allocator hands the thread that made it is counted, and an allocation that
// would take that thread past the limit is refused, as is every one after it.
// The mixer's loaders grow their buffers through SDL's allocator and give up
// when one is refused. Other threads allocate as before, uncounted.
// Once, one block of at most `onceMore` bytes may pass the limit by its size:
// the music loader copies the pieces it decoded into one block at the end.
// The mixer copies a file's comments and tags without checking the copy, and
// SDL does not check the block it reads a whole file into: a refusal there
// would crash the mixer, not stop it. So each such copy the file makes, given
// as a list, may pass past the limit, also after a refusal: a block of a
// listed size passes once for each time the list holds that size.

#include <cstdint>
#include <vector>

namespace Engine {
namespace Sound {

// A block the mixer or SDL copies without checking it: of exactly `bytes`
// bytes, or, where the copy is read through a buffer of fixed size that
// bounds it, of at most that many.
struct UncheckedCopy {
    uint64_t bytes;
    bool atMost = false;
};

class DecodeBudget {
public:
    // Wraps SDL's allocator until the destructor restores it. One at a time.
    // Where `zeroed`, every block it hands out, and the grown part of one it
    // hands out larger, reads as zeros until written.
    DecodeBudget(uint64_t limit, uint64_t onceMore, const std::vector<UncheckedCopy>& copies = {},
                 bool zeroed = false);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // True once an allocation was refused: whatever the loader made after
    // that is cut short.
    bool exceeded() const;
    // The most bytes the thread held at once from SDL's allocator.
    uint64_t peak() const;
    // The same of the budget that lived last, after it ended: for tests.
    static uint64_t lastPeak();
    // What the thread still held of what the budget that lived last handed
    // out, when it ended: for tests.
    static uint64_t lastHeld();

    // Frees every block handed out under the budget that is still held: for
    // a load that failed and left blocks nothing points to any more.
    void releaseHeld();

    // For tests: each later budget takes its allocation number `call` (from 1)
    // as passing the limit, so that one and every one after it are refused as
    // the limit refuses them; 0 leaves the limit alone.
    static void refuseFromCall(uint64_t call);

private:
    bool installed = false;
};

} // namespace Sound
} // namespace Engine
