/*
 * Imports the worksheet "Sheet1" of a workbook into one database table described by a SheetLayout.
 * ImportSheet reads the sheet, compares the heading, keeps the rows whose required cells hold text
 * and lets the layout's checkRow refuse any of them. It then inserts every kept row in one
 * transaction, runs the layout's duplicate and incomplete-row deletions, renumbers the table and
 * commits. Every outcome, success or refusal, is carried as a Message in the ImportOutcome, which
 * ShowImportOutcome displays.
 */
#include "server/admin/SheetImport.h"

#include <cstdint>
#include <cstdio>
#include <exception>

#include <SQLiteCpp/SQLiteCpp.h>

#include "common/db/ScopedConnection.h"
#include "common/db/ScopedTransaction.h"
#include "common/db/Tables.h"
#include "common/ui/Captions.h"

namespace vm {
namespace {

// Each heading name is followed by "|": {题型, 题干} gives "题型|题干|", the form SheetLayout::header is
// written in, so an extra, missing or renamed column fails the comparison.
std::string HeaderText(const SheetTable& sheet) {
    std::string text;
    for (const auto& name : sheet.header) text += name + "|";
    return text;
}

// A row is complete when every cell marked true in required holds text; cells that are not
// required may be empty.
bool IsComplete(const std::vector<SheetCell>& row, const std::vector<bool>& required) {
    for (std::size_t c = 0; c < required.size(); ++c) {
        if (required[c] && !row[c]) return false;
    }
    return true;
}

long long CountRows(SQLite::Database& db, const std::string& table) {
    return db.execAndGet("select count(*) from " + table).getInt64();
}

// For two columns a and b this gives "insert into <table>(a,b) values(?,?)": placeholders follow
// the layout's column order, so cell c binds to parameter c + 1.
std::string InsertStatement(const SheetLayout& layout) {
    std::string names, marks;
    for (const auto& column : layout.columns) {
        if (!names.empty()) {
            names += ",";
            marks += ",";
        }
        names += column;
        marks += "?";
    }
    return "insert into " + layout.table + "(" + names + ") values(" + marks + ")";
}

// 编号 1, 2, 3, ... in the order of the key, the order "select * from <table>"
// returns the rows in.
void Renumber(SQLite::Database& db, const std::string& table) {
    // All ids are read first and updated afterwards, so the select is not stepping over rows that
    // are being changed.
    std::vector<int64_t> ids;
    SQLite::Statement select(
        db, "select " + std::string(kColId) + " from " + table + " order by " + kColId);
    while (select.executeStep()) ids.push_back(select.getColumn(0).getInt64());
    SQLite::Statement update(
        db, "update " + table + " set " + kColNumber + "=? where " + kColId + "=?");
    // Ids 4, 9 and 12 get the numbers 1, 2 and 3, closing the gaps left by deleted rows.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        update.bind(1, static_cast<int64_t>(i + 1));
        update.bind(2, ids[i]);
        update.exec();
        update.reset();
    }
}

std::string Report(int rows, int deleted) {
    char text[128];
    std::snprintf(text, sizeof text, "导入数据%d条，已删除%d条重复数据！", rows, deleted);
    return text;
}

}  // namespace

ImportOutcome ImportSheet(const SheetLayout& layout, const std::filesystem::path& workbook,
                          const ImportProgress& progress) {
    ImportOutcome outcome;
    // Stores the message and returns a copy of the outcome, so every early return carries imported
    // == false.
    auto refuse = [&](std::string text, std::string caption = kCaptionImportFailure) {
        outcome.message = Message{std::move(text), std::move(caption)};
        return outcome;
    };

    SheetTable sheet;
    std::string reason;
    if (!ReadWorksheet(workbook, "Sheet1", sheet, reason)) {
        return refuse("无法读取Excel文件“" + workbook.filename().string() + "”：" + reason +
                      "，导入失败！");
    }
    if (HeaderText(sheet) != layout.header) return refuse(layout.wrongHeaderText);

    std::vector<const std::vector<SheetCell>*> complete;
    std::vector<int> sheetRows;
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
        if (!IsComplete(sheet.rows[i], layout.required)) continue;
        complete.push_back(&sheet.rows[i]);
        // Excel's row number: row 1 is the heading, so rows[0] is row 2.
        sheetRows.push_back(static_cast<int>(i) + 2);
    }
    const int n = static_cast<int>(complete.size());
    // n counts only complete rows; incomplete rows are skipped without a message.
    if (n == 0) return refuse("导入表格无数据！", layout.noDataCaption);

    if (layout.checkRow) {
        for (std::size_t k = 0; k < complete.size(); ++k) {
            if (auto refusal = layout.checkRow(*complete[k], layout.columns, layout.sheetWord,
                                               sheetRows[k]))
                return refuse(*refusal);
        }
    }

    ScopedConnection db(kServerDb);
    // Returns without a message, so ShowImportOutcome shows nothing further.
    if (!db.IsOpen()) return outcome;  // the access layer has shown why
    ScopedTransaction transaction(db);
    if (!transaction.Begun()) {
        return refuse("server.mdb正被其他程序使用（" + db.LastError() +
                      "），导入失败，数据未改变。");
    }
    long long before = 0, after = 0;
    try {
        SQLite::Database& handle = *db.Handle();
        SQLite::Statement insert(handle, InsertStatement(layout));
        // Progress runs from 0 to the number of complete rows, one step per inserted row.
        if (progress) progress(0, complete.size());
        for (std::size_t k = 0; k < complete.size(); ++k) {
            const auto& row = *complete[k];
            for (std::size_t c = 0; c < row.size(); ++c) {
                // An empty cell binds SQL null rather than an empty string.
                if (row[c])
                    insert.bind(static_cast<int>(c) + 1, *row[c]);
                else
                    insert.bind(static_cast<int>(c) + 1);  // null
            }
            insert.exec();
            // Resets the statement so it can be executed again for the next row.
            insert.reset();
            if (progress) progress(k + 1, complete.size());
        }
        // Counted after all inserts, so before - after is what the two deletions removed, rows
        // older than this import included: 120 before and 100 after reports 20 deleted.
        before = CountRows(handle, layout.table);
        if (!db.ExecuteStatement(layout.duplicateStatement, kServerDb) ||
            !db.ExecuteStatement(layout.incompleteStatement, kServerDb))
            throw DbError(db.LastError());
        after = CountRows(handle, layout.table);
        Renumber(handle, layout.table);
        // Any throw in this block leaves the transaction uncommitted.
        if (!transaction.Commit()) throw DbError(db.LastError());
    } catch (const std::exception& e) {
        // Rolled back when the transaction's scope ends.
        return refuse(std::string("写入server.mdb失败（") + e.what() +
                      "），导入失败，数据未改变。");
    }
    outcome.imported = true;
    outcome.rows = n;
    outcome.deleted = static_cast<int>(before - after);
    outcome.message = Message{Report(n, outcome.deleted), kCaptionNotice};
    return outcome;
}

void ShowImportOutcome(const ImportOutcome& outcome) {
    // An empty message text shows nothing.
    if (!outcome.message.text.empty())
        ShowMessage(outcome.message.text, outcome.message.caption, outcome.message.buttons,
                    outcome.message.icon);
}

}  // namespace vm
