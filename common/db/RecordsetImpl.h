// Internal to common/db: the state of a Recordset and how a query fills it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/db/CADOConn.h"
#include "common/db/Connection.h"

struct sqlite3_stmt;

namespace vm {

struct Recordset::Impl {
    struct Row {
        long long rowid = 0;
        std::vector<DbValue> values;
        bool deleted = false;
    };
    enum class Edit { None, Changing, Adding };

    bool open = false;
    std::shared_ptr<detail::Connection> connection;
    std::string table;  // source table of "select * from <table> ..."; empty: read-only
    std::vector<std::string> columns;
    std::vector<Row> rows;
    long position = 0;  // -1: BOF; rows.size(): EOF
    long live = 0;      // rows not deleted

    Edit edit = Edit::None;
    std::vector<DbValue> pending;   // values of the row being changed or added
    std::vector<bool> touched;      // which of them PutCollect set
    long positionBeforeAdd = 0;

    // Runs the query and reads every row. Throws DbError on failure.
    void Load(const std::string& sql, const std::vector<DbValue>& params);

    void RequireOpen() const;
    int ColumnIndex(const std::string& column) const;
    const std::vector<DbValue>& CurrentValues() const;
    void SavePending();
    long NextLive(long from) const;
    long PreviousLive(long from) const;
    std::vector<DbValue> ReadRow(long long rowid);
};

namespace detail {

// Prepares exactly one statement (trailing text other than blanks, comments
// and semicolons is refused) and binds the parameters. Throws DbError.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
StatementPtr Prepare(Connection& connection, const std::string& sql,
                     const std::vector<DbValue>& params);
DbValue ColumnValue(sqlite3_stmt* statement, int index);
// Runs a prepared statement to its end; throws DbError on failure.
void RunToEnd(Connection& connection, sqlite3_stmt* statement);
std::string Quote(const std::string& identifier);

}  // namespace detail
}  // namespace vm
