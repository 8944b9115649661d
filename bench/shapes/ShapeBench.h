#pragma once
// The shape-query benchmark's two halves: the same workload built once
// against the engine's shapes and once against the shapes of an earlier
// commit, each half in its own namespace, so that one process times both.

#include <vector>

namespace ShapeBench {

struct Timing {
    const char* name;
    // Nanoseconds per call over one pass.
    double nanoseconds;
    // How many calls answered true (for move, a sum of the corners): equal
    // counts mean the two builds gave the same answers.
    long answers;
};

// One pass over every query, calls times each.
std::vector<Timing> measureCurrent(int calls);
std::vector<Timing> measureBaseline(int calls);

} // namespace ShapeBench
