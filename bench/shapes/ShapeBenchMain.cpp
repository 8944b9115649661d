// vexmora-shape-bench: the cost per call of the shape queries, this tree's
// against those of an earlier commit, in one process. The two are run in
// turn, each first in every other round, and the least time of all rounds is
// kept for each query, so that a busy machine slows both alike.
// Usage: vexmora-shape-bench [rounds] [calls per query]. Exit code 1 when
// the two builds answer a query differently, 2 on bad arguments.

#include "ShapeBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef SHAPE_BENCH_BASELINE
#define SHAPE_BENCH_BASELINE "baseline"
#endif

namespace {

bool readCount(const char* text, int& count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 100000000) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

void keepLeast(std::vector<ShapeBench::Timing>& least, const std::vector<ShapeBench::Timing>& pass) {
    if (least.empty()) {
        least = pass;
        return;
    }
    for (std::size_t i = 0; i < pass.size(); ++i) {
        least[i].nanoseconds = std::min(least[i].nanoseconds, pass[i].nanoseconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    int calls = 200000;
    if ((argc > 1 && !readCount(argv[1], rounds)) || (argc > 2 && !readCount(argv[2], calls)) || argc > 3) {
        std::fprintf(stderr, "usage: %s [rounds] [calls per query]\n", argv[0]);
        return 2;
    }
    std::vector<ShapeBench::Timing> current;
    std::vector<ShapeBench::Timing> baseline;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            keepLeast(current, ShapeBench::measureCurrent(calls));
            keepLeast(baseline, ShapeBench::measureBaseline(calls));
        } else {
            keepLeast(baseline, ShapeBench::measureBaseline(calls));
            keepLeast(current, ShapeBench::measureCurrent(calls));
        }
    }
    bool same = true;
    std::printf("%-46s %12s %10s %7s  %s\n", "query (ns per call, least of rounds)", SHAPE_BENCH_BASELINE, "this",
                "ratio", "answers");
    for (std::size_t i = 0; i < current.size(); ++i) {
        const bool equal = current[i].answers == baseline[i].answers;
        same = same && equal;
        std::printf("%-46s %12.1f %10.1f %6.2fx  %s\n", current[i].name, baseline[i].nanoseconds,
                    current[i].nanoseconds, current[i].nanoseconds / baseline[i].nanoseconds,
                    equal ? "equal" : "DIFFER");
    }
    std::printf("rounds %d, calls per query %d\n", rounds, calls);
    return same ? 0 : 1;
}
