#pragma once
// Where a harness writes its scratch files: the private folder that
// tools/fuzz.sh makes for each run (VEXMORA_FUZZ_TMP), else the system's.

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace Fuzz {

inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* own = std::getenv("VEXMORA_FUZZ_TMP");
        const char* system = std::getenv("TMPDIR");
        return std::string(own && *own ? own : system && *system ? system : "/tmp");
    }();
    return folder;
}

// A file name in the scratch folder that no other process of the run uses.
inline std::string scratchFile(const std::string& name) {
    return scratchFolder() + "/" + name + "-" + std::to_string(getpid());
}

} // namespace Fuzz
