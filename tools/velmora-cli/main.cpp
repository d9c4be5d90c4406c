// velmora-cli: the administrator's work without a display.
#include <algorithm>
#include <clocale>
#include <utility>

#include "common/ui/Messages.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

// A function-local static, built on first use, so registrars in other files can add to it during
// static initialisation whatever order those files are initialised in.
std::vector<std::pair<int, Registration>>& Registry() {
    static std::vector<std::pair<int, Registration>> registry;
    return registry;
}

int g_exitCode = 0;

}  // namespace

CommandRegistrar::CommandRegistrar(int order, Registration registration) {
    Registry().emplace_back(order, std::move(registration));
}

void RegisterAll(CLI::App& app) {
    auto& r = Registry();
    // Entries are sorted by order number; stable_sort keeps entries with equal numbers in the
    // order they registered.
    std::stable_sort(r.begin(), r.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, registration] : r) registration(app);
}

void SetExitCode(int code) { g_exitCode = code; }
int ExitCode() { return g_exitCode; }

}  // namespace vm::cli

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    vm::SetProgramName("velmora-cli");
    CLI::App app{"velmora-cli: runs the examination system's administration and exam service "
                 "without a display, in the current folder (server.mdb, questions.xls, examinee.xls)."};
    app.require_subcommand(1);
    vm::cli::RegisterAll(app);
    // On a parse error or a help request, CLI11_PARSE returns CLI11's exit code from main.
    // Otherwise the chosen subcommand's callback has already run during parsing and set the code
    // returned below.
    CLI11_PARSE(app, argc, argv);
    return vm::cli::ExitCode();
}
