/*
 * Wraps one SQLite file behind a connection-object interface. The first query or statement opens
 * the file on demand: it reuses a database kept by an earlier close for the same path and
 * password, or opens a new one and checks its password guard and registers the Val function.
 * Failures become DbError text kept in lastError_; opening failures are also shown to the user,
 * while query and statement failures are only recorded. Closing hands the live database back for
 * reuse and drops the current recordset; transactions run as statements on the same connection.
 */
#include "common/db/CADOConn.h"

#include <filesystem>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include "common/db/Connection.h"
#include "common/db/ConnectionPool.h"
#include "common/db/PasswordGuard.h"
#include "common/db/RecordsetImpl.h"
#include "common/db/Val.h"
#include "common/settings/Settings.h"
#include "common/ui/Messages.h"

namespace fs = std::filesystem;

namespace vm {
namespace {

std::string UnrecognisedFormat(const std::string& path) {
    return "Unrecognized database format '" + path + "'.";
}

std::string CannotOpen(const std::string& path) {
    return "Cannot open the file '" + path +
           "'. It is already opened exclusively by another user, or you need permission to "
           "view its data.";
}

// Describes an SQLite failure while opening the file the way people know it.
std::string OpeningFailure(const SQLite::Exception& e, const std::string& path) {
    // Extended result codes keep the primary code in their low byte, so masking with 0xff maps for
    // example SQLITE_BUSY_RECOVERY to SQLITE_BUSY.
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return UnrecognisedFormat(path);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
        return CannotOpen(path);
    default:
        return e.what();
    }
}

// Opens, sets up and checks one connection; throws DbError with the
// description to show.
std::unique_ptr<SQLite::Database> Open(const std::string& fileName, const std::string& path,
                                       const std::string& password) {
    std::error_code ec;
    // The error_code overload does not throw; a status failing for any other reason is neither
    // not_found nor directory and falls through to SQLite's own error below.
    const auto status = fs::status(fileName, ec);
    if (status.type() == fs::file_type::not_found) {
        throw DbError("Could not find file '" + path + "'.");
    }
    if (status.type() == fs::file_type::directory) throw DbError(CannotOpen(path));
    try {
        auto db = std::make_unique<SQLite::Database>(fileName, SQLite::OPEN_READWRITE,
                                                     kBusyTimeoutMs);
        // Reading the guard is the first real access: a file that is not a
        // database fails here.
        switch (detail::CheckDatabasePassword(*db, password)) {
        case detail::GuardResult::Match:
            break;
        case detail::GuardResult::Mismatch:
            // A DbError is not an SQLite::Exception, so it passes through the outer catch with its
            // text unchanged.
            throw DbError(detail::kErrWrongPassword);
        case detail::GuardResult::NotOurs:
            throw DbError(UnrecognisedFormat(path));
        }
        if (RegisterValFunction(db->getHandle()) != SQLITE_OK) {
            throw DbError(sqlite3_errmsg(db->getHandle()));
        }
        // Readers beside the writer. The shipped files are in WAL mode
        // already; a file that is not cannot always be switched (another
        // connection), which is harmless.
        try {
            db->exec("PRAGMA journal_mode=WAL");
        } catch (const SQLite::Exception&) {
        }
        return db;
    } catch (const SQLite::Exception& e) {
        throw DbError(OpeningFailure(e, path));
    }
}

}  // namespace

CADOConn::CADOConn() = default;

CADOConn::~CADOConn() = default;

void CADOConn::OpenConnection(const std::string& fileName) {
    // Every call replaces the Connection. When opening fails, connection_ stays set with no
    // database, so later QueryRows and ExecuteStatement calls do not try to open again.
    connection_ = std::make_shared<detail::Connection>();
    connection_->path = detail::AbsoluteDatabasePath(fileName);
    try {
        connection_->password = DatabasePassword();
        connection_->db =
            detail::TakeKeptConnection(connection_->path, connection_->password);
        // The file is opened only when no database is kept for this exact path and password.
        if (!connection_->db) connection_->db = Open(fileName, connection_->path, connection_->password);
        lastError_.clear();
    } catch (const DbError& e) {
        lastError_ = e.what();
        ShowMessage(lastError_, "");
    } catch (const std::exception& e) {
        lastError_ = e.what();
        ShowMessage(lastError_, "");
    }
}

RecordsetPtr CADOConn::QueryRows(const std::string& sql, const std::string& fileName,
                                 const std::vector<DbValue>& params) {
    if (!connection_) OpenConnection(fileName);
    auto impl = std::make_unique<Recordset::Impl>();
    impl->connection = connection_;
    try {
        impl->Load(sql, params);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        // A failed load hands back an empty Impl, so the caller gets a recordset that reports not
        // open instead of an exception.
        impl = std::make_unique<Recordset::Impl>();  // not open
    }
    recordset_ = RecordsetPtr(new Recordset(std::move(impl)));
    return recordset_;
}

bool CADOConn::ExecuteStatement(const std::string& sql, const std::string& fileName,
                                const std::vector<DbValue>& params) {
    if (!connection_) OpenConnection(fileName);
    try {
        auto statement = detail::Prepare(*connection_, sql, params);
        detail::RunToEnd(*connection_, statement.get());
        return true;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    }
}

void CADOConn::CloseConnection() {
    if (!connection_) return;
    // The closed state is read before cleanup, so the DbError is thrown only after the recordset
    // and the connection have been released.
    const bool recordsetClosed = recordset_ && !recordset_->IsOpen();
    const bool connectionClosed = !connection_->IsOpen();
    if (recordset_ && recordset_->IsOpen()) recordset_->Close();
    recordset_.reset();
    // Recordsets still held by callers keep their rows; they can no longer
    // write through.
    detail::KeepConnection(connection_->path, connection_->password, connection_->db);
    connection_->db.reset();
    connection_.reset();
    if (recordsetClosed || connectionClosed) throw DbError(detail::kErrObjectClosed);
}

bool CADOConn::CloseQuietly() noexcept {
    try {
        CloseConnection();
        return true;
    } catch (...) {
        // CloseConnection has released the recordset and the connection
        // before throwing; anything else left is released by the destructor.
        return false;
    }
}

bool CADOConn::IsOpen() const { return connection_ && connection_->IsOpen(); }

bool CADOConn::BeginTransaction() {
    // "begin immediate" takes the write lock at once, so a busy database fails here rather than at
    // the first write.
    return IsOpen() && ExecuteStatement("begin immediate", connection_->path);
}

bool CADOConn::CommitTransaction() {
    return IsOpen() && ExecuteStatement("commit", connection_->path);
}

void CADOConn::RollbackTransaction() {
    // Autocommit on means no transaction is open, so there is nothing to roll back. The earlier
    // error text is restored afterwards, so the rollback's own outcome does not hide why the
    // caller rolled back.
    if (!IsOpen() || sqlite3_get_autocommit(connection_->db->getHandle())) return;
    const std::string keep = lastError_;
    ExecuteStatement("rollback", connection_->path);
    lastError_ = keep;
}

SQLite::Database* CADOConn::Handle() { return IsOpen() ? connection_->db.get() : nullptr; }

const std::string& CADOConn::LastError() const { return lastError_; }

// nullopt when the query failed; otherwise whether at least one row came back.
std::optional<bool> HasRows(CADOConn& db, const std::string& sql, const std::string& fileName) {
    auto rows = db.QueryRows(sql, fileName);
    if (!rows->IsOpen()) return std::nullopt;
    return !rows->IsEOF();
}

}  // namespace vm
