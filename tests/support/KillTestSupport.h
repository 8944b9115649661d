#pragma once
// Kills a call at a chosen system call, as a crash, SIGKILL or the OOM killer
// would, so that a test can look at what every such kill leaves behind.

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace TestSupport {

// How a call run by killAtSystemCall ended.
enum class KillOutcome { Killed, Finished, NotTraced };

namespace Detail {

// The number of the system call that the stopped child is entering; -1 when
// it is stopped elsewhere (at a call's exit).
inline long enteredCall(pid_t child) {
    struct __ptrace_syscall_info info {};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY)
        return -1;
    return static_cast<long>(info.entry.nr);
}

// Steps the child from one system call stop to the next, passing on any other
// signal; false once it has ended.
inline bool stepToNextCall(pid_t child, int& pending) {
    int status = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pending))) != 0)
            return false;
        pending = 0;
        if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            return false;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80))
            return true;
        pending = WSTOPSIG(status);
    }
}

} // namespace Detail

// Runs the call in a child process traced from its start and kills it with
// SIGKILL on entry to its n-th system call (from 1), counted from the call's
// start; Finished when the call and the child's exit came sooner. The child
// marks the start with a getppid, which nothing before the call makes.
inline KillOutcome killAtSystemCall(int n, const std::function<void()>& call) {
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        syscall(SYS_getppid);
        call();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return KillOutcome::NotTraced;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pending = 0;
    bool started = false;
    int entered = 0;
    while (Detail::stepToNextCall(child, pending)) {
        const long number = Detail::enteredCall(child);
        if (number < 0)
            continue;
        if (!started) {
            started = number == SYS_getppid;
            continue;
        }
        if (++entered == n) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return KillOutcome::Killed;
        }
    }
    waitpid(child, &status, 0);
    return started ? KillOutcome::Finished : KillOutcome::NotTraced;
}

} // namespace TestSupport
