// velmora-cli scores [--ranked]: prints the score list as tab-separated UTF-8.
#include <iostream>
#include <string>

#include "server/scores/ScoreList.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

// A tab or line break inside a value would break the row apart; it is
// printed as a blank.
std::string Field(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

void PrintRow(const auto& cells) {
    bool first = true;
    for (const auto& cell : cells) {
        if (!first) std::cout << '\t';
        std::cout << Field(cell);
        first = false;
    }
    std::cout << '\n';
}

const CommandRegistrar registrar(50, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("scores", "Print the score list of server.mdb as tab-separated text "
                                             "(in the table's order, or ranked).");
    auto ranked = std::make_shared<bool>(false);
    cmd->add_flag("--ranked", *ranked, "Rank by score (highest first), then by time used (shortest first)");
    cmd->callback([ranked] {
        const auto list = scores::LoadScoreList(*ranked ? scores::ScoreOrder::Ranked
                                                        : scores::ScoreOrder::Table);
        if (!list) {
            SetExitCode(1);
            return;
        }
        PrintRow(scores::kColumnTitles);
        for (const scores::ScoreRow& row : *list) PrintRow(row);
        std::cout.flush();
        SetExitCode(std::cout ? 0 : 1);
    });
});

}  // namespace
}  // namespace vm::cli
