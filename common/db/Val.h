// The database function val(): the leading number of a text.
#pragma once

#include "common/text/LeadingNumber.h"

struct sqlite3;

namespace vm {

// Registers val(x) on a connection: null stays null, numbers stay as they
// are, a text gives its LeadingNumber(). Returns an SQLite result code.
int RegisterValFunction(sqlite3* db);

}  // namespace vm
