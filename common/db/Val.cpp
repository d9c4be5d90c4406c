/*
 * Registers val() on an SQLite connection. The scalar function keeps null, integer and real
 * arguments as they are and turns any other value into the LeadingNumber() of its bytes as a real,
 * so text compares by numeric value.
 */
#include "common/db/Val.h"

#include <sqlite3.h>

namespace vm {

namespace {

void ValFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, sqlite3_value_int64(v));
        return;
    case SQLITE_FLOAT:
        sqlite3_result_double(context, sqlite3_value_double(v));
        return;
    default: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int size = sqlite3_value_bytes(v);
        // The size is read after sqlite3_value_text so it counts the UTF-8 form just made; a null
        // text pointer gives 0.
        sqlite3_result_double(context, bytes ? LeadingNumber(std::string_view(bytes, size)) : 0.0);
    }
    }
}

}  // namespace

int RegisterValFunction(sqlite3* db) {
    return sqlite3_create_function_v2(db, "val", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, ValFunction, nullptr, nullptr, nullptr);
}

}  // namespace vm
