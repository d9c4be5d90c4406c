// The programs under test (velmora-cli, exam-load) run as processes of their
// own, with standard output and error going to files in the test folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vm::test {

class ChildProcess {
public:
    // Starts build/bin/<program> with the arguments; standard output goes to
    // `out`, standard error to `out` + ".err".
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& out);
    ~ChildProcess();  // kills the process if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int sig);
    // Waits at most `timeout` for the end. The exit code, the negative signal
    // number of a killed process, or std::nullopt while it still runs.
    std::optional<int> WaitFor(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
};

std::string ReadFile(const std::string& name);

// Waits until the file holds a match of the pattern (bounded); the match or
// std::nullopt.
std::optional<std::smatch> WaitForMatch(const std::string& file, const std::regex& pattern,
                                        std::chrono::milliseconds timeout, std::string& text);

// A growing output file read line by line, as a program writes it.
class OutputLines {
public:
    explicit OutputLines(std::string file) : file_(std::move(file)) {}
    // The next whole line, without its line break; std::nullopt when none
    // came within the time.
    std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    std::string file_;
    std::size_t offset_ = 0;
};

// The port of a velmora-cli serve from its "listening on PORT" line; 0 when
// it did not come within the time.
int WaitForListening(const std::string& serveOut,
                     std::chrono::milliseconds timeout = std::chrono::minutes(2));

}  // namespace vm::test
