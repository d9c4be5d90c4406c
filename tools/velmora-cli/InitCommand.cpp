// velmora-cli init [DIR]: writes fresh, empty server.mdb and client.mdb.
#include "common/db/DatabaseFile.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

// Order 10 puts init first among the registered commands.
const CommandRegistrar registrar(10, [](CLI::App& app) {
    auto* command = app.add_subcommand(
        "init",
        "Write fresh, empty server.mdb and client.mdb into DIR (default: the current folder), "
        "protected with the database password of the settings. Existing files are never "
        "overwritten.");
    // Defaults to the current folder; capture_default_str shows that default in the help.
    auto folder = std::make_shared<std::string>(".");
    command->add_option("DIR", *folder, "Folder for the database files")->capture_default_str();
    command->callback([folder] { SetExitCode(CreateShippedDatabases(*folder) ? 0 : 1); });
});

}  // namespace
}  // namespace vm::cli
