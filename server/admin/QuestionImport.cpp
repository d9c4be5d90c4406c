// The question import: questions.xls, sheet "Sheet1", into the question bank.
#include <string_view>

#include "common/db/Tables.h"
#include "common/text/TextFormat.h"
#include "common/ui/Captions.h"
#include "server/admin/SheetImport.h"

namespace vm {
namespace {

// Every text of a question goes into a paper: the separators of the paper
// text ("|", "{", "}") cannot stand in it, and no text may be longer than the
// 255 characters a paper's staging table holds.
std::optional<std::string> CheckQuestion(const std::vector<SheetCell>& row,
                                         const std::vector<std::string>& columns,
                                         const std::string& sheetWord, int sheetRow) {
    const std::string where =
        "Excel" + sheetWord + "第" + std::to_string(sheetRow) + "行的“";
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (!row[c]) continue;
        const std::string& text = *row[c];
        for (char separator : std::string_view("|{}")) {
            if (text.find(separator) != std::string::npos) {
                return where + columns[c] + "”含有字符“" + separator +
                       "”，不能组成试卷，导入失败！";
            }
        }
        if (Utf8CharCount(text) > 255) {
            return where + columns[c] + "”超过255个字符，导入失败！";
        }
    }
    return std::nullopt;
}

const SheetLayout& QuestionLayout() {
    static const SheetLayout layout{
        kTableQuestion,
        "题型|题干|答案|A|B|C|D|分值|",
        {kColType, kColStem, kColAnswer, kColA, kColB, kColC, kColD, kColPoints},
        {true, true, true, true, true, false, false, true},
        "Excel考题表没有按照模板要求输入，导入失败！",
        kCaptionImportFailure,
        kSqlDeleteDuplicateQuestions,
        kSqlDeleteTypelessQuestions,
        "考题表",
        &CheckQuestion,
    };
    return layout;
}

}  // namespace

ImportOutcome ImportQuestions(const std::filesystem::path& workbook,
                              const ImportProgress& progress) {
    return ImportSheet(QuestionLayout(), workbook, progress);
}

}  // namespace vm
