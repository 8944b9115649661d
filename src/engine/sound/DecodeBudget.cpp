#include "engine/sound/DecodeBudget.h"

#include <SDL2/SDL_stdinc.h>
#include <SDL2/SDL_thread.h>

#include <atomic>
#include <cstring>
#include <map>
#include <unordered_map>

namespace Engine {
namespace Sound {

namespace {

// SDL's own functions, to which every call is forwarded. Other threads (the
// mixer's audio thread) may call the wrappers at any time, also just after
// the budget ends, so these stay set.
std::atomic<SDL_malloc_func> originalMalloc{nullptr};
std::atomic<SDL_calloc_func> originalCalloc{nullptr};
std::atomic<SDL_realloc_func> originalRealloc{nullptr};
std::atomic<SDL_free_func> originalFree{nullptr};

// The thread whose allocations count; 0 while no budget lives.
std::atomic<SDL_threadID> owner{0};

// Set by tests only, before a budget starts.
std::atomic<uint64_t> refusedCall{0};

// Touched by the owner thread only.
struct Account {
    uint64_t limit = 0;
    uint64_t onceMore = 0;
    // The unchecked copies not yet let past the limit: how many of each
    // size, and of each bound.
    std::map<uint64_t, uint64_t> exact;
    std::map<uint64_t, uint64_t> atMost;
    uint64_t held = 0;
    uint64_t peak = 0;
    uint64_t calls = 0;
    bool refused = false;
    bool zeroed = false;
    // Blocks handed out under the budget: a block allocated before it (the
    // stream) is freed without being counted.
    std::unordered_map<void*, size_t> blocks; // sizes as asked
};
Account account;

bool counted() {
    const SDL_threadID id = owner.load(std::memory_order_acquire);
    return id != 0 && id == SDL_ThreadID();
}

// Whether `size` more bytes, `released` of them given back by the same call
// (a realloc), stay within `limit`.
bool fits(size_t size, size_t released, uint64_t limit) {
    return size <= limit && account.held - released <= limit - size;
}

// Whether the block may be one of the unchecked copies still to come; if so,
// that copy is taken off the list.
bool spare(size_t size) {
    auto exact = account.exact.find(size);
    if (exact != account.exact.end() && exact->second > 0) {
        --exact->second;
        return true;
    }
    for (auto bound = account.atMost.lower_bound(size); bound != account.atMost.end(); ++bound)
        if (bound->second > 0) {
            --bound->second;
            return true;
        }
    return false;
}

enum class Admission { Refused, Counted, Spared };

// Whether the block may be handed out; once one is refused, none is but
// what may be an unchecked copy.
Admission admit(size_t size, size_t released) {
    if (++account.calls == refusedCall.load())
        account.refused = true;
    if (!account.refused) {
        if (fits(size, released, account.limit))
            return Admission::Counted;
        if (size <= account.onceMore && fits(size, released, account.limit + account.onceMore)) {
            account.onceMore = 0;
            return Admission::Counted;
        }
    }
    if (spare(size))
        return Admission::Spared;
    account.refused = true;
    return Admission::Refused;
}

void record(void* block, size_t size) {
    if (!block)
        return;
    account.blocks[block] = size;
    account.held += size;
    if (account.held > account.peak)
        account.peak = account.held;
}

// The counted size of a block given back; 0 for one the budget did not hand out.
size_t release(void* block) {
    auto found = account.blocks.find(block);
    if (found == account.blocks.end())
        return 0;
    const size_t size = found->second;
    account.held -= size;
    account.blocks.erase(found);
    return size;
}

void* SDLCALL budgetMalloc(size_t size) {
    if (!counted())
        return originalMalloc.load()(size);
    const Admission admission = admit(size, 0);
    if (admission == Admission::Refused)
        return nullptr;
    void* block = account.zeroed ? originalCalloc.load()(1, size) : originalMalloc.load()(size);
    record(block, size);
    return block;
}

void* SDLCALL budgetCalloc(size_t count, size_t size) {
    if (!counted())
        return originalCalloc.load()(count, size);
    if (size != 0 && count > SIZE_MAX / size) {
        account.refused = true;
        return nullptr;
    }
    const Admission admission = admit(count * size, 0);
    if (admission == Admission::Refused)
        return nullptr;
    void* block = originalCalloc.load()(count, size);
    record(block, count * size);
    return block;
}

void* SDLCALL budgetRealloc(void* block, size_t size) {
    if (!counted())
        return originalRealloc.load()(block, size);
    auto found = account.blocks.find(block);
    // The size of a block from before the budget is not known, nor its part to zero.
    const bool known = !block || found != account.blocks.end();
    const size_t old = found == account.blocks.end() ? 0 : found->second;
    const Admission admission = admit(size, old);
    if (admission == Admission::Refused)
        return nullptr; // the old block stays as it was
    void* moved = originalRealloc.load()(block, size);
    if (!moved && size != 0)
        return nullptr;
    if (moved && account.zeroed && known && size > old)
        std::memset(static_cast<uint8_t*>(moved) + old, 0, size - old);
    release(block);
    record(moved, size);
    return moved;
}

void SDLCALL budgetFree(void* block) {
    if (counted())
        release(block);
    originalFree.load()(block);
}

} // namespace

DecodeBudget::DecodeBudget(uint64_t limit, uint64_t onceMore, const std::vector<UncheckedCopy>& copies,
                           bool zeroed) {
    if (owner.load() != 0)
        return; // a budget already lives: this one counts nothing
    SDL_malloc_func mallocFunc = nullptr;
    SDL_calloc_func callocFunc = nullptr;
    SDL_realloc_func reallocFunc = nullptr;
    SDL_free_func freeFunc = nullptr;
    SDL_GetMemoryFunctions(&mallocFunc, &callocFunc, &reallocFunc, &freeFunc);
    originalMalloc = mallocFunc;
    originalCalloc = callocFunc;
    originalRealloc = reallocFunc;
    originalFree = freeFunc;
    account = Account();
    account.limit = limit;
    account.onceMore = onceMore;
    account.zeroed = zeroed;
    for (const UncheckedCopy& copy : copies)
        ++(copy.atMost ? account.atMost : account.exact)[copy.bytes];
    owner.store(SDL_ThreadID(), std::memory_order_release);
    installed = SDL_SetMemoryFunctions(budgetMalloc, budgetCalloc, budgetRealloc, budgetFree) == 0;
    if (!installed)
        owner.store(0);
}

DecodeBudget::~DecodeBudget() {
    if (!installed)
        return;
    SDL_SetMemoryFunctions(originalMalloc.load(), originalCalloc.load(), originalRealloc.load(),
                           originalFree.load());
    owner.store(0, std::memory_order_release);
    // The map's own memory goes back too.
    account.blocks = {};
}

void DecodeBudget::releaseHeld() {
    if (!installed)
        return;
    for (const auto& block : account.blocks)
        originalFree.load()(block.first);
    account.blocks.clear();
    account.held = 0;
}

bool DecodeBudget::exceeded() const {
    return installed && account.refused;
}

uint64_t DecodeBudget::peak() const {
    return account.peak;
}

uint64_t DecodeBudget::lastPeak() {
    return account.peak;
}

uint64_t DecodeBudget::lastHeld() {
    return account.held;
}

void DecodeBudget::refuseFromCall(uint64_t call) {
    refusedCall.store(call);
}

} // namespace Sound
} // namespace Engine
