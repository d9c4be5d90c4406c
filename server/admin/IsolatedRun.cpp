/*
 * Runs a callable in a forked child process under CPU-time and address-space limits and collects
 * the bytes it returns through a pipe, so a crash, endless loop or runaway allocation stays in the
 * child. The parent reads the pipe until end-of-file or the wall deadline, kills a child that has
 * not closed its end, then reaps it. A result is given only when the pipe closed and, if the
 * status was collected here, the child exited with code 0. A hook set with SetIsolatedChildHook
 * runs first in each child. On Windows the callable runs in the calling process instead.
 */
#include "server/admin/IsolatedRun.h"

#include <algorithm>
#include <atomic>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vm {

namespace {
// Atomic so one thread can set the hook while another forks; each child loads it once, at its
// start.
std::atomic<void (*)()> g_childHook{nullptr};
}  // namespace

void SetIsolatedChildHook(void (*hook)()) { g_childHook = hook; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set under AddressSanitizer or ThreadSanitizer, detected by GCC's macros or Clang's
// __has_feature; it only decides whether the address-space limit is applied.
#define VELMORA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_UNDER_SANITIZER 1
#endif
#endif

#ifdef _WIN32

std::optional<std::string> RunIsolated(const std::function<std::string()>& work,
                                       const IsolationLimits&) {
    // No isolation here: the limits are ignored, only a thrown exception becomes nullopt, and a
    // crash ends the caller.
    try {
        return work();
    } catch (...) {
        return std::nullopt;
    }
}

#else

namespace {

// Every path ends in _exit, so the forked copy of the parent never runs its atexit handlers or
// flushes the parent's stdio buffers a second time.
[[noreturn]] void RunChild(int out, const std::function<std::string()>& work,
                           const IsolationLimits& limits) {
    if (auto hook = g_childHook.load()) hook();
    // Soft and hard limits are equal, so the child cannot raise them again; by default, running
    // past the CPU time ends it with SIGXCPU.
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef VELMORA_UNDER_SANITIZER
    // The sanitizers reserve far more address space than this up front.
    const rlimit memory{static_cast<rlim_t>(limits.memoryBytes),
                        static_cast<rlim_t>(limits.memoryBytes)};
    setrlimit(RLIMIT_AS, &memory);
#endif
    std::string result;
    try {
        result = work();
    } catch (...) {
        // Exit codes 3 and 4 only matter in not being 0; the parent does not tell them apart.
        _exit(3);
    }
    const char* p = result.data();
    std::size_t left = result.size();
    // A pipe write may take fewer bytes than asked and blocks while the pipe is full, which is why
    // the parent keeps reading instead of waiting for the exit first.
    while (left > 0) {
        const ssize_t n = write(out, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(4);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(0);
}

}  // namespace

std::optional<std::string> RunIsolated(const std::function<std::string()>& work,
                                       const IsolationLimits& limits) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        RunChild(pipeFds[1], work, limits);
    }
    // The parent drops its write end; otherwise a writer would stay open and read would never
    // report end-of-file.
    close(pipeFds[1]);

    std::string output;
    bool complete = false;  // the child closed its end
    const auto deadline = std::chrono::steady_clock::now() + limits.wall;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is truncated to whole milliseconds, so less than 1 ms left also ends
        // the loop.
        if (left.count() <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        // The timeout is capped at 60 s to fit an int; a silent child under a 300 s wall costs at
        // least five polls, each rechecking the deadline.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) break;
        // A timeout or an interrupted poll goes back to recompute the time left.
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means the child closed its write end; a read error also stops, but counts as
        // incomplete.
        if (n <= 0) {
            complete = n == 0;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // A child still running at the deadline, or after a read error, is killed so it stops using
    // the processor; it is reaped below in either case.
    if (!complete) kill(pid, SIGKILL);

    int status = 0;
    pid_t waited;
    // Blocks until the child is gone, retrying on EINTR, so no zombie is left.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (!complete) return std::nullopt;
    // Someone else may have collected the child's status (a SIGCHLD handler
    // of a toolkit): then the caller's own end marker in the bytes decides.
    if (waited == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return std::nullopt;
    return output;
}

#endif

}  // namespace vm
