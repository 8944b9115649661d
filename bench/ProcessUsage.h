#pragma once
// The process's own account of its cost: CPU time of all its threads (the GL
// driver's included) and its peak resident memory.

namespace Bench {

class ProcessUsage {
public:
    // User plus system time of every thread of the process so far.
    static double cpuMilliseconds();
    // The largest resident set the process has had, in megabytes.
    static double peakRssMegabytes();
};

} // namespace Bench
