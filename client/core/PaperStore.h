// The examinee's local copy of the current paper, in table question of
// client.mdb: one row per question, numbered 1..N in paper order, with the
// examinee's answer (答题) null until answered. The reference answers never
// reach the file: they are handed back to the caller, who keeps them in memory.
#pragma once

#include <string>
#include <vector>

#include "common/protocol/Paper.h"
#include "common/protocol/Result.h"

namespace vm {

struct StoredPaper {
    bool random = false;                       // random paper per examinee
    std::vector<std::string> referenceAnswers;  // entry k for question k + 1
};

// Replaces whatever paper client.mdb holds by this one, all or nothing. A
// field with empty text is stored as null. A paper without questions stores
// no rows. Fails when client.mdb cannot be opened (its message has been shown
// already; the failure text is then empty) or written (the failure text says why).
Result<StoredPaper> StorePaper(const proto::Paper& paper);

// Empties table question of client.mdb. False when that failed; a failed
// opening of the file has shown its message.
bool ClearStoredPaper();

}  // namespace vm
