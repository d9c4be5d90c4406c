// Access to the two database files (server.mdb, client.mdb).
//
// Every piece of database work creates its own CADOConn, opens the file by its
// bare name (found in the current working directory), runs one or a few
// queries and statements, and closes it again. Objects are never shared
// between threads; concurrent connections to one file wait for each other
// through the database's busy timeout.
//
// Failure handling:
//  - Only a failed OpenConnection is shown to the person (once, through
//    vm::ShowMessage, caption = the program's name), with the provider-style
//    description ("Could not find file '<absolute path>'.", "Not a valid
//    password.", ...).
//  - After that, QueryRows returns a recordset that is not open and
//    ExecuteStatement returns false, both silently. A failing query or
//    statement is likewise silent.
//  - Using a recordset that is not open throws DbError; so does
//    CloseConnection when it closes such a recordset. Callers catch DbError.
//
// A piece of work normally holds its connection in a ScopedConnection
// (common/db/ScopedConnection.h), which closes it quietly on every path, and
// its all-or-nothing writes in a ScopedTransaction
// (common/db/ScopedTransaction.h), which rolls back unless committed.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
}

namespace vm {

// A field or parameter value; std::monostate is null.
using DbValue = std::variant<std::monostate, long long, double, std::string>;

// A database error; what() is the provider-style description.
class DbError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// "Reading a field as text": null -> "", text unchanged, integer -> decimal,
// real -> at most 15 significant digits without trailing zeros (85, 85.5).
std::string FieldText(const DbValue& value);

namespace detail {
struct Connection;
}

// Rows of one query with a static cursor: every row is read when the query
// runs, so RecordCount is exact before walking. A recordset of a query of the
// form "select * from <table> [where ...] [order by ...]" can also add, change
// and delete rows of that table (written through at once).
//
// Position: before the first row (BOF), on a row, or after the last row (EOF).
// An empty recordset is both BOF and EOF.
class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool IsOpen() const;

    // All of the following throw DbError when the recordset is not open.
    bool IsEOF() const;
    bool IsBOF() const;
    long RecordCount() const;  // rows, without the deleted ones

    // Moving with pending changes (PutCollect / AddNew) saves them first, as
    // Update does. MoveNext at EOF and MovePrevious at BOF throw DbError.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    void Move(long n);  // to the n-th row counted from the FIRST row (0 = first);
                        // past the last -> EOF, negative -> BOF

    // The field of the current row (or of the row being added). Throws DbError
    // at BOF/EOF, on a deleted row and for an unknown column.
    std::string GetCollect(const std::string& column) const;  // read as text
    std::string GetCollect(int index) const;
    DbValue GetValue(const std::string& column) const;
    DbValue GetValue(int index) const;
    bool IsNull(const std::string& column) const;

    // Changes a field of the current row, or of the row begun by AddNew; the
    // change is written by Update. Values convert to the column's type.
    void PutCollect(const std::string& column, const DbValue& value);
    void AddNew();        // begins a new row (all fields null) and makes it current
    void Update();        // writes the pending new row or changes; a failure throws
                          // DbError and discards them
    void CancelUpdate();  // discards pending changes
    void Delete();        // deletes the current row from the table; it stays
                          // current (unreadable) until the next move

    void Close();  // throws DbError when not open

    std::vector<std::string> Columns() const;

    struct Impl;

private:
    friend class CADOConn;
    explicit Recordset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

class CADOConn {
public:
    CADOConn();
    virtual ~CADOConn();
    CADOConn(const CADOConn&) = delete;
    CADOConn& operator=(const CADOConn&) = delete;

    // Opens the file (read-write, never creating it) and checks the database
    // password recorded in it against the setting. A failure is shown once
    // through vm::ShowMessage(description, "") and leaves a connection that is
    // not open.
    void OpenConnection(const std::string& fileName);

    // Runs a query; the result is also kept as the current recordset. Opens
    // the connection first when there is none yet. A failure gives a
    // recordset that is not open; nothing is shown.
    RecordsetPtr QueryRows(const std::string& sql, const std::string& fileName,
                           const std::vector<DbValue>& params = {});

    // Runs one statement that returns no rows; false on failure, nothing shown.
    bool ExecuteStatement(const std::string& sql, const std::string& fileName,
                          const std::vector<DbValue>& params = {});

    // Closes the current recordset and the connection. Throws DbError when the
    // current recordset or the connection is not open (both are released all
    // the same, so the object can be opened again). Does nothing when there is
    // no connection at all.
    void CloseConnection();

    // Closes as CloseConnection does (a kept connection is kept all the same)
    // but never throws: for the end of a piece of work whose outcome no
    // longer depends on the close. False when CloseConnection would have
    // thrown.
    bool CloseQuietly() noexcept;

    bool IsOpen() const;

    // For all-or-nothing work (imports). Begin takes the write lock at once
    // (waiting up to the busy timeout). False when it could not.
    bool BeginTransaction();
    bool CommitTransaction();
    void RollbackTransaction();  // never throws

    // The open connection (nullptr when not open), for prepared statements.
    SQLite::Database* Handle();

    // Description of the most recent failure of this object ("" when none).
    const std::string& LastError() const;

private:
    std::shared_ptr<detail::Connection> connection_;  // empty until OpenConnection
    RecordsetPtr recordset_;                          // the most recent query
    std::string lastError_;
};

// Milliseconds a connection waits for another connection's lock.
inline constexpr int kBusyTimeoutMs = 10000;

// Creates a new database file at `path` from the schema script, records the
// database password in it and switches it to WAL journal mode. Never
// overwrites: throws DbError when the file exists already or on any failure
// (nothing is left behind then).
void CreateDatabaseFile(const std::string& path, const std::string& schemaSql,
                        const std::string& databasePassword);

// Writes the shipped, empty server.mdb and client.mdb into `folder` (made
// when missing), protected with the database password of the settings. A
// file that exists already is left unchanged and reported through
// vm::ShowMessage, as is any other failure. True when both were made.
bool CreateShippedDatabases(const std::string& folder);

// The schema scripts of the shipped files (common/db/schema/*.sql).
const std::string& ServerSchema();
const std::string& ClientSchema();

}  // namespace vm
