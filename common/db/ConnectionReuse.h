// Reuse of checked connections to one database file, for a busy period.
//
// Opening a connection is the expensive part of short database work: the
// file is opened, its write-ahead log and shared index are mapped, the schema
// is read and the database password is checked, and the last connection to
// close checkpoints and removes the log again. While a KeepConnections object
// for a file exists, CADOConn::CloseConnection on that file keeps the
// connection (when it holds no transaction and no running statement) and the
// next OpenConnection of the same file takes it back instead of opening anew,
// as the database provider's session pooling did. Callers still open and
// close around every piece of work; nothing else changes for them.
//
// A kept connection is taken back only for the same database password and
// the same file: same device and inode, size and modification time as when
// it was kept, so a file that was replaced, rewritten or checkpointed by
// someone else meanwhile is opened afresh. At most kMaxKeptConnections are
// kept per file. The destructor closes every kept connection of the file
// (the last one checkpoints the log as usual). Guards may nest; the
// connections are released when the last guard of a file ends.
//
// Thread safety: any thread may open and close; each kept connection is used
// by one CADOConn at a time, never by two.
#pragma once

#include <string>

namespace vm {

inline constexpr int kMaxKeptConnections = 16;

class KeepConnections {
public:
    explicit KeepConnections(const std::string& fileName);
    ~KeepConnections();
    KeepConnections(const KeepConnections&) = delete;
    KeepConnections& operator=(const KeepConnections&) = delete;

    // Connections of the file kept right now (tests and benchmarks).
    static int KeptCount(const std::string& fileName);

private:
    std::string path_;
};

}  // namespace vm
