// Saves over a file as the game does and is killed part-way, as a power loss
// or SIGKILL would end the game there: the file size limit's signal, at its
// default action, ends the process once the save has written the given
// number of bytes. What it leaves is what a killed save of the game leaves.
// Usage: saveKilled <file> <bytes written before the kill> <new content>

#include "engine/io/filesystem.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <file> <bytes written before the kill> <new content>\n", argv[0]);
        return 2;
    }
    const std::string content = argv[3];
    const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
    if (bytes >= content.size()) {
        std::fprintf(stderr, "%s: the new content must be longer than %llu bytes\n", argv[0],
                     static_cast<unsigned long long>(bytes));
        return 2;
    }
    std::signal(SIGXFSZ, SIG_DFL);
    const struct rlimit limit = {bytes, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    Engine::IO::replaceRegularFile(argv[1], {{content.data(), content.size()}});
    std::fprintf(stderr, "%s: the save ended before the limit\n", argv[0]);
    return 1;
}
