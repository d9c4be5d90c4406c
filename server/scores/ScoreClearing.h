// Clearing of all results, so that the same examinees can sit another exam.
#pragma once

#include <string>

namespace vm::scores {

enum class ClearResult {
    Cleared,         // the administrator said Yes and the results are gone
    NothingToClear,  // "成绩数据已为空。" was shown; nothing touched
    Declined,        // the administrator said No; nothing touched
    Failed,          // the database could not be read or written; nothing touched
};

// Erases 用时, 得分, 状态, 交卷时间 and 备注 (the remembered exam name) of every
// examinee after the confirmation. The score list must be emptied by the
// caller only on Cleared.
ClearResult ClearScores(const std::string& file = "server.mdb");

}  // namespace vm::scores
