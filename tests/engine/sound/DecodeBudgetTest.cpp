/*
 * Checks, through SDL_malloc, SDL_calloc, SDL_realloc and SDL_free, what a live DecodeBudget
 * admits on the thread that built it. The expected rules are: blocks count against the limit given
 * first; the first refusal sets exceeded() and refuses every later block except listed copies;
 * peak() and lastPeak() give the highest live total. The budget restores SDL's memory functions
 * when it ends. Each test frees what it was given, and the static refuseFromCall setting is set
 * back to 0 so that later tests are not affected.
 */
#include "engine/sound/DecodeBudget.h"

#include <SDL2/SDL_stdinc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using Engine::Sound::DecodeBudget;

TEST(DecodeBudgetTest, RefusesWhatPassesTheLimitAndEverythingAfter) {
    // A limit of 1000 with nothing allowed past it: 600 + 300 = 900 fits.
    auto budget = std::make_unique<DecodeBudget>(1000, 0);
    void* first = SDL_malloc(600);
    void* second = SDL_calloc(3, 100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(budget->exceeded());
    // 900 + 101 = 1001 passes the limit, so the call gets null.
    EXPECT_EQ(SDL_malloc(101), nullptr);
    EXPECT_TRUE(budget->exceeded());
    // A loader that goes on after a refusal makes a sample cut short: it gets nothing more.
    SDL_free(second);
    // Only 600 is live now and 10 would fit, yet it is refused because a refusal is sticky.
    EXPECT_EQ(SDL_malloc(10), nullptr);
    // The refused 101 never counted, so the peak stays at the 900 reached by the two admitted
    // blocks.
    EXPECT_EQ(budget->peak(), 900u);
    SDL_free(first);
    // The budget is destroyed before lastPeak() is read, which shows the value outlives it.
    budget.reset();
    EXPECT_EQ(DecodeBudget::lastPeak(), 900u) << "the peak stays readable after the budget";
}

TEST(DecodeBudgetTest, ReallocCountsTheNewSizeInPlaceOfTheOld) {
    DecodeBudget budget(1000, 0);
    void* block = SDL_malloc(400);
    ASSERT_NE(block, nullptr);
    // Growing from 400 to 1000 leaves 1000 live, not 1400, so the budget sits exactly at its limit
    // without exceeding it.
    block = SDL_realloc(block, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(budget.exceeded());
    // Refused, the old block stays the caller's.
    EXPECT_EQ(SDL_realloc(block, 1001), nullptr);
    EXPECT_TRUE(budget.exceeded());
    EXPECT_EQ(budget.peak(), 1000u);
    SDL_free(block);
}

TEST(DecodeBudgetTest, CallocWhoseSizeOverflowsIsRefused) {
    DecodeBudget budget(SIZE_MAX, 0);
    // (SIZE_MAX / 2) * 4 wraps in size_t, and the limit of SIZE_MAX refuses nothing else, so the
    // refusal can only come from the overflow check.
    EXPECT_EQ(SDL_calloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_TRUE(budget.exceeded());
}

TEST(DecodeBudgetTest, OneBlockMayPassTheLimitOnce) {
    struct Case {
        const char* name;
        size_t onceMore;
        size_t block;
        bool admitted;
    } cases[] = {
        {"a block within what may pass", 500, 400, true},
        {"a block larger than what may pass", 500, 600, false},
        {"nothing may pass", 0, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is what one block may take past the limit. With 900 held, a 400
        // block is expected to pass with 500 allowed, but a 600 block or any block with 0 allowed
        // is refused.
        DecodeBudget budget(1000, c.onceMore);
        void* held = SDL_malloc(900);
        void* past = SDL_malloc(c.block);
        EXPECT_EQ(past != nullptr, c.admitted);
        // Once only, and nothing after a refusal.
        EXPECT_EQ(SDL_malloc(101), nullptr);
        SDL_free(past);
        SDL_free(held);
    }
}

TEST(DecodeBudgetTest, ZeroedBlocksReadAsZerosUntilWritten) {
    // Memory written and given back first, so that a block that is not
    // zeroed would show what it held.
    const size_t SIZE = 4096;
    void* dirty = SDL_malloc(SIZE);
    ASSERT_NE(dirty, nullptr);
    std::fill_n(static_cast<uint8_t*>(dirty), SIZE, uint8_t{0xAB});
    SDL_free(dirty);
    // The fourth argument asks for zeroed blocks; {} lists no copies, and the 1 MiB limit is far
    // above what is used here.
    DecodeBudget budget(1 << 20, 0, {}, true);
    auto* block = static_cast<uint8_t*>(SDL_malloc(SIZE));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + SIZE, [](uint8_t b) { return b == 0; }));
    std::fill_n(block, SIZE, uint8_t{0xCD});
    // Growing to four times the size checks both halves: the first 4096 bytes keep 0xCD and the
    // rest reads as zeros.
    auto* grown = static_cast<uint8_t*>(SDL_realloc(block, 4 * SIZE));
    ASSERT_NE(grown, nullptr);
    // What was written stays; the grown part reads as zeros.
    EXPECT_TRUE(std::all_of(grown, grown + SIZE, [](uint8_t b) { return b == 0xCD; }));
    EXPECT_TRUE(std::all_of(grown + SIZE, grown + 4 * SIZE, [](uint8_t b) { return b == 0; }));
    SDL_free(grown);
}

TEST(DecodeBudgetTest, OtherThreadsAllocateUncounted) {
    DecodeBudget budget(100, 0);
    void* other = nullptr;
    // A 1 MiB block from another thread is admitted under a limit of 100.
    std::thread([&other] { other = SDL_malloc(1 << 20); }).join();
    EXPECT_NE(other, nullptr);
    void* own = SDL_malloc(100);
    EXPECT_NE(own, nullptr);
    // The own 100 bytes fill the limit exactly; exceeded() staying false shows the other thread's
    // 1 MiB was never counted.
    EXPECT_FALSE(budget.exceeded());
    SDL_free(own);
    SDL_free(other);
}

TEST(DecodeBudgetTest, BlocksFromBeforeGiveNoRoomWhenFreed) {
    void* before = SDL_malloc(1000);
    ASSERT_NE(before, nullptr);
    // The 1000 freed after construction is not subtracted, so 600 is still over the limit of 500.
    DecodeBudget budget(500, 0);
    SDL_free(before);
    EXPECT_EQ(SDL_malloc(600), nullptr);
}

TEST(DecodeBudgetTest, SdlsAllocatorIsRestored) {
    SDL_malloc_func mallocBefore = nullptr;
    SDL_calloc_func callocBefore = nullptr;
    SDL_realloc_func reallocBefore = nullptr;
    SDL_free_func freeBefore = nullptr;
    SDL_GetMemoryFunctions(&mallocBefore, &callocBefore, &reallocBefore, &freeBefore);
    void* block = nullptr;
    {
        DecodeBudget budget(100, 0);
        // A second budget while one lives counts nothing and restores nothing.
        { DecodeBudget nested(1, 0); }
        block = SDL_malloc(50);
        EXPECT_NE(block, nullptr);
    }
    // A block from under the budget is freed after it.
    SDL_free(block);
    // The freed block must have gone back through SDL's own free, and all four functions must
    // match the ones read before the budget.
    SDL_malloc_func mallocAfter = nullptr;
    SDL_calloc_func callocAfter = nullptr;
    SDL_realloc_func reallocAfter = nullptr;
    SDL_free_func freeAfter = nullptr;
    SDL_GetMemoryFunctions(&mallocAfter, &callocAfter, &reallocAfter, &freeAfter);
    EXPECT_EQ(mallocAfter, mallocBefore);
    EXPECT_EQ(callocAfter, callocBefore);
    EXPECT_EQ(reallocAfter, reallocBefore);
    EXPECT_EQ(freeAfter, freeBefore);
    // 1000 bytes, well past the ended budget's limit of 100.
    void* after = SDL_malloc(1000);
    EXPECT_NE(after, nullptr) << "nothing is refused after the budget";
    SDL_free(after);
}

TEST(DecodeBudgetTest, UncheckedCopiesPassPastTheLimitOnlyAsListed) {
    // The mixer uses such copies without checking them: each listed copy
    // passes past the limit once, also after a refusal; no other block does,
    // however small.
    struct Case {
        const char* name;
        size_t block;
        bool admitted;
    } cases[] = {
        {"a block of a listed size", 300, true},
        {"a block of the size of the whole file's copy", 777, true},
        {"a block within a listed bound", 40, true},
        {"a smaller block of no listed size", 100, false},
        {"a block a byte smaller than a listed one", 299, false},
        {"a block past a listed bound", 65, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list holds exact sizes 300, 300 and 777, and a bound entry that admits any block up
        // to 64. Holding 990 leaves 10 bytes, so every case block passes the limit unless the list
        // covers it.
        DecodeBudget budget(1000, 0, {{300}, {300}, {777}, {64, true}});
        void* held = SDL_malloc(990);
        void* past = SDL_malloc(c.block);
        EXPECT_EQ(past != nullptr, c.admitted);
        EXPECT_EQ(budget.exceeded(), !c.admitted);
        // A freed copy gives no room back: what is left of the list passes, once each.
        SDL_free(past);
        std::vector<void*> copies;
        for (size_t size : {300, 300, 777})
            copies.push_back(SDL_malloc(size));
        // An admitted 300 or 777 uses up one of the three exact entries, leaving 2 for the loop. A
        // 40 uses the bound entry, and a refused block uses none, so 3 are left in those cases.
        const size_t left = c.block == 300 || c.block == 777 ? 2 : 3;
        const auto given = std::count_if(copies.begin(), copies.end(), [](void* p) { return p != nullptr; });
        EXPECT_EQ(static_cast<size_t>(given), left);
        // By now both 300 entries are spent, so another 300 is refused.
        EXPECT_EQ(SDL_malloc(300), nullptr);
        EXPECT_TRUE(budget.exceeded());
        for (void* copy : copies)
            SDL_free(copy);
        SDL_free(held);
    }
}

TEST(DecodeBudgetTest, ATestMayTakeAnyAllocationAsPassingTheLimit) {
    DecodeBudget::refuseFromCall(2);
    {
        DecodeBudget budget(1000, 0, {{8}});
        void* first = SDL_malloc(10);
        void* second = SDL_malloc(10);
        void* third = SDL_calloc(1, 10);
        // 8 matches the listed copy {8}, so it is admitted although the second and third calls
        // were already refused.
        void* copy = SDL_malloc(8);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(third, nullptr);
        EXPECT_NE(copy, nullptr) << "a listed copy is never refused";
        EXPECT_TRUE(budget.exceeded());
        SDL_free(copy);
        SDL_free(first);
    }
    // Back to 0, and the fresh budget admits 10 bytes, so the setting does not outlive the test
    // that set it.
    DecodeBudget::refuseFromCall(0);
    DecodeBudget budget(1000, 0);
    void* block = SDL_malloc(10);
    EXPECT_NE(block, nullptr);
    SDL_free(block);
}
