// Subcommands of velmora-cli register themselves here: each command lives in
// its own file and defines one static CommandRegistrar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vm::cli {

// Adds the subcommand to the application. The callback set on the
// subcommand returns the process's exit code through SetExitCode().
using Registration = std::function<void(CLI::App& app)>;

struct CommandRegistrar {
    CommandRegistrar(int order, Registration registration);
};

void RegisterAll(CLI::App& app);
void SetExitCode(int code);
int ExitCode();

}  // namespace vm::cli
