// velmora-cli clear-scores [--yes]: erases every examinee's result after a
// confirmation on the terminal.
#include "common/ui/Messages.h"
#include "server/scores/ScoreClearing.h"
#include "tools/velmora-cli/Commands.h"

namespace vm::cli {
namespace {

const CommandRegistrar registrar(52, [](CLI::App& app) {
    auto* cmd = app.add_subcommand("clear-scores", "Erase score, time used, status, hand-in time and "
                                                   "the remembered exam name of every examinee in server.mdb.");
    // The flag lives in a shared_ptr because the callback runs during parsing, after this lambda
    // has returned, and must still read the value CLI11 wrote.
    auto yes = std::make_shared<bool>(false);
    cmd->add_flag("--yes,-y", *yes, "Answer the confirmation with Yes");
    cmd->callback([yes] {
        if (*yes) {
            // --yes has an effect only when the message sink is a StderrSink; the confirmation is
            // then answered Yes by itself.
            if (auto* sink = dynamic_cast<StderrSink*>(&MessageSink())) {
                sink->SetAutomaticAnswer(MsgAnswer::Yes);
            }
        }
        // An empty table counts as success, while a declined confirmation and a failure both exit
        // with 1.
        switch (scores::ClearScores()) {
        case scores::ClearResult::Cleared:
        case scores::ClearResult::NothingToClear:
            SetExitCode(0);
            break;
        case scores::ClearResult::Declined:
        case scores::ClearResult::Failed:
            SetExitCode(1);
            break;
        }
    });
});

}  // namespace
}  // namespace vm::cli
