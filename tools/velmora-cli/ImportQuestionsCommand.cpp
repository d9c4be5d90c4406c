// velmora-cli import-questions FILE: imports a question workbook into server.mdb.
#include <memory>

#include "tools/velmora-cli/Commands.h"
#include "tools/velmora-cli/ImportRun.h"

namespace vm::cli {
namespace {

// Order 20 places this command after init (10) and before import-examinees (21).
const CommandRegistrar registrar(20, [](CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "import-questions",
        "Import the question bank from an Excel 97-2003 workbook (sheet \"Sheet1\", columns "
        "题型 题干 答案 A B C D 分值) into server.mdb of the current folder");
    auto file = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "the workbook, e.g. questions.xls")->required();
    // RunImport decides the progress output and the exit code: 0 on success, 2 on failure.
    cmd->callback([file] { SetExitCode(RunImport(&ImportQuestions, *file)); });
});

}  // namespace
}  // namespace vm::cli
