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
#include <optional>
#include <string>
#include <vector>

#include "common/db/Recordset.h"

namespace SQLite {
class Database;
}

namespace vm {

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

// Whether a query finds any row; nothing when it cannot run (the
// connection's LastError() says why).
std::optional<bool> HasRows(CADOConn& db, const std::string& sql, const std::string& fileName);

// Milliseconds a connection waits for another connection's lock.
inline constexpr int kBusyTimeoutMs = 10000;

}  // namespace vm
