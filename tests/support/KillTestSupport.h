#pragma once
// Kills a call at a chosen system call, as a crash, SIGKILL or the OOM killer
// would, so that a test can look at what every such kill leaves behind; and
// makes chosen system calls fail, as on a file system that lacks what they ask.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace TestSupport {

// Puts the system call filter on this process for good; false when the system
// takes none.
inline bool installSystemCallFilter(struct sock_filter* filter, size_t count) {
    struct sock_fprog program = {static_cast<unsigned short>(count), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Makes every later call of the system call `number` in this process whose
// argument `argument` has any of the bits `flags` fail with `error`; false
// when the system takes no such filter. The filter reads the argument's low half.
inline bool refuseCallWithFlags(uint32_t number, int argument, uint32_t flags, uint32_t error) {
    const uint32_t at =
        offsetof(struct seccomp_data, args) + 8 * argument + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flags, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return installSystemCallFilter(filter, sizeof filter / sizeof filter[0]);
}

// Makes every later open of an unnamed file (O_TMPFILE) in this process fail
// with EOPNOTSUPP, as on a file system that has none; false when the system
// takes no such filter.
inline bool refuseUnnamedFiles() {
    // The open's flags are its third argument.
    return refuseCallWithFlags(__NR_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
}

// Makes every later rename that must not replace (renameat2 with
// RENAME_NOREPLACE) in this process fail with EINVAL, as on a file system
// that cannot rename so (FUSE mounts such as bindfs and ntfs-3g, NFS); false
// when the system takes no such filter.
inline bool refuseRenameWithoutReplace() {
    // The flags are renameat2's fifth argument.
    return refuseCallWithFlags(__NR_renameat2, 4, RENAME_NOREPLACE, EINVAL);
}

// What runKilledWhere gives when the system lets no child be traced.
constexpr int NOT_TRACED = -1;

// Runs the call in a child stopped before each of its system calls, where
// killHere (given the child's pid and the call's number) says whether to kill
// it (SIGKILL) before that call. Gives the child's wait status: killed, or
// ended before any stop that killHere chose.
inline int runKilledWhere(const std::function<void()>& call, const std::function<bool(pid_t, long)>& killHere) {
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(0);
        raise(SIGSTOP);
        call();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return NOT_TRACED;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
            return status;
        // Signals other than the stops at system calls go on to the child.
        signal = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        struct __ptrace_syscall_info info {};
        if (signal || ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY || !killHere(child, static_cast<long>(info.entry.nr)))
            continue;
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) == child && WIFSTOPPED(status))
            ;
        return status;
    }
}

// How a call run by killAtSystemCall ended.
enum class KillOutcome { Killed, Finished, NotTraced };

// Runs the call in a child process traced from its start and kills it with
// SIGKILL on entry to its n-th system call (from 1), counted from the call's
// start; Finished when the call and the child's exit came sooner. The child
// marks the start with a getppid, which nothing before the call makes.
inline KillOutcome killAtSystemCall(int n, const std::function<void()>& call) {
    bool started = false;
    int entered = 0;
    const int status = runKilledWhere(
        [&] {
            syscall(SYS_getppid);
            call();
        },
        [&](pid_t, long number) {
            if (!started) {
                started = number == SYS_getppid;
                return false;
            }
            return ++entered == n;
        });
    if (status == NOT_TRACED || !started)
        return KillOutcome::NotTraced;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? KillOutcome::Killed : KillOutcome::Finished;
}

// What a save killed at each of its system calls in turn left, one row a kill.
struct KillTable {
    // "point: loaded", one line a kill.
    std::string rows;
    int kills = 0;
    // Every load gave whole content, and never the old after the new.
    bool orderly = true;
    bool traced = true;
};

// Runs the call (a save) and kills it on entry to its first system call, then
// its second, and so on until a run outlives its kill point. Before each run
// prepare() makes the file to be saved (false when it cannot, which ends the
// table); after each kill loaded(point) loads the file and tells what it
// gave: "old", "new", or anything else for a mix.
inline KillTable killAtEverySystemCall(const std::function<bool()>& prepare, const std::function<void()>& call,
                                       const std::function<std::string(int)>& loaded) {
    KillTable table;
    std::string previous = "old";
    for (int point = 1; point < 1000 && prepare(); ++point) {
        const KillOutcome outcome = killAtSystemCall(point, call);
        table.traced = outcome != KillOutcome::NotTraced;
        if (outcome != KillOutcome::Killed)
            break;
        ++table.kills;
        const std::string now = loaded(point);
        table.rows += std::to_string(point) + ": " + now + "\n";
        table.orderly = table.orderly && (now == "old" || now == "new") && !(previous == "new" && now == "old");
        previous = now;
    }
    return table;
}

} // namespace TestSupport
