// velmora-cli import-examinees FILE: imports an examinee workbook into server.mdb.
#include <memory>

#include "tools/velmora-cli/Commands.h"
#include "tools/velmora-cli/ImportRun.h"

namespace vm::cli {
namespace {

// Order 21 lists this command right after import-questions; the exit code is RunImport's, 0 on
// success and 2 on failure.
const CommandRegistrar registrar(21, [](CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "import-examinees",
        "Import the examinees from an Excel 97-2003 workbook (sheet \"Sheet1\", columns "
        "姓名 姓别 单位 部门 座位号) into server.mdb of the current folder");
    // The path lives in a shared_ptr because the callback runs after this lambda has returned.
    auto file = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "the workbook, e.g. examinee.xls")->required();
    cmd->callback([file] { SetExitCode(RunImport(&ImportExaminees, *file)); });
});

}  // namespace
}  // namespace vm::cli
