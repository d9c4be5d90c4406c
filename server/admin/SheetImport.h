// The procedure both imports share; each import describes its sheet layout
// and table in a SheetLayout.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/admin/Imports.h"
#include "server/admin/Workbook.h"

namespace vm {

struct SheetLayout {
    std::string table;                 // "question" or "examinee"
    std::string header;                // the exact heading text, "题型|...|分值|"
    std::vector<std::string> columns;  // sheet columns, each filling the field of its name
    std::vector<bool> required;        // a row is complete when all of these are non-empty
    std::string wrongHeaderText;       // message for a wrong heading row (caption kCaptionImportFailure)
    std::string noDataCaption;         // caption of "导入表格无数据！"
    std::string duplicateStatement;    // keeps the oldest row of each group of duplicates
    std::string incompleteStatement;   // removes rows without a type / name
    std::string sheetWord;             // "考题表" or "考生表", for messages naming a row
    // Refusal of one complete row (sheetRow as Excel numbers it), or nullopt
    // when the row can be stored.
    std::optional<std::string> (*checkRow)(const std::vector<SheetCell>& row,
                                           const std::vector<std::string>& columns,
                                           const std::string& sheetWord, int sheetRow) = nullptr;
};

ImportOutcome ImportSheet(const SheetLayout& layout, const std::filesystem::path& workbook,
                          const ImportProgress& progress);

}  // namespace vm
