// A connection for one piece of work, closed when the work's scope ends.
//
//     ScopedConnection db(kServerDb);
//     if (!db.IsOpen()) return ...;  // the access layer has shown why
//     auto rows = db.QueryRows(...);
//
// The connection opens in the constructor (a failure is shown once, as with
// OpenConnection) and is closed quietly on every way out of the scope: a
// return, an exception, the end of the block. Closing goes through
// CloseConnection, so a KeepConnections guard keeps the connection for the
// next piece of work as it would after a hand-written close. Close() closes
// earlier, where the work must let go of the file before it goes on (before
// a message waits for the person, for example).
#pragma once

#include <string>

#include "common/db/CADOConn.h"

namespace vm {

class ScopedConnection : public CADOConn {
public:
    explicit ScopedConnection(const std::string& fileName) { OpenConnection(fileName); }
    ~ScopedConnection() override { CloseQuietly(); }

    // Closes now, quietly; nothing is left for the end of the scope.
    void Close() noexcept { CloseQuietly(); }
};

}  // namespace vm
