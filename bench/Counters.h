#pragma once
// Process-wide counts of heap allocations and file opens, kept by the
// allocation and open functions that the benchmark binary replaces.

#include <cstddef>
#include <cstdint>

namespace Bench {

struct CounterSnapshot {
    // operator new of every C++ caller and the GUI library's own allocator:
    // the allocations of the engine, the game and the GUI.
    uint64_t allocations = 0;
    // Every malloc, calloc and realloc in the process, GL driver threads included.
    uint64_t mallocs = 0;
    // open, openat and fopen calls of any library.
    uint64_t fileOpens = 0;
};

class Counters {
public:
    static CounterSnapshot read();

    // Routes the GUI library's allocations through the count; call before the
    // GUI context is created, so that it is freed by the same functions.
    static void countGuiAllocations();

    static void addAllocation();
    static void addMalloc();
    static void addFileOpen();
};

} // namespace Bench
