// Internal to common/db: the state shared by a CADOConn and its recordsets.
#pragma once

#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

#include "common/db/CADOConn.h"

namespace vm::detail {

struct Connection {
    std::unique_ptr<SQLite::Database> db;  // null when the opening failed or after closing
    std::string path;                      // absolute path of the file, for messages
    std::string password;                  // the database password it was opened with

    bool IsOpen() const { return db != nullptr; }
};

// Provider-style descriptions of the failures callers and people see.
inline constexpr const char* kErrObjectClosed = "Operation is not allowed when the object is closed.";
inline constexpr const char* kErrNoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
    "requires a current record.";
inline constexpr const char* kErrNoSuchItem =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";
inline constexpr const char* kErrNotUpdatable =
    "Current Recordset does not support updating. This may be a limitation of the provider, "
    "or of the selected locktype.";
inline constexpr const char* kErrRowGone =
    "Row cannot be located for updating. Some values may have been changed since it was last "
    "read.";
inline constexpr const char* kErrTrailingText = "Characters found after end of SQL statement.";
inline constexpr const char* kErrWrongPassword = "Not a valid password.";

}  // namespace vm::detail
