// Export of the score list into a new workbook (.xlsx).
//
// Layout of the first worksheet: the exam name in the merged, centred A1:I1;
// the headers 序号 姓名 姓别 单位 部门 座位号 成绩 用时 交卷时间 centred in row 2;
// from row 3 one row per list row, in the list's order, every value as text.
// Columns are as wide as their contents.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "server/scores/ScoreList.h"

namespace vm::scores {

// Headers of the workbook's columns A to I.
extern const std::array<const char*, kColumnCount> kExportHeaders;
// The list column that fills workbook column A, B, ... I.
extern const std::array<std::size_t, kColumnCount> kExportColumnSource;

enum class ExportResult {
    Written,
    EmptyList,    // "成绩列表为空，无数据导出!" was shown
    WriteFailed,  // the file could not be written; the reason was shown
};

// Writes the workbook to `path`. An existing file at `path` is replaced only
// when the new workbook has been written completely.
ExportResult ExportScores(const ScoreList& list, const std::string& examName,
                          const std::filesystem::path& path);

// Width of workbook column `column` (0 = A) fitted to its header and data.
double FittedColumnWidth(const ScoreList& list, std::size_t column);

}  // namespace vm::scores
