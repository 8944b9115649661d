#pragma once
// Holds a sample's decode to a number of bytes: while it lives, what SDL's
// allocator hands the thread that made it is counted, and an allocation that
// would take that thread past the limit is refused, as is every one after it.
// The mixer's loaders grow their buffers through SDL's allocator and give up
// when one is refused. Other threads allocate as before, uncounted.
// Once, one block of at most `onceMore` bytes may pass the limit by its size:
// the music loader copies the pieces it decoded into one block at the end.
// The mixer copies a file's comments and tags without checking the copy, and
// SDL does not check the block it reads a whole file into, so a block of at
// most `metadata` bytes (the most the file's own metadata can come to) or of
// exactly `fileCopy` bytes is never refused, as long as such blocks hold at
// most twice the one and once the other past the limit: a refusal there would
// crash the mixer, not stop it.

#include <cstdint>

namespace Engine {
namespace Sound {

class DecodeBudget {
public:
    // Wraps SDL's allocator until the destructor restores it. One at a time.
    DecodeBudget(uint64_t limit, uint64_t onceMore, uint64_t metadata = 0, uint64_t fileCopy = 0);
    ~DecodeBudget();
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // True once an allocation was refused: whatever the loader made after
    // that is cut short.
    bool exceeded() const;
    // The most bytes the thread held at once from SDL's allocator.
    uint64_t peak() const;

    // For tests: each later budget takes its allocation number `call` (from 1)
    // as passing the limit, so that one and every one after it are refused as
    // the limit refuses them; 0 leaves the limit alone.
    static void refuseFromCall(uint64_t call);

private:
    bool installed = false;
};

} // namespace Sound
} // namespace Engine
