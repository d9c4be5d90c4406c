// Making the database files: the shipped, empty server.mdb and client.mdb
// and the schema scripts they are made from.
#pragma once

#include <string>

#include "common/db/Recordset.h"  // DbError

namespace vm {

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
