// Work run in a child process: its answer comes back, its failures stay there.
#include "server/admin/IsolatedRun.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(IsolatedRun, ReturnsTheChildsBytes) {
    const std::string big(300000, 'x');  // more than a pipe holds at once
    // The embedded NUL survives, so the result is passed on as bytes and not read as a C string.
    EXPECT_EQ(RunIsolated([] { return std::string("a\0b", 3); }), std::string("a\0b", 3));
    EXPECT_EQ(RunIsolated([&] { return big; }), big);
    // An empty result is still a success, distinct from nullopt.
    EXPECT_EQ(RunIsolated([] { return std::string(); }), std::string());
}

TEST(IsolatedRun, AChildThatFailsGivesNothingAndTheCallerGoesOn) {
    // A one-second limit, so the "never ends" case is stopped and reported like the others.
    const IsolationLimits oneSecond{std::chrono::seconds(1)};
    const struct {
        const char* what;
        std::function<std::string()> work;
    } cases[] = {
        {"abort", [] { std::abort(); return std::string(); }},
        {"signal", [] { raise(SIGKILL); return std::string(); }},
        {"exception", []() -> std::string { throw std::runtime_error("x"); }},
        {"exit code", [] { _exit(7); return std::string(); }},
        {"never ends", [] { for (;;) pause(); return std::string(); }},
    };
    // Abort, signal, exception, nonzero exit and timeout each give nullopt, and this process goes
    // on to the next case.
    for (const auto& c : cases) EXPECT_EQ(RunIsolated(c.work, oneSecond), std::nullopt) << c.what;
}

TEST(IsolatedRun, TheChildsMemoryIsItsOwn) {
    int value = 1;
    EXPECT_EQ(RunIsolated([&] {
                  value = 2;
                  return std::to_string(value);
              }),
              "2");
    // The assignment happened in the child's copy of memory; the parent's value stays 1.
    EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace vm
