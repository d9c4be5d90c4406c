// The database password recorded in each database file.
//
// A file holds a random salt and a BLAKE2b hash of the password keyed with
// that salt (table velmora_meta). A connection is refused when its password
// setting gives another hash. This keeps a program from working on the wrong
// file; it is not encryption: the data itself is stored in the clear.
#pragma once

#include <string>

namespace SQLite {
class Database;
}

namespace vm::detail {

// Creates velmora_meta in a new file and records the password's hash.
void RecordDatabasePassword(SQLite::Database& db, const std::string& password);

enum class GuardResult { Match, Mismatch, NotOurs };

// Compares the password with the hash recorded in the file (one small query
// and one hash). NotOurs: the file records no password (not made by
// CreateDatabaseFile). SQLite errors propagate as SQLite::Exception.
GuardResult CheckDatabasePassword(SQLite::Database& db, const std::string& password);

}  // namespace vm::detail
