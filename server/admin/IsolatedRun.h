// Runs a piece of work on input that cannot be trusted (a workbook the
// administrator picked, read by a third-party parser) in a child process of
// its own, so that whatever the input does to the parser (a crash, a read
// past a buffer, an endless loop, memory without end) stays in the child:
// the program itself goes on and only learns that the work did not finish.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vm {

struct IsolationLimits {
    std::chrono::seconds wall{300};        // the child is killed after this
    long cpuSeconds = 120;                 // processor time of the child
    std::size_t memoryBytes = 2ull << 30;  // address space of the child (not under sanitizers)
};

// Runs `work` in a forked child and returns the bytes it returned, or
// std::nullopt when the child did not end normally with them (killed by a
// signal, an exception, a limit, a failed fork). On platforms without fork
// the work runs in the calling process.
//
// The child runs only `work` and ends with _exit: it must not touch windows,
// threads or anything the parent's other threads may hold locked.
std::optional<std::string> RunIsolated(const std::function<std::string()>& work,
                                       const IsolationLimits& limits = {});

// A function every child calls first (nullptr: none). The workbook fuzz
// target uses it to keep the fuzzer's crash handling out of the children,
// whose failures are an outcome it expects.
void SetIsolatedChildHook(void (*hook)());

}  // namespace vm
