// The score list of the score window: one row per examinee who has handed in
// (time used recorded), in the table's order or ranked by score.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vm::scores {

// The nine columns of the list, in display order.
inline constexpr std::size_t kColumnCount = 9;
enum Column : std::size_t {
    kNumber = 0,        // 序号: position in the list, from 1
    kName = 1,          // 姓名
    kSeat = 2,          // 座位号
    kScore = 3,         // 成绩 (得分)
    kTimeUsed = 4,      // 用时
    kSex = 5,           // 姓别 (not shown, kept for the export)
    kOrganisation = 6,  // 单位 (not shown, kept for the export)
    kDepartment = 7,    // 部门 (not shown, kept for the export)
    kHandInTime = 8,    // 交卷时间
};

// Titles and pixel widths of the list's columns.
extern const std::array<const char*, kColumnCount> kColumnTitles;
extern const std::array<int, kColumnCount> kColumnWidths;

// One row of the list: the nine texts as the list shows them.
using ScoreRow = std::array<std::string, kColumnCount>;
using ScoreList = std::vector<ScoreRow>;

enum class ScoreOrder {
    Table,   // the table's order ("按时间")
    Ranked,  // score by numeric value, highest first; then time used, shortest first ("按排名")
};

// Reads the list from the examinee table of the database file (normally
// "server.mdb" in the working directory). Nothing when the file cannot be
// opened or the query fails: a failed opening has already been shown by the
// access layer, a failed query is shown here.
std::optional<ScoreList> LoadScoreList(ScoreOrder order, const std::string& file = "server.mdb");

// The remembered exam name: 备注 of the first examinee row; empty when there is
// no examinee or no name. Nothing when the database cannot be read.
std::optional<std::string> LoadExamName(const std::string& file = "server.mdb");

// What the score window reads when it opens: the unranked list and the exam
// name, over one connection.
struct ScoreWindowData {
    ScoreList list;
    std::string examName;
};
std::optional<ScoreWindowData> LoadScoreWindowData(const std::string& file = "server.mdb");

}  // namespace vm::scores
