#pragma once
// Sound loads in a forked process: a crash, the peak memory and, under the
// sanitizers, the leak check at exit are the child's own.

#include <functional>
#include <string>

namespace SoundChild {

// What the child wrote and how it ended.
struct Run {
    int status = -1; // its exit status, -1 when a signal ended it: not 0 when the sanitizers found a leak
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string report;
};

// Runs `work` in a child with SDL's audio and the player opened. The work
// writes its report through `write` as it goes, so that what it wrote before
// a crash stays.
Run run(const std::function<void(const std::function<void(const std::string&)>& write)>& work);

} // namespace SoundChild
