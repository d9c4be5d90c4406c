// velmora-cli export-scores FILE.xlsx [--ranked]: writes the score workbook.
#include <string>

#include "server/scores/ScoreExport.h"
#include "server/scores/ScoreList.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

// Bound to the option and the flag, and kept in a shared_ptr for the callback that runs after
// registration.
struct Options {
    std::string file;
    bool ranked = false;
};

const CommandRegistrar registrar(51, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("export-scores", "Write the score list of server.mdb, with the "
                                                    "exam name, into a new .xlsx workbook.");
    auto options = std::make_shared<Options>();
    cmd->add_option("FILE", options->file, "The workbook to write (.xlsx); an existing file is replaced")
        ->required();
    cmd->add_flag("--ranked", options->ranked, "Rank by score (highest first), then by time used");
    cmd->callback([options] {
        const auto data = scores::LoadScoreWindowData();
        if (!data) {
            SetExitCode(1);
            return;
        }
        // The list comes from the same load as the exam name. With --ranked it is replaced by a
        // second load in ranked order, while the exam name still comes from the first.
        scores::ScoreList list = data->list;
        if (options->ranked) {
            const auto ranked = scores::LoadScoreList(scores::ScoreOrder::Ranked);
            if (!ranked) {
                SetExitCode(1);
                return;
            }
            list = *ranked;
        }
        const auto result = scores::ExportScores(list, data->examName, options->file);
        // Any export result other than Written exits with 1.
        SetExitCode(result == scores::ExportResult::Written ? 0 : 1);
    });
});

}  // namespace
}  // namespace vm::cli
