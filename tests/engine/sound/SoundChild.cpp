#include "SoundChild.h"

#include "engine/sound/SoundPlayer.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SoundChild {

namespace {

void writeAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
        if (wrote <= 0)
            return;
        at += static_cast<size_t>(wrote);
    }
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
}

// The MIDI synthesiser loads its sound font on OpenMP threads, whose runtime
// does not survive a fork once it started them in the parent (an earlier MIDI
// load): the child waits for them for ever. There the work runs on the
// child's own thread.
void oneOpenMpThread() {
    using SetThreads = void (*)(int);
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
}

[[noreturn]] void child(int fd, const std::function<void(const std::function<void(const std::string&)>&)>& work) {
    oneOpenMpThread();
    SDL_Init(SDL_INIT_AUDIO);
    Engine::Sound::SoundPlayer* player = Engine::Sound::getInstance();
    if (player->init(32, 44100))
        work([fd](const std::string& text) { writeAll(fd, text); });
    close(fd);
    player->clear();
    SDL_Quit();
    std::exit(0);
}

} // namespace

Run run(const std::function<void(const std::function<void(const std::string&)>& write)>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    // What waits in the output buffer would be written twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        child(pipeEnds[1], work);
    }
    close(pipeEnds[1]);
    Run result;
    result.report = readAll(pipeEnds[0]);
    close(pipeEnds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace SoundChild
