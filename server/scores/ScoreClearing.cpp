#include "server/scores/ScoreClearing.h"

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/scores/ScoreMessages.h"

namespace vm::scores {

ClearResult ClearScores(const std::string& file) {
    ScopedConnection db(file);
    if (!db.IsOpen()) return ClearResult::Failed;  // the access layer has shown why

    long scored = 0;
    try {
        RecordsetPtr rs = db.QueryRows(kSqlSelectScored, file);
        if (!rs || !rs->IsOpen()) throw DbError(db.LastError());
        scored = rs->RecordCount();
    } catch (const DbError& e) {
        ShowMessage(std::string(msg::kReadFailed) + e.what(), kCaptionNotice);
        return ClearResult::Failed;
    }
    if (scored == 0) {
        ShowMessage(msg::kClearEmpty, kCaptionNotice);
        return ClearResult::NothingToClear;
    }
    if (!AskYesNo(msg::kClearConfirm, kCaptionNotice)) return ClearResult::Declined;
    if (!db.ExecuteStatement(kSqlClearScores, file)) {
        // The results are still stored; saying so keeps the list from being
        // emptied over data that is still there.
        const std::string reason = db.LastError();
        db.Close();
        ShowMessage(std::string(msg::kClearFailed) + (reason.empty() ? "" : "\n" + reason),
                    kCaptionNotice);
        return ClearResult::Failed;
    }
    return ClearResult::Cleared;
}

}  // namespace vm::scores
