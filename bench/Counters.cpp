#include "Counters.h"

#include <imgui.h>

#include <atomic>
#include <cstdlib>

namespace Bench {

namespace {

// Plain atomics rather than an object: the replaced allocation functions run
// before any constructor and on the GL driver's own threads.
std::atomic<uint64_t> allocationCount{0};
std::atomic<uint64_t> mallocCount{0};
std::atomic<uint64_t> fileOpenCount{0};

void* guiAlloc(size_t size, void* userData) {
    (void)userData;
    Counters::addAllocation();
    return std::malloc(size);
}

void guiFree(void* pointer, void* userData) {
    (void)userData;
    std::free(pointer);
}

} // namespace

CounterSnapshot Counters::read() {
    CounterSnapshot snapshot;
    snapshot.allocations = allocationCount.load(std::memory_order_relaxed);
    snapshot.mallocs = mallocCount.load(std::memory_order_relaxed);
    snapshot.fileOpens = fileOpenCount.load(std::memory_order_relaxed);
    return snapshot;
}

void Counters::countGuiAllocations() {
    ImGui::SetAllocatorFunctions(guiAlloc, guiFree, nullptr);
}

void Counters::addAllocation() {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
}

void Counters::addMalloc() {
    mallocCount.fetch_add(1, std::memory_order_relaxed);
}

void Counters::addFileOpen() {
    fileOpenCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Bench
