// Internal to common/db: how CADOConn takes and returns kept connections
// (see ConnectionReuse.h).
#pragma once

#include <memory>
#include <string>

namespace SQLite {
class Database;
}

namespace vm::detail {

// The absolute, normalised path of a database file name.
std::string AbsoluteDatabasePath(const std::string& fileName);

// A kept connection of the file (absolute path) for this password, or
// nullptr. Kept connections whose file has changed are closed on the way.
std::unique_ptr<SQLite::Database> TakeKeptConnection(const std::string& path,
                                                     const std::string& password);

// Keeps the connection when a guard for the file (absolute path) exists and
// the connection is at rest (then `db` is empty afterwards). False when it
// was not kept.
bool KeepConnection(const std::string& path, const std::string& password,
                    std::unique_ptr<SQLite::Database>& db);

}  // namespace vm::detail
