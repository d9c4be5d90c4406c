// Runs one of the imports for velmora-cli: a progress bar on a terminal, the
// report on stdout, a failure on stderr with exit code 2.
#pragma once

#include <string>

#include "server/admin/Imports.h"

namespace vm::cli {

using ImportFunction = ImportOutcome (*)(const std::filesystem::path&, const ImportProgress&);

// Returns the exit code.
int RunImport(ImportFunction import, const std::string& workbook);

}  // namespace vm::cli
