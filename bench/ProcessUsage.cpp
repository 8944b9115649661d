/*
 * Reads the process's CPU time and peak resident memory from getrusage, giving 0.0 when the call
 * fails.
 */
#include "ProcessUsage.h"

#include <sys/resource.h>

namespace Bench {

namespace {

double toMilliseconds(const timeval& time) {
    // For example, 2 s and 500000 µs give 2500.0 ms.
    return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
}

} // namespace

double ProcessUsage::cpuMilliseconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0.0;
    return toMilliseconds(usage.ru_utime) + toMilliseconds(usage.ru_stime);
}

double ProcessUsage::peakRssMegabytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0.0;
    // Linux reports ru_maxrss in kilobytes.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace Bench
